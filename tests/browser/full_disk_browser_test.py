#!/usr/bin/env python3
"""A demo project on a disk that fills up, in headless Chromium against a real
vorwebserver: the project folder is a small tmpfs of its own (the engine's
lock tables elsewhere, as make run keeps them); once it is full, a file
uploaded into a task and committed gets the database's own message (its I/O
error) on the form instead of an error page, the row kept, and the server goes
on serving. Exit code 77 when
no tmpfs can be mounted here (it takes root) or Chromium cannot start."""
import os
import subprocess
import sys
import tempfile
import traceback

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from demo_browser_test import SKIP, Checks, by, close_browsers, login, make_browser, navigate  # noqa: E402
from demo_server import DEMO_PASSWORD, DemoServer  # noqa: E402
from data_pages_browser_test import errors_text, menu  # noqa: E402


def mount_small_disk(folder):
    os.makedirs(folder, exist_ok=True)
    subprocess.run(["umount", folder], stderr=subprocess.DEVNULL, stdout=subprocess.DEVNULL)
    result = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=48m,mode=700", "tmpfs", folder],
                            stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    return result.returncode == 0


def fill(folder):
    """Writes a file until the disk is full."""
    with open(os.path.join(folder, "filler"), "wb") as f:
        block = b"\0" * 65536
        try:
            while True:
                f.write(block)
                f.flush()
        except OSError:
            pass


def run(args):
    work = os.path.abspath(args.work)
    if not mount_small_disk(work):
        print("no tmpfs can be mounted here: skipped")
        return SKIP
    lock = tempfile.mkdtemp(prefix="vor-full-disk-lock-")
    server = browser = None
    checks = Checks(tempfile.mkdtemp(prefix="vor-full-disk-shots-"))
    try:
        server = DemoServer(args.server, args.tools, args.repo, work, fresh=False, lock=lock)
        browser = make_browser()
        if browser is None:
            return SKIP
        login(browser, server.url, DEMO_PASSWORD)
        menu(browser, server.url, "Tasks")
        navigate(browser, browser.find_element(by("CSS_SELECTOR"), "input#recordview"))
        navigate(browser, browser.find_element(by("CSS_SELECTOR"), "input#edit"))
        navigate(browser, browser.find_element(by("CSS_SELECTOR"), "div.blobeditbuttons a"))
        upload = os.path.join(lock, "big.bin")
        with open(upload, "wb") as f:
            f.write(os.urandom(4 << 20))
        browser.find_element(by("CSS_SELECTOR"), "input[name=blob]").send_keys(upload)
        fill(work)
        navigate(browser, browser.find_element(by("CSS_SELECTOR"), "input[type=submit]"))
        navigate(browser, browser.find_element(by("CSS_SELECTOR"), "input#post"))
        message = errors_text(browser)
        at_post = bool(message)
        if not message:
            # the change is written when the form commits, as it closes
            navigate(browser, browser.find_element(by("CSS_SELECTOR"), "div.buttonpanel input.button"))
            message = errors_text(browser)
        checks.screenshot(browser, "disk-full")
        # the engine's own words, not the platform's text for an error it does not know
        checks.expect('I/O error during "write" operation' in message and "Internal error" not in message
                      and "/form.html" in browser.current_url,
                      "the refused write is the database's message on the form: " + repr(message[:300]), browser)
        # the row stays as it was being edited: refused at the post, the form is still in edit state
        checks.expect(not at_post or bool(browser.find_elements(by("CSS_SELECTOR"), "input#post")),
                      f"the row is kept (refused {'at the post' if at_post else 'at the commit'})", browser)
        checks.expect(server.process.poll() is None, "the server is still running")
        os.remove(os.path.join(work, "filler"))
        browser.get(server.url + "/main.html?LI=MAIN")
        checks.expect("Tasks" in browser.find_element(by("TAG_NAME"), "body").text, "and serves the next page")
    except Exception:
        traceback.print_exc()
        checks.failures.append("the test stopped")
    finally:
        close_browsers(checks, browser)
        if server:
            server.stop()
            if checks.failures:
                with open(server.log.name, errors="replace") as f:
                    print("server log:", "".join(f.readlines()[-15:]))
        subprocess.run(["umount", work], stderr=subprocess.DEVNULL)
    if checks.failures:
        print("FAILED:", len(checks.failures), "checks; shots in", checks.work)
        return 1
    return 0


if __name__ == "__main__":
    from demo_browser_test import main
    main(run, "browser test of a full project disk")
