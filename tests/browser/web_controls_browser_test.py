#!/usr/bin/env python3
"""The chosen-value controls, dialogs, frame kinds and the search of the demo
application in headless Chromium against a real vorwebserver: move a task up
in the up/down frame, answer a question and see its resume write the answer,
set a reference through its search, upload a file into a blob field and
download it byte for byte (as an attachment with nosniff), choose a lookup
value from a combo, select rows in a selection frame, run a search with two
conditions and open a found row. Exit code 77 when Chromium cannot start."""
import http.client
import os
import sys
from urllib.parse import urlsplit

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from demo_browser_test import by, main, navigate, run_logged_in  # noqa: E402


def titles(browser):
    rows = browser.find_elements(by("CSS_SELECTOR"), "table.grid tr[onclick]")
    result = []
    for row in rows:
        cells = row.find_elements(by("CSS_SELECTOR"), "td.cell div.field")
        result.append([c.text for c in cells])
    return result


def click_row(browser, first_cell):
    for row in browser.find_elements(by("CSS_SELECTOR"), "table.grid tr[onclick]"):
        cells = row.find_elements(by("CSS_SELECTOR"), "td.cell div.field")
        if cells and cells[0].text == first_cell:
            navigate(browser, row.find_element(by("CSS_SELECTOR"), "td.indicatorcolumn a[href]"))
            return True
    return False


def menu(browser, url, caption):
    browser.get(url + "/webvorhandler.dat")
    navigate(browser, browser.find_element(by("LINK_TEXT"), caption))


def download(port, path, cookie):
    connection = http.client.HTTPConnection("127.0.0.1", port, timeout=30)
    connection.request("GET", path, headers={"Cookie": cookie})
    response = connection.getresponse()
    body = response.read()
    headers = {k.lower(): v for k, v in response.getheaders()}
    connection.close()
    return response.status, headers, body


def web_controls(browser, checks, url):
    """The up/down frame, a question, a reference, a blob, a combo, a selection frame and a search."""
    # the up/down frame: the second task moves up
    navigate(browser, browser.find_element(by("LINK_TEXT"), "Tasks"))
    before = [t[0] for t in titles(browser)]
    checks.expect(before[:2] == ["Call the bank", "Send the invoices"], "tasks in their order: " + repr(before))
    checks.expect(click_row(browser, "Send the invoices"), "the second task becomes current")
    navigate(browser, browser.find_element(by("CSS_SELECTOR"), "div.updown input.up"))
    after = [t[0] for t in titles(browser)]
    checks.screenshot(browser, "moved-up")
    checks.expect(after[:2] == ["Send the invoices", "Call the bank"], "the up button moves it up: " + repr(after))
    # a question dialog: the resume writes the answer
    navigate(browser, browser.find_element(by("CSS_SELECTOR"), "input[value='Ask whether done']"))
    body = browser.find_element(by("TAG_NAME"), "body").text
    checks.expect("Is Send the invoices done?" in body, "the question is shown: " + repr(body[:200]))
    checks.screenshot(browser, "question")
    navigate(browser, browser.find_element(by("CSS_SELECTOR"), "input.button[value='Yes']"))
    rows = {t[0]: t for t in titles(browser)}
    checks.expect("Send the invoices" in rows and rows["Send the invoices"][-1] == "Done",
                  "the resume wrote the answer: " + repr(rows.get("Send the invoices")))
    # the record view of the current task, edited
    navigate(browser, browser.find_element(by("CSS_SELECTOR"), "input#recordview"))
    navigate(browser, browser.find_element(by("CSS_SELECTOR"), "input#edit"))
    # a reference through its search
    navigate(browser, browser.find_element(by("CSS_SELECTOR"), "div.fkselectbutton a"))
    checks.screenshot(browser, "reference-search")
    field = browser.find_element(by("CSS_SELECTOR"), "input[name=NAME]")
    field.clear()
    field.send_keys("Customer 042")
    navigate(browser, browser.find_element(by("CSS_SELECTOR"), "div.buttonpanel input.button"))
    hidden = browser.find_elements(by("CSS_SELECTOR"), "input[type=hidden][name=CUSTOMER]")
    value = hidden[0].get_attribute("value") if hidden else None
    checks.expect(value == "42", "the reference holds the key found: " + repr(value))
    shown = browser.find_elements(by("CSS_SELECTOR"), "div.fieldview input[readonly]")
    checks.expect(any(e.get_attribute("value") == "Customer 042" for e in shown),
                  "and shows the customer's name")
    # a file into the blob field
    navigate(browser, browser.find_element(by("CSS_SELECTOR"), "div.blobeditbuttons a"))
    data = bytes(range(256)) * 40 + b"\r\n\x00end"
    path = os.path.join(os.path.abspath(checks.work), "attachment.bin")
    with open(path, "wb") as f:
        f.write(data)
    browser.find_element(by("CSS_SELECTOR"), "input[name=blob]").send_keys(path)
    checks.screenshot(browser, "upload")
    navigate(browser, browser.find_element(by("CSS_SELECTOR"), "input[type=submit]"))
    links = browser.find_elements(by("CSS_SELECTOR"), "div.blobeditbuttons a[href*='webvorhandler.dat']")
    checks.expect(bool(links), "after the upload the field offers its download")
    # a lookup value from the combo, then post
    from selenium.webdriver.support.ui import Select
    combo = Select(browser.find_element(by("CSS_SELECTOR"), "select[name=PRIORITY]"))
    checks.expect([o.text for o in combo.options] == ["", "High", "Low", "Medium"] or
                  [o.text for o in combo.options][1:] == ["High", "Medium", "Low"],
                  "the combo offers the lookup's values: " + repr([o.text for o in combo.options]))
    combo.select_by_visible_text("Low")
    navigate(browser, browser.find_element(by("CSS_SELECTOR"), "input#post"))
    checks.screenshot(browser, "posted")
    body = browser.find_element(by("TAG_NAME"), "body").text
    checks.expect("Low" in body and "Customer 042" in body, "the posted record shows the choices")
    links = browser.find_elements(by("CSS_SELECTOR"), "div.blobeditbuttons a[href*='webvorhandler.dat']")
    if links:
        cookie = "; ".join(f"{c['name']}={c['value']}" for c in browser.get_cookies())
        href = links[0].get_attribute("href")
        status, headers, got = download(urlsplit(url).port, href[href.index("/webvorhandler.dat"):], cookie)
        checks.expect(status == 200 and got == data, f"the download gives the file byte for byte ({status}, "
                                                     f"{len(got)} of {len(data)} bytes)")
        checks.expect(headers.get("content-type", "").startswith("application/octet-stream") and
                      headers.get("content-disposition", "").startswith("attachment") and
                      'filename="attachment.bin"' in headers.get("content-disposition", ""),
                      "as an attachment under its name: " + repr(headers))
        checks.expect(headers.get("x-content-type-options") == "nosniff", "with nosniff")
    else:
        checks.expect(False, "the posted record offers its download")
    navigate(browser, browser.find_element(by("CSS_SELECTOR"), "div.buttonpanel input.button"))
    # a selection frame: two rows ticked and taken
    menu(browser, url, "Pick customers")
    def ticked():
        boxes = browser.find_elements(by("CSS_SELECTOR"), "div.rowselectioncell input[type=checkbox]")
        return [b.get_attribute("value") for b in boxes if b.is_selected()]

    # a click on a row selects it
    checks.expect(click_row(browser, "2") and click_row(browser, "3"), "two rows are clicked")
    checks.expect(ticked() == ["2", "3"], "the clicked rows are selected: " + repr(ticked()))
    # the boxes are taken by the header's button: two more ticked, one unticked
    boxes = browser.find_elements(by("CSS_SELECTOR"), "div.rowselectioncell input[type=checkbox]")
    checks.expect(len(boxes) == 10, f"the selection grid has a check box per row ({len(boxes)})")
    for box in (boxes[1], boxes[5], boxes[6]):
        box.click()
    navigate(browser, browser.find_element(by("CSS_SELECTOR"), "table.grid div.header input[type=image]"))
    checks.screenshot(browser, "selection")
    checks.expect(ticked() == ["3", "6", "7"], "the header's button takes the ticks: " + repr(ticked()))
    navigate(browser, browser.find_element(by("CSS_SELECTOR"), "div.buttonpanel input.button"))
    # a search with two conditions, a row of the result opened
    menu(browser, url, "Find customers")
    navigate(browser, browser.find_element(by("CSS_SELECTOR"), "input#search"))
    browser.find_element(by("CSS_SELECTOR"), "input[name=NAME]").send_keys("Customer 0")
    browser.find_element(by("CSS_SELECTOR"), "input[name=CITY]").send_keys("Leiden")
    checks.screenshot(browser, "search-conditions")
    navigate(browser, browser.find_element(by("CSS_SELECTOR"), "div.buttonpanel input.button"))
    found = titles(browser)
    checks.screenshot(browser, "search-result")
    checks.expect(len(found) > 1 and all(r[2] == "Leiden" for r in found if len(r) > 2),
                  "the result lists the customers of both conditions: " + repr(found[:3]))
    checks.expect(click_row(browser, "12"), "a found row is picked")
    navigate(browser, browser.find_element(by("CSS_SELECTOR"), "input.button[value='Select']"))
    opened = [r for r in titles(browser) if r and r[0].strip()]
    checks.screenshot(browser, "search-opened")
    checks.expect([r[0] for r in opened] == ["12"], "the form shows the row chosen: " + repr(opened))


def run(args):
    return run_logged_in(args, web_controls)


if __name__ == "__main__":
    main(run, "browser test of the web controls of the demo application")
