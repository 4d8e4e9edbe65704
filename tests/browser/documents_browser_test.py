#!/usr/bin/env python3
"""Documents, pictures and rich text of the demo application in headless
Chromium against a real vorwebserver: page through a scanned document (its
TIFF pages arrive as pictures), zoom, open a PDF page as a file, show a
letter's picture, edit its HTML body; HTML with script, event attributes and
script addresses is stored as posted but never runs in the page (a table of
cases, and a body stored with script by the demo script itself). After the
server stops, the database holds what was posted. Exit code 77 when Chromium
cannot be started at all."""
import argparse
import os
import subprocess
import sys
import traceback

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from demo_browser_test import SKIP, Checks, by, click_row_with_id, fetch, login, make_browser, navigate  # noqa: E402
from demo_server import DEMO_PASSWORD, DemoServer  # noqa: E402

# Each case is posted as the body of letter 1; none may run in the page.
HOSTILE_BODIES = [
    ("script element", '<p>one</p><script>window.pwned = "script";</script>'),
    ("onerror attribute", '<p>two</p><img src="nothing.png" onerror="window.pwned = \'onerror\'">'),
    ("javascript: link", '<p>three <a id="bad" href="javascript:window.pwned=\'link\'">link</a></p>'),
    ("disguised javascript: link", '<a id="bad" href="jav&#x09;ascript:window.pwned=\'tab\'">tab</a>'),
    ("svg onload", '<svg onload="window.pwned=\'svg\'"><circle r="5"></circle></svg><p>four</p>'),
    ("iframe with a script address", '<iframe src="javascript:parent.pwned=\'iframe\'"></iframe><p>five</p>'),
    ("broken out of the text area", '</textarea><script>window.pwned = "breakout";</script><p>six</p>'),
]
FINAL_BODY = HOSTILE_BODIES[-1][1]


def page_image(browser):
    images = browser.find_elements(by("CSS_SELECTOR"), "div.document img.image")
    return images[0] if images else None


def loaded_size(browser, image):
    from selenium.webdriver.support.ui import WebDriverWait
    WebDriverWait(browser, 20).until(lambda b: b.execute_script("return arguments[0].complete", image))
    return browser.execute_script("return [arguments[0].naturalWidth, arguments[0].naturalHeight]", image)


def cookie_of(browser):
    return "; ".join(f"{c['name']}={c['value']}" for c in browser.get_cookies())


def run(args):
    try:
        browser = make_browser()
    except ImportError:
        return 1
    if browser is None:
        return SKIP
    checks = Checks(args.work)
    os.makedirs(args.work, exist_ok=True)
    server = DemoServer(args.server, args.tools, args.repo, os.path.join(args.work, "server"))
    try:
        login(browser, server.url, DEMO_PASSWORD)
        navigate(browser, browser.find_element(by("LINK_TEXT"), "Letters"))
        checks.expect("/form.html?WI=" in browser.current_url, "the menu opens the letters form")

        # the scanned offer, page by page
        image = page_image(browser)
        checks.expect(image is not None, "the document frame shows the letter's first page as a picture")
        first_src = image.get_attribute("src") if image else ""
        checks.expect("webvorhandler.dat?WI=" in first_src and "&page=" in first_src,
                      "the page comes from its web item: " + first_src)
        checks.expect(loaded_size(browser, image) == [210, 297], "the TIFF page arrives as a picture of its size")
        status, kind = fetch(server.port, first_src[len(server.url):], cookie_of(browser))
        checks.expect(status == 200 and kind == "image/png", f"a TIFF page is sent as PNG ({status} {kind})")
        checks.expect("width: 50%" in image.get_attribute("style"), "the page is shown at half the width")
        checks.expect(len(browser.find_elements(by("CSS_SELECTOR"), "div.document img#prior[disabled]")) == 1,
                      "page 1 has no prior page")
        checks.screenshot(browser, "document-page-1")
        sources = [first_src]
        for page in (2, 3):
            navigate(browser, browser.find_element(by("CSS_SELECTOR"), "div.document input#next"))
            image = page_image(browser)
            sources.append(image.get_attribute("src"))
            checks.expect(loaded_size(browser, image) == [210, 297], f"page {page} is shown")
        checks.expect(len(set(sources)) == 3, "every page has its own address")
        checks.expect(len(browser.find_elements(by("CSS_SELECTOR"), "div.document img#next[disabled]")) == 1,
                      "the last page has no next page")
        navigate(browser, browser.find_element(by("CSS_SELECTOR"), "div.document input#prior"))
        checks.expect(page_image(browser).get_attribute("src") == sources[1], "prior goes back to page 2")
        # zoom: in without limit, out down to the step
        navigate(browser, browser.find_element(by("CSS_SELECTOR"), "input#zoomin"))
        checks.expect("width: 60%" in page_image(browser).get_attribute("style"), "zoom in adds 10%")
        for _ in range(5):
            navigate(browser, browser.find_element(by("CSS_SELECTOR"), "input#zoomout"))
        checks.expect("width: 10%" in page_image(browser).get_attribute("style"), "zoom out goes down to 10%")
        checks.expect(len(browser.find_elements(by("CSS_SELECTOR"), "img#zoomout[disabled]")) == 1,
                      "zoom out is disabled at 10%")
        checks.screenshot(browser, "document-zoomed-out")

        # the picture of the letter
        navigate(browser, browser.find_element(by("LINK_TEXT"), "Picture"))
        pictures = browser.find_elements(by("CSS_SELECTOR"), "div.image img.image")
        checks.expect(len(pictures) == 1 and "&recno=1" in pictures[0].get_attribute("src"),
                      "the image frame asks for record 1's picture")
        checks.expect(bool(pictures) and loaded_size(browser, pictures[0]) == [160, 100],
                      "the JPEG picture is shown")
        checks.screenshot(browser, "picture")

        # the body as rich text, then edited and posted
        navigate(browser, browser.find_element(by("LINK_TEXT"), "Body"))
        strong = browser.find_elements(by("CSS_SELECTOR"), "strong")
        checks.expect(any(s.text == "customer" for s in strong), "the stored HTML body is shown as rich text")
        checks.expect("tinymce.init" in browser.page_source and "readonly: 1," in browser.page_source,
                      "the editor is set up read-only while the letter is not edited")
        checks.expect("height: 330," in browser.page_source, "the editor is 70 pixels lower than its frame")

        def post_body(text):
            navigate(browser, browser.find_element(by("CSS_SELECTOR"), "input#edit"))
            area = browser.find_element(by("CSS_SELECTOR"), "textarea#htmledit")
            browser.execute_script("arguments[0].value = arguments[1];", area, text)
            navigate(browser, browser.find_element(by("CSS_SELECTOR"), "input#post"))

        navigate(browser, browser.find_element(by("CSS_SELECTOR"), "input#edit"))
        area = browser.find_elements(by("CSS_SELECTOR"), "textarea#htmledit")
        checks.expect(len(area) == 1 and "<strong>customer</strong>" in area[0].get_attribute("value"),
                      "editing the letter gives the editor its HTML")
        checks.expect("readonly: 1," not in browser.page_source, "the editor is writable while editing")
        area[0].clear()
        area[0].send_keys("<p>Changed <em>in the browser</em></p>")
        checks.screenshot(browser, "editing-body")
        navigate(browser, browser.find_element(by("CSS_SELECTOR"), "input#post"))
        ems = browser.find_elements(by("CSS_SELECTOR"), "em")
        checks.expect(any(e.text == "in the browser" for e in ems), "the posted rich text is shown")

        for name, text in HOSTILE_BODIES:
            post_body(text)
            for bad in browser.find_elements(by("ID"), "bad"):
                bad.click()
            pwned = browser.execute_script("return window.pwned === undefined ? null : String(window.pwned);")
            checks.expect(pwned is None, f"{name}: nothing runs (window.pwned = {pwned!r})")
            shown = "".join(e.get_attribute("innerHTML") for e in
                            browser.find_elements(by("CSS_SELECTOR"), "div.frame div.datatype_MEM"))
            leaks = [m for m in ("<script", "onerror", "onload", "javascript:", "<iframe", "<svg", "<textarea")
                     if m in shown.lower()]
            checks.expect(bool(shown), f"{name}: the body is shown")
            checks.expect(not leaks, f"{name}: the page holds none of it: {leaks}")
        checks.screenshot(browser, "hostile-body")

        # letter 2: a PDF page as a file, and a body stored with script by the demo script
        click_row_with_id(browser, "2")
        checks.expect(browser.execute_script("return window.pwned === undefined;"),
                      "the body stored with script does not run")
        checks.expect("Signed." in browser.page_source, "its harmless part is shown")
        navigate(browser, browser.find_element(by("LINK_TEXT"), "Picture"))
        pictures = browser.find_elements(by("CSS_SELECTOR"), "div.image img.image")
        checks.expect(len(pictures) == 1 and "&recno=2" in pictures[0].get_attribute("src"),
                      "another record's picture has another address")
        navigate(browser, browser.find_element(by("LINK_TEXT"), "Document"))
        links = browser.find_elements(by("CSS_SELECTOR"), "div.document div.text a[target=_blank]")
        checks.expect(len(links) == 1 and "contract.pdf" in links[0].find_element(by("XPATH"), "..").text,
                      "a PDF page is a link that opens the file")
        if links:
            path = links[0].get_attribute("href")[len(server.url):]
            status, kind = fetch(server.port, path, cookie_of(browser))
            _, disposition = fetch(server.port, path, cookie_of(browser), "Content-Disposition")
            checks.expect(status == 200 and kind == "application/pdf" and
                          disposition == 'attachment; filename="contract.pdf"',
                          f"the file comes as an attachment of its name ({status} {kind} {disposition})")
        checks.screenshot(browser, "pdf-page")

        # letter 3 has no document
        click_row_with_id(browser, "3")
        checks.expect("No page selected." in browser.page_source, "a letter without document shows no page")

        # closing commits
        navigate(browser, browser.find_element(by("CSS_SELECTOR"), "div.buttonpanel input"))
        checks.expect("/main.html" in browser.current_url, "closing the form goes back to the menu")
    except Exception:
        traceback.print_exc()
        checks.failures.append("exception")
        try:
            checks.screenshot(browser, "failure")
        except Exception:
            pass
    finally:
        browser.quit()
        server.stop()
    # what was posted is stored as it came
    script = os.path.join(args.work, "body.sql")
    with open(script, "w") as f:
        quoted = FINAL_BODY.replace("'", "''")
        f.write(f"SELECT 'stored:' || COUNT(*) FROM Letter WHERE ID = 1 AND CAST(Body AS VARCHAR(1000)) = '{quoted}';\n")
    result = subprocess.run([os.path.join(args.tools, "vorsql", "vorsql"), "-d",
                             os.path.join(args.work, "server", "demo.fdb"), "-u", "SYSDBA", script],
                            env=server.env, capture_output=True, text=True)
    checks.expect("stored:1" in result.stdout, "the database holds the last body as it was posted: " +
                  result.stdout[-300:] + result.stderr[-300:])
    if checks.failures:
        print("FAILED:", len(checks.failures), "checks; server log:", server.log.name)
        return 1
    return 0


if __name__ == "__main__":
    parser = argparse.ArgumentParser(description="browser test of documents, pictures and rich text")
    parser.add_argument("--server", required=True)
    parser.add_argument("--tools", required=True)
    parser.add_argument("--repo", required=True)
    parser.add_argument("--work", required=True)
    sys.exit(run(parser.parse_args()))
