#!/usr/bin/env python3
"""The demo application in headless Chromium against a real vorwebserver:
log in, open the menu and the customers form, page the grid, edit a name,
post and close (which commits), log off, log in again and see the change;
a wrong password is refused; a visitor whose session is gone is sent back to
the login page; two browsers editing one row: the second post gets the
database's conflict as a message and keeps its text. Screenshots go to the
work folder. Exit code 77 when Chromium cannot be started at all."""
import argparse
import os
import sys
import traceback

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from demo_server import DEMO_PASSWORD, DemoServer  # noqa: E402

SKIP = 77


def make_browser():
    try:
        from selenium import webdriver
        from selenium.webdriver.chrome.service import Service
    except ImportError as e:
        # installed with the browser by scripts/install-deps: missing, the test fails
        print("selenium is not installed:", e)
        raise
    options = webdriver.ChromeOptions()
    for binary in ("/usr/bin/chromium", "/usr/bin/chromium-browser", "/usr/bin/google-chrome"):
        if os.path.exists(binary):
            options.binary_location = binary
            break
    for argument in ("--headless=new", "--no-sandbox", "--disable-dev-shm-usage", "--disable-gpu",
                     "--window-size=1200,1000"):
        options.add_argument(argument)
    driver_path = next((p for p in ("/usr/bin/chromedriver", "/usr/lib/chromium/chromedriver")
                        if os.path.exists(p)), None)
    try:
        service = Service(executable_path=driver_path) if driver_path else Service()
        driver = webdriver.Chrome(service=service, options=options)
        driver.implicitly_wait(5)
        return driver
    except Exception as e:  # the browser itself cannot start here
        print("Chromium cannot be started:", e)
        return None


class Checks:
    def __init__(self, work):
        self.failures = []
        self.work = work
        self.shot = 0

    def expect(self, condition, text, browser=None):
        """A check; given the browser, a failure keeps the page's screenshot and source."""
        print(("ok   " if condition else "FAIL ") + text)
        if not condition:
            self.failures.append(text)
            if browser is not None:
                self.screenshot(browser, "failed", source=True)

    def screenshot(self, browser, name, source=False):
        self.shot += 1
        path = os.path.join(self.work, f"{self.shot:02d}-{name}")
        browser.save_screenshot(path + ".png")
        if source:
            with open(path + ".html", "w", encoding="utf-8") as f:
                f.write(f"<!-- {browser.current_url} -->\n" + browser.page_source)


def navigate(browser, element):
    """Clicks an element that loads a new page, and waits for that page."""
    reloaded(browser, element.click)


def reloaded(browser, action):
    """Runs an action that loads a new page (a click, a combo's change, Enter), and waits for that page."""
    from selenium.common.exceptions import WebDriverException
    from selenium.webdriver.support.ui import WebDriverWait
    page = browser.find_element(by("TAG_NAME"), "html")
    action()

    def page_gone(_):
        # a page that is being replaced may answer "does not belong to the
        # document" instead of "stale": both say the old page is gone
        try:
            page.is_enabled()
            return False
        except WebDriverException:
            return True

    WebDriverWait(browser, 30).until(page_gone)
    WebDriverWait(browser, 30).until(lambda b: b.execute_script("return document.readyState") == "complete")


def fetch(port, path, cookie, header="Content-Type"):
    """A GET without following redirects: the status and one header."""
    import http.client
    connection = http.client.HTTPConnection("127.0.0.1", port, timeout=30)
    connection.request("GET", path, headers={"Cookie": cookie} if cookie else {})
    response = connection.getresponse()
    response.read()
    value = response.getheader(header) or ""
    connection.close()
    return response.status, value


def by(kind):
    from selenium.webdriver.common.by import By
    return getattr(By, kind)


def login(browser, url, password):
    browser.get(url + "/index.html")
    browser.find_element(by("ID"), "UserName").send_keys("DEMO")
    browser.find_element(by("ID"), "Password").send_keys(password)
    navigate(browser, browser.find_element(by("ID"), "login"))


def open_customers(browser):
    navigate(browser, browser.find_element(by("LINK_TEXT"), "Customers"))


def first_grid_id(browser):
    cells = browser.find_elements(by("CSS_SELECTOR"), "table.grid tr td.cell div.field")
    return cells[0].text if cells else ""


def grid_rows(browser):
    return browser.find_elements(by("CSS_SELECTOR"), "table.grid")[0].find_elements(by("CSS_SELECTOR"),
                                                                                     "tr[onclick]")


def click_row_with_id(browser, key):
    for row in grid_rows(browser):
        cells = row.find_elements(by("CSS_SELECTOR"), "td.cell div.field")
        if cells and cells[0].text == key:
            navigate(browser, row.find_element(by("CSS_SELECTOR"), "td.indicatorcolumn a[href]"))
            return True
    return False


def current_id(browser):
    """The id of the grid's current row: the one whose indicator shows it selected."""
    grid = browser.find_elements(by("CSS_SELECTOR"), "table.grid")[0]
    current = grid.find_elements(by("CSS_SELECTOR"), "td.indicatorcolumn img[src$='/selectedrow.gif']")
    if not current:
        return None
    cells = current[0].find_element(by("XPATH"), "./ancestor::tr[1]").find_elements(by("CSS_SELECTOR"),
                                                                                    "td.cell div.field")
    return cells[0].text if cells else ""


def next_page(browser):
    navigate(browser, browser.find_element(by("CSS_SELECTOR"), "div.scrolldown a"))


def name_of(browser, key):
    for row in browser.find_elements(by("CSS_SELECTOR"), "table.grid tr"):
        cells = row.find_elements(by("CSS_SELECTOR"), "td.cell div.field")
        if len(cells) > 1 and cells[0].text == key:
            return cells[1].text
    return None


def run(args):
    server = DemoServer(args.server, args.tools, args.repo, args.work)
    browser = other = None
    checks = Checks(args.work)
    try:
        browser = make_browser()
        if browser is None:
            return SKIP
        url = server.url
        # a wrong password
        login(browser, url, "not-the-password")
        checks.expect("not right" in browser.find_element(by("TAG_NAME"), "body").text,
                      "a wrong password is refused with a message")
        checks.expect(browser.current_url.split("?")[0].endswith("/index.html"), "and stays on the login page")
        checks.screenshot(browser, "wrong-password")
        # log in: the menu
        login(browser, url, DEMO_PASSWORD)
        checks.expect("/main.html" in browser.current_url, "a login shows the menu")
        menu = browser.find_element(by("ID"), "menu").text
        checks.expect("Customers" in menu and "Log off" in menu, "the menu lists the application's actions")
        checks.screenshot(browser, "menu")
        browser.get(url + "/index.html")
        checks.expect("Logged in as DEMO" in browser.find_element(by("ID"), "loggedin").text,
                      "page scripts see the application session as Session")
        navigate(browser, browser.find_element(by("LINK_TEXT"), "To the menu"))
        # the server's own documents, for the logged-in visitor only
        cookie = "; ".join(f"{c['name']}={c['value']}" for c in browser.get_cookies())
        status, kind = fetch(server.port, "/VorStyles.css", cookie)
        checks.expect(status == 200 and kind.startswith("text/css"), f"the style sheet for a visitor: {status} {kind}")
        checks.expect(fetch(server.port, "/VorImage.bmp?Name=NO_SUCH_PICTURE", cookie)[0] == 404,
                      "a picture the application does not have: 404")
        status, location = fetch(server.port, "/webvorhandler.dat", cookie, "Location")
        checks.expect(status == 302 and "main.html?WI=" in location, "the handler document sends to the menu")
        checks.expect(fetch(server.port, "/VorStyles.css", "")[0] == 404, "without a login there is no such file")
        # the form with its grid of 20 customers
        open_customers(browser)
        checks.expect("/form.html?WI=" in browser.current_url, "the menu action opens the form page")
        checks.expect(len(grid_rows(browser)) == 20, "the grid shows a page of 20 rows")
        checks.expect(first_grid_id(browser) == "1", "starting at the first customer")
        checks.screenshot(browser, "form")
        # page the grid: a page less one row from the current record, which from the top
        # is the page's last row; the next move brings that row to the top
        next_page(browser)
        checks.expect(first_grid_id(browser) == "1" and current_id(browser) == "20",
                      f"the next-page button makes the page's last row current (first {first_grid_id(browser)!r}, "
                      f"current {current_id(browser)!r})", browser)
        next_page(browser)
        checks.expect(first_grid_id(browser) == "20" and current_id(browser) == "39",
                      f"and then moves the grid on (first {first_grid_id(browser)!r}, "
                      f"current {current_id(browser)!r})", browser)
        checks.expect(name_of(browser, "25") == "Customer 025", "customer 25 is on the next page")
        checks.screenshot(browser, "paged")
        # edit the name of customer 25 in the grid, post, close (commits)
        checks.expect(click_row_with_id(browser, "25"), "a click on the row's indicator makes it current")
        navigate(browser, browser.find_element(by("CSS_SELECTOR"), "input#edit"))
        field = browser.find_element(by("CSS_SELECTOR"), "td.editcell input[name=NAME]")
        field.clear()
        field.send_keys("Changed in the browser")
        checks.screenshot(browser, "editing")
        navigate(browser, browser.find_element(by("CSS_SELECTOR"), "input#post"))
        checks.expect(name_of(browser, "25") == "Changed in the browser", "the posted name shows in the grid")
        navigate(browser, browser.find_element(by("CSS_SELECTOR"), "div.buttonpanel input.button"))
        checks.expect("/main.html" in browser.current_url, "closing the form goes back to the menu")
        # log off, log in again, see the change
        navigate(browser, browser.find_element(by("LINK_TEXT"), "Log off"))
        checks.expect(browser.current_url.split("?")[0].endswith("/index.html"), "log off shows the login page")
        login(browser, url, DEMO_PASSWORD)
        open_customers(browser)
        next_page(browser)
        next_page(browser)
        seen = name_of(browser, "25")
        checks.expect(seen == "Changed in the browser", f"after a new login the change is there (customer 25: {seen!r})",
                      browser)
        checks.screenshot(browser, "after-relogin")
        # a script of the form that fails: its text on the page, and the page goes on working
        navigate(browser, browser.find_element(by("CSS_SELECTOR"), "input[value='Check customer']"))
        errors = browser.find_elements(by("CSS_SELECTOR"), "div.errors")
        checks.expect(bool(errors) and "cannot be checked: the check is not configured" in errors[0].text,
                      "a failing script shows the application's text on the form")
        checks.expect("errormessages" not in browser.find_element(by("TAG_NAME"), "body").text,
                      "once, as text, without markup shown")
        checks.screenshot(browser, "script-failed")
        navigate(browser, browser.find_element(by("CSS_SELECTOR"), "div.scrollup a"))
        current = browser.find_elements(by("CSS_SELECTOR"), "img[src$='/selectedrow.gif']")
        checks.expect(bool(current) and not browser.find_elements(by("CSS_SELECTOR"), "div.errors"),
                      "after it the form pages on, the message shown once")
        # a visitor whose session is gone is sent to the login page
        form_url = browser.current_url
        browser.delete_all_cookies()
        browser.get(form_url.split("&session=")[0].split("?session=")[0])
        checks.expect(browser.current_url.split("?")[0].endswith("/index.html"),
                      "a request without its session goes back to the login page")
        checks.screenshot(browser, "session-gone")
        # a link to a menu item before login opens that item after it, with its key
        browser.get(url + "/form.html?Item=Customers&keyvalue=7")
        checks.expect(browser.current_url.split("?")[0].endswith("/index.html"), "a link before login asks to log in")
        login(browser, url, DEMO_PASSWORD)
        checks.expect("/form.html?WI=" in browser.current_url and "keyvalue=7" not in browser.current_url,
                      "after the login the linked form opens: " + browser.current_url)
        current = browser.find_elements(by("CSS_SELECTOR"), "tr img[src$='/selectedrow.gif']")
        row = current[0].find_element(by("XPATH"), "../../../..") if current else None
        checks.expect(row is not None and row.find_elements(by("CSS_SELECTOR"), "td.cell div.field")[0].text == "7",
                      "on the record of the key value given")
        checks.screenshot(browser, "auto-open")
        # two browsers edit one row: the second post gets the conflict as a message
        other = make_browser()
        for b in (browser, other):
            login(b, url, DEMO_PASSWORD)
            open_customers(b)
            click_row_with_id(b, "3")
            navigate(b, b.find_element(by("CSS_SELECTOR"), "input#edit"))
        for b, text in ((browser, "First browser"), (other, "Second browser")):
            field = b.find_element(by("CSS_SELECTOR"), "td.editcell input[name=NAME]")
            field.clear()
            field.send_keys(text)
        navigate(browser, browser.find_element(by("CSS_SELECTOR"), "input#post"))
        navigate(other, other.find_element(by("CSS_SELECTOR"), "input#post"))
        errors = other.find_elements(by("CSS_SELECTOR"), "div.errors")
        message = errors[0].text if errors else ""
        checks.screenshot(other, "conflict")
        checks.expect("edited by another user" in message or "conflict" in message.lower(),
                      "the second post shows the database's conflict: " + repr(message))
        still = other.find_elements(by("CSS_SELECTOR"), "td.editcell input[name=NAME]")
        checks.expect(bool(still) and still[0].get_attribute("value") == "Second browser",
                      "the second browser keeps its text to post again")
    except Exception:
        traceback.print_exc()
        checks.failures.append("the test stopped")
    finally:
        close_browsers(checks, browser, other)
        server.stop()
    return outcome(checks, server)


def close_browsers(checks, *browsers):
    """Quits the browsers, each with a screenshot when a check failed."""
    for b in browsers:
        if b is None:
            continue
        try:
            if checks.failures:
                checks.screenshot(b, "at-failure")
        except Exception:
            pass
        b.quit()


def outcome(checks, server):
    if checks.failures:
        print("FAILED:", len(checks.failures), "checks; server log:", server.log.name)
        return 1
    return 0


def run_logged_in(args, *parts):
    """Starts the demo server and a browser, logs in as the demo user and runs
    each part(browser, checks, url) in turn; a part that stops is a failure
    with a screenshot, and the next part still runs."""
    server = DemoServer(args.server, args.tools, args.repo, args.work)
    browser = None
    checks = Checks(args.work)
    try:
        browser = make_browser()
        if browser is None:
            return SKIP
        url = server.url
        login(browser, url, DEMO_PASSWORD)
        for part in parts:
            try:
                part(browser, checks, url)
            except Exception:
                traceback.print_exc()
                checks.screenshot(browser, "stopped")
                checks.failures.append(f"{part.__name__} stopped")
    finally:
        close_browsers(checks, browser)
        server.stop()
    return outcome(checks, server)


def main(run_test, description):
    parser = argparse.ArgumentParser(description=description)
    for option in ("--server", "--tools", "--repo", "--work"):
        parser.add_argument(option, required=True)
    sys.exit(run_test(parser.parse_args()))


if __name__ == "__main__":
    main(run, "browser test of the demo application")
