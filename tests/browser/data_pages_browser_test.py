#!/usr/bin/env python3
"""Data and pages of the demo application in headless Chromium against a
real vorwebserver: an insert without a typed key takes its key from the
generator; a database error the platform does not translate (a check
constraint of this test's database) is a message on the form, which stays in
insert state; a forged post of a value outside a restricted choice list is
refused; edit boxes have the width of their columns; a refused value stays in
its box; forms and wizards have a help page; the HTML editor's script is
there and edits; a multipart upload with its parts in another order is taken,
and one without its file is a message; the order wizard creates an order; the
approval wizard starts workflow cases that the order's amount approves or
rejects; a
cached lookup list changed in one session is fresh in another. At the end
the database holds what was posted, and the server's log has no sanitizer
report. Exit code 77 when Chromium cannot start."""
import http.client
import os
import sys
import traceback
from urllib.parse import urlsplit

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from demo_browser_test import (SKIP, Checks, by, close_browsers, login, make_browser, navigate,  # noqa: E402
                               reloaded)
from demo_server import DEMO_PASSWORD, DemoServer  # noqa: E402

# The error this database raises that the platform has no translation for.
CHECK_CONSTRAINT = ("ALTER TABLE Customer ADD CONSTRAINT CK_Customer_City CHECK (City IS NULL OR City <> 'Nowhere');\n"
                    "COMMIT;\n")
NEW_CUSTOMER = "Without a key"


def errors_text(browser):
    return " ".join(e.text for e in browser.find_elements(by("CSS_SELECTOR"), "div.errors"))


def cookie_of(browser):
    return "; ".join(f"{c['name']}={c['value']}" for c in browser.get_cookies())


def request(url, method, path, cookie, body=None, headers=None):
    connection = http.client.HTTPConnection("127.0.0.1", urlsplit(url).port, timeout=60)
    all_headers = {"Cookie": cookie}
    all_headers.update(headers or {})
    connection.request(method, path, body=body, headers=all_headers)
    response = connection.getresponse()
    data = response.read()
    result = response.status, {k.lower(): v for k, v in response.getheaders()}, data
    connection.close()
    return result


def menu(browser, url, caption):
    browser.get(url + "/main.html?LI=MAIN")
    navigate(browser, browser.find_element(by("LINK_TEXT"), caption))


def close_form(browser):
    """Closes the form shown: the menu is shown again only when no screen is left open over it."""
    navigate(browser, browser.find_element(by("CSS_SELECTOR"), "div.buttonpanel input.button"))


def cancel_wizard(browser):
    """Cancels the open wizard, answering its question."""
    from selenium.webdriver.support import expected_conditions
    from selenium.webdriver.support.ui import WebDriverWait

    def cancel():
        browser.find_element(by("CSS_SELECTOR"), "input.button[value='Cancel']").click()
        WebDriverWait(browser, 10).until(expected_conditions.alert_is_present())
        browser.switch_to.alert.accept()

    reloaded(browser, cancel)


def wizard_customers(browser):
    """The texts the order wizard's customer list offers."""
    from selenium.webdriver.support.ui import Select
    return [o.text for o in Select(browser.find_element(by("CSS_SELECTOR"), "select[name=CUSTOMER]")).options]


def customers_form(browser, checks, url, other):
    """An insert without a key, an untranslated database error, edit widths; then the other
    session's lookup list follows the change."""
    # the other session has the order wizard's customer list before the change
    menu(other, url, "Order wizard")
    checks.expect(NEW_CUSTOMER not in wizard_customers(other), "the other session's list before the change")
    cancel_wizard(other)
    menu(browser, url, "Customers")
    navigate(browser, browser.find_element(by("CSS_SELECTOR"), "input#add"))
    key = browser.find_element(by("CSS_SELECTOR"), "td.editcell input[name=ID]")
    checks.expect(key.get_attribute("value") == "301", "a new customer's key comes from the generator: " +
                  repr(key.get_attribute("value")), browser)
    name = browser.find_element(by("CSS_SELECTOR"), "td.editcell input[name=NAME]")
    # a name of 40 characters gets a box of 20 (the type's default display length), not of 4
    checks.expect(name.size["width"] > 5 * name.size["height"],
                  f"the name's box is wide enough for its text ({name.size})", browser)
    name.send_keys(NEW_CUSTOMER)
    checks.screenshot(browser, "insert-without-key")
    navigate(browser, browser.find_element(by("CSS_SELECTOR"), "input#post"))
    checks.expect(not errors_text(browser) and "Internal error" not in browser.page_source,
                  "the insert without a typed key is posted: " + repr(errors_text(browser)), browser)
    # an error the platform does not translate: a message on the form, the row kept in insert state
    navigate(browser, browser.find_element(by("CSS_SELECTOR"), "input#add"))
    browser.find_element(by("CSS_SELECTOR"), "td.editcell input[name=NAME]").send_keys("Refused by the database")
    browser.find_element(by("CSS_SELECTOR"), "td.editcell input[name=CITY]").send_keys("Nowhere")
    navigate(browser, browser.find_element(by("CSS_SELECTOR"), "input#post"))
    checks.screenshot(browser, "untranslated-error")
    checks.expect("Internal error" in errors_text(browser),
                  "a database error without translation is a message on the form: " + repr(errors_text(browser)),
                  browser)
    kept = browser.find_elements(by("CSS_SELECTOR"), "td.editcell input[name=NAME]")
    checks.expect(bool(kept) and kept[0].get_attribute("value") == "Refused by the database" and
                  bool(browser.find_elements(by("CSS_SELECTOR"), "input#post")),
                  "the form stays in insert state with the row as typed", browser)
    navigate(browser, browser.find_element(by("CSS_SELECTOR"), "input#cancel"))
    # closing the form commits and refreshes the lookups that read customers
    close_form(browser)
    menu(browser, url, "Order wizard")
    checks.expect(NEW_CUSTOMER in wizard_customers(browser), "the session's own list has the new customer")
    cancel_wizard(browser)
    menu(other, url, "Order wizard")
    checks.expect(NEW_CUSTOMER in wizard_customers(other),
                  "and so has the other session's: " + repr(wizard_customers(other)[-3:]), other)
    cancel_wizard(other)


def order_wizard(browser, checks, url):
    """Widths and refused values on a wizard page, its help page; then it creates an order."""
    from selenium.webdriver.support.ui import Select
    menu(browser, url, "Order wizard")
    # the wizard's help page
    wizard_url = browser.current_url
    browser.get(browser.find_element(by("CSS_SELECTOR"), "span.helplink a").get_attribute("href"))
    body = browser.find_element(by("TAG_NAME"), "body").text
    checks.expect("Common instructions" in body, "the wizard has a help page: " + repr(body[:200]), browser)
    navigate(browser, browser.find_element(by("PARTIAL_LINK_TEXT"), "operation of wizards"))
    checks.expect("Common information about the operation of wizards" in browser.page_source,
                  "its link shows the wizards' general help", browser)
    browser.get(wizard_url)
    date = browser.find_element(by("CSS_SELECTOR"), "input[name=ORDERDATE]")
    button = browser.find_element(by("CSS_SELECTOR"), "a[href*=NewCal] div.dateselect")
    checks.expect(date.size["width"] >= 4 * date.size["height"] and
                  abs(date.location["y"] - button.location["y"]) < date.size["height"],
                  f"the date box shows a date on one line with its button ({date.size}, {date.location}, "
                  f"{button.location})", browser)
    Select(browser.find_element(by("CSS_SELECTOR"), "select[name=CUSTOMER]")).select_by_visible_text("Customer 005")
    for field, typed, message in (("ORDERDATE", "31-02-2026", "is not a valid date"),
                                  ("AMOUNT", "12x", "is not a valid number")):
        box = browser.find_element(by("CSS_SELECTOR"), f"input[name={field}]")
        box.clear()
        box.send_keys(typed)
        navigate(browser, browser.find_element(by("CSS_SELECTOR"), "input.button[value='Next']"))
        box = browser.find_element(by("CSS_SELECTOR"), f"input[name={field}]")
        checks.expect(message in errors_text(browser) and box.get_attribute("value") == typed,
                      f"a refused {field} keeps what was typed beside the message: "
                      f"{box.get_attribute('value')!r}, {errors_text(browser)!r}", browser)
        if field == "AMOUNT":
            date = browser.find_element(by("CSS_SELECTOR"), "input[name=ORDERDATE]").get_attribute("value")
            checks.expect(date == "01-03-2026", "and the other boxes keep theirs: " + repr(date), browser)
        box.clear()
        box.send_keys("01-03-2026" if field == "ORDERDATE" else "77")
    checks.screenshot(browser, "wizard-refused")
    navigate(browser, browser.find_element(by("CSS_SELECTOR"), "input.button[value='Next']"))
    checks.expect(not errors_text(browser), "the first page is taken: " + repr(errors_text(browser)), browser)
    browser.find_element(by("CSS_SELECTOR"), "textarea[name=REMARK]").send_keys("From the wizard")
    navigate(browser, browser.find_element(by("CSS_SELECTOR"), "input.button[value='Close']"))
    checks.expect(not errors_text(browser), "the wizard closes: " + repr(errors_text(browser)), browser)
    checks.screenshot(browser, "wizard-closed")


def approval_wizard(browser, checks, url):
    """The order approval's wizard starts a workflow case: one order within the limit, one over it."""
    from selenium.webdriver.support.ui import Select
    for amount in ("500", "5000"):
        menu(browser, url, "Order for approval")
        Select(browser.find_element(by("CSS_SELECTOR"), "select[name=CUSTOMER]")).select_by_visible_text(
            "Customer 006")
        for field, value in (("ORDERDATE", "04-05-2026"), ("AMOUNT", amount)):
            box = browser.find_element(by("CSS_SELECTOR"), f"input[name={field}]")
            box.clear()
            box.send_keys(value)
        navigate(browser, browser.find_element(by("CSS_SELECTOR"), "input.button[value='Close']"))
        checks.expect(not errors_text(browser),
                      f"the approval wizard of {amount} closes: " + repr(errors_text(browser)), browser)


def form_help(browser, checks, url):
    """The help page of a form: its sections, a section's help, back."""
    menu(browser, url, "Customers")
    form_url = browser.current_url
    link = browser.find_element(by("CSS_SELECTOR"), "span.helplink a")
    checks.expect("showHelpWindow" in (link.get_attribute("onclick") or ""), "the form links to its help page")
    browser.get(link.get_attribute("href"))
    body = browser.find_element(by("TAG_NAME"), "body").text
    checks.expect("sections of the screen" in body and "Details" in body,
                  "the help page lists the form's sections: " + repr(body[:300]), browser)
    navigate(browser, browser.find_elements(by("PARTIAL_LINK_TEXT"), "operation of this screen section")[0])
    section = browser.find_element(by("TAG_NAME"), "body").text
    checks.expect(section != body and "sections of the screen" not in section,
                  "a section's link shows that section's help: " + repr(section[:200]), browser)
    navigate(browser, browser.find_element(by("LINK_TEXT"), "Back"))
    checks.expect("sections of the screen" in browser.find_element(by("TAG_NAME"), "body").text,
                  "Back shows the form's own help again", browser)
    checks.screenshot(browser, "help")
    browser.get(form_url)
    close_form(browser)


def restricted_choice(browser, checks, url):
    """A value outside a restricted list, forged into the post, is refused."""
    menu(browser, url, "Tasks")
    navigate(browser, browser.find_element(by("CSS_SELECTOR"), "input#recordview"))
    navigate(browser, browser.find_element(by("CSS_SELECTOR"), "input#edit"))
    browser.execute_script("var s = document.querySelector('select[name=PRIORITY]');"
                           "var o = document.createElement('option'); o.value = 'Z'; o.text = 'Z';"
                           "s.add(o); s.value = 'Z';")
    navigate(browser, browser.find_element(by("CSS_SELECTOR"), "input#post"))
    checks.screenshot(browser, "forged-choice")
    checks.expect("is not a choice of the list of field Priority" in errors_text(browser),
                  "a forged choice is refused: " + repr(errors_text(browser)), browser)
    checks.expect("???" not in browser.page_source, "nothing unknown is shown")
    navigate(browser, browser.find_element(by("CSS_SELECTOR"), "input#cancel"))
    close_form(browser)


def multipart_upload(browser, checks, url):
    """The file dialog's post without its file, and with its parts the other way round."""
    menu(browser, url, "Tasks")
    navigate(browser, browser.find_element(by("CSS_SELECTOR"), "input#recordview"))
    navigate(browser, browser.find_element(by("CSS_SELECTOR"), "input#edit"))
    form_url = browser.current_url
    boundary = "----VorlaneTestBoundary"

    def post_dialog(parts):
        navigate(browser, browser.find_element(by("CSS_SELECTOR"), "div.blobeditbuttons a"))
        action = browser.find_element(by("CSS_SELECTOR"), "form[enctype='multipart/form-data']").get_attribute(
            "action")
        token = browser.find_element(by("CSS_SELECTOR"), "input[type=hidden][name=FT]").get_attribute("value")
        body = b""
        for header, data in parts(token):
            body += f"--{boundary}\r\nContent-Disposition: form-data; {header}\r\n\r\n".encode() + data + b"\r\n"
        body += f"--{boundary}--\r\n".encode()
        path = action[action.index("/", len("http://")):]
        status, _, _ = request(url, "POST", path, cookie_of(browser), body,
                               {"Content-Type": "multipart/form-data; boundary=" + boundary})
        browser.get(form_url)
        return status

    status = post_dialog(lambda token: [('name="FT"', token.encode())])
    checks.expect(status in (200, 302) and "The form holds no file blob" in errors_text(browser),
                  f"a post without its file: {status}, a message on the form {errors_text(browser)!r}", browser)
    data = b"reordered\r\n--not a boundary\r\n" + bytes(range(256))
    status = post_dialog(lambda token: [('name="FT"', token.encode()),
                                        ('name="blob"; filename="reordered.bin"', data)])
    links = browser.find_elements(by("CSS_SELECTOR"), "div.blobeditbuttons a[href*='webvorhandler.dat']")
    checks.expect(status in (200, 302) and bool(links),
                  f"the file after the form's other part is taken ({status})", browser)
    if links:
        href = links[0].get_attribute("href")
        got = request(url, "GET", href[href.index("/webvorhandler.dat"):], cookie_of(browser))
        checks.expect(got[0] == 200 and got[2] == data, "and stored byte for byte")
    navigate(browser, browser.find_element(by("CSS_SELECTOR"), "input#cancel"))
    close_form(browser)


def html_editor(browser, checks, url):
    """The HTML editor's script is the site's own and edits the letter's body."""
    status, headers, script = request(url, "GET", "/tinymce/js/tinymce/tinymce.min.js", cookie_of(browser))
    checks.expect(status == 200 and b"tinymce" in script and "javascript" in headers.get("content-type", ""),
                  f"the editor's script is there ({status}, {headers.get('content-type')})")
    menu(browser, url, "Letters")
    navigate(browser, browser.find_element(by("LINK_TEXT"), "Body"))
    checks.expect(browser.execute_script("return typeof window.tinymce") == "object", "the editor's script runs")
    navigate(browser, browser.find_element(by("CSS_SELECTOR"), "input#edit"))
    view = browser.find_elements(by("CSS_SELECTOR"), "div.htmleditorview[contenteditable=true]")
    checks.expect(len(view) == 1 and "customer" in view[0].text, "editing shows the body in the editor", browser)
    if view:
        view[0].click()
        view[0].send_keys(" Typed in the editor.")
        checks.screenshot(browser, "html-editor")
        area = browser.find_element(by("CSS_SELECTOR"), "textarea#htmledit")
        checks.expect("Typed in the editor." in area.get_attribute("value"), "the text area follows the editor")
        navigate(browser, browser.find_element(by("CSS_SELECTOR"), "input#post"))
        checks.expect("Typed in the editor." in browser.find_element(by("TAG_NAME"), "body").text,
                      "the edited body is posted", browser)


def run(args):
    server = DemoServer(args.server, args.tools, args.repo, args.work, extra_sql=CHECK_CONSTRAINT)
    browser = other = None
    checks = Checks(args.work)
    try:
        browser = make_browser()
        if browser is None:
            return SKIP
        other = make_browser()
        for b in (browser, other):
            login(b, server.url, DEMO_PASSWORD)
        parts = [lambda b, c, u: customers_form(b, c, u, other), order_wizard, approval_wizard, form_help,
                 restricted_choice,
                 multipart_upload, html_editor]
        for part in parts:
            try:
                part(browser, checks, server.url)
            except Exception:
                traceback.print_exc()
                checks.screenshot(browser, "stopped")
                checks.failures.append(f"{getattr(part, '__name__', 'part')} stopped")
                # a wizard left open would stand in front of the menu for the next part
                try:
                    if browser.find_elements(by("CSS_SELECTOR"), "input.button[value='Cancel']"):
                        cancel_wizard(browser)
                except Exception:
                    traceback.print_exc()
    finally:
        close_browsers(checks, browser, other)
        server.stop()
    # what the pages posted is in the database
    stored = server.sql("SELECT 'customer:' || COUNT(*) FROM Customer WHERE ID = 301 AND Name = 'Without a key';\n"
                        "SELECT 'refused:' || COUNT(*) FROM Customer WHERE City = 'Nowhere';\n"
                        "SELECT 'order:' || COUNT(*) FROM Orders WHERE ID > 4000 AND Customer = 5 AND Amount = 77\n"
                        "  AND OrderDate = DATE '2026-03-01' AND Remark = 'From the wizard';\n"
                        "SELECT 'priority:' || COUNT(*) FROM Task WHERE Priority = 'Z';\n"
                        # the workflow's decision: the small order reached the final, the large one the reject
                        "SELECT 'approved:' || COUNT(*) FROM OrderAction A JOIN Orders O ON A.Case_ = O.ID\n"
                        "  WHERE O.Customer = 6 AND O.Amount = 500 AND A.WorkflowNode = 98505;\n"
                        "SELECT 'rejected:' || COUNT(*) FROM OrderAction A JOIN Orders O ON A.Case_ = O.ID\n"
                        "  WHERE O.Customer = 6 AND O.Amount = 5000 AND A.WorkflowNode = 98506;\n")
    for expected in ("customer:1", "refused:0", "order:1", "priority:0", "approved:1", "rejected:1"):
        checks.expect(expected in stored, f"the database holds {expected}: " + stored[-400:])
    reports = server.sanitizer_reports()
    checks.expect(not reports, "the server's log has no sanitizer report: " + repr(reports[:3]))
    if checks.failures:
        print("FAILED:", len(checks.failures), "checks; server log:", server.log.name)
        return 1
    return 0


if __name__ == "__main__":
    from demo_browser_test import main
    main(run, "browser test of the data and pages of the demo application")
