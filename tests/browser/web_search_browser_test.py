#!/usr/bin/env python3
"""The web search of the demo application in headless Chromium against a
real vorwebserver: the conditions on a reference (set through the customer
search), a date (typed in the session's format, a bad date refused with the
format to use) and a blob (its text) find the tasks they name; a search page
of a wizard that finds nothing asks whether to search again or add, "Search
again" stays on the page and "Add" goes on with a new record; the frame bar
of a form sorts, switches the field list and filters its rows; the status
views open from the menu.
Exit code 77 when Chromium cannot start."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from demo_browser_test import by, main, navigate, reloaded, run_logged_in  # noqa: E402
from web_controls_browser_test import click_row  # noqa: E402


def body_text(browser):
    return browser.find_element(by("TAG_NAME"), "body").text


def titles(browser):
    """The grid's rows that hold a record (a page of the grid is filled up with empty rows)."""
    rows = []
    for row in browser.find_elements(by("CSS_SELECTOR"), "table.grid tr[onclick]"):
        cells = [c.text for c in row.find_elements(by("CSS_SELECTOR"), "td.cell div.field")]
        if any(c.strip() for c in cells):
            rows.append(cells)
    return rows


def menu(browser, url, caption):
    """The menu entry, after closing the form that is open (the menu shows it while it is)."""
    browser.get(url + "/main.html?LI=MAIN")
    for _ in range(3):
        if browser.find_elements(by("LINK_TEXT"), caption):
            break
        close = browser.find_elements(by("CSS_SELECTOR"), "input.button[value='Close'], input.button[value='Cancel']")
        if not close:
            break
        navigate(browser, close[0])
    navigate(browser, browser.find_element(by("LINK_TEXT"), caption))


def message_of(browser, element):
    """Clicks a button whose answer shows a message (an alert on load); the message, accepted."""
    from selenium.webdriver.support import expected_conditions
    from selenium.webdriver.support.ui import WebDriverWait
    element.click()
    WebDriverWait(browser, 30).until(expected_conditions.alert_is_present())
    alert = browser.switch_to.alert
    text = alert.text
    alert.accept()
    WebDriverWait(browser, 30).until(lambda b: b.execute_script("return document.readyState") == "complete")
    return text


def search_button(browser):
    return browser.find_element(by("CSS_SELECTOR"), "div.buttonpanel input.button[value='Search']")


def conditions(browser):
    """The task search's conditions: the reference, date and blob controls."""
    navigate(browser, browser.find_element(by("CSS_SELECTOR"), "input#search"))
    return {
        "customer": browser.find_elements(by("CSS_SELECTOR"), "input[type=hidden][name=CUSTOMER]"),
        "customer button": browser.find_elements(by("CSS_SELECTOR"), "div.fkselectbutton a div.fkselect"),
        "due": browser.find_elements(by("CSS_SELECTOR"), "input#DUE[name=DUE]"),
        "due picker": browser.find_elements(by("CSS_SELECTOR"), "a[href*=NewCal] div.dateselect"),
        "attachment": browser.find_elements(by("CSS_SELECTOR"), "input[type=text][name=ATTACHMENT]"),
        "operators": browser.find_elements(by("CSS_SELECTOR"), "select.searchoperator"),
    }


def task_search(browser, checks, url):
    menu(browser, url, "Find tasks")
    found = conditions(browser)
    checks.screenshot(browser, "task-conditions")
    checks.expect(len(found["customer"]) == 1 and len(found["customer button"]) == 1,
                  "the customer condition is a reference with its search button")
    checks.expect(len(found["due"]) == 1 and len(found["due picker"]) == 1,
                  "the due date condition is a date input with its picker")
    checks.expect(len(found["attachment"]) == 1, "the attachment condition is a text input")
    checks.expect(len(found["operators"]) == 4, f"the operators are combos ({len(found['operators'])})")
    # the reference through the customer search
    navigate(browser, browser.find_element(by("CSS_SELECTOR"), "div.fkselectbutton a"))
    field = browser.find_element(by("CSS_SELECTOR"), "input[name=NAME]")
    field.send_keys("Customer 002")
    navigate(browser, search_button(browser))
    hidden = browser.find_element(by("CSS_SELECTOR"), "input[type=hidden][name=CUSTOMER]")
    checks.expect(hidden.get_attribute("value") == "2", "the condition holds the customer's key: " +
                  repr(hidden.get_attribute("value")))
    shown = [e.get_attribute("value") for e in browser.find_elements(by("CSS_SELECTOR"), "div.fieldview input[readonly]")]
    checks.expect("Customer 002" in shown, "and shows the customer's name: " + repr(shown))
    navigate(browser, search_button(browser))
    found = titles(browser)
    checks.screenshot(browser, "tasks-of-customer")
    checks.expect([r[1] for r in found if len(r) > 1] == ["Send the invoices"],
                  "the reference finds the customer's task: " + repr(found))
    # a bad date, then a good one
    navigate(browser, browser.find_element(by("CSS_SELECTOR"), "input#search"))
    due = browser.find_element(by("CSS_SELECTOR"), "input#DUE")
    due.send_keys("31-02-2026")
    text = message_of(browser, search_button(browser))
    checks.expect(text == "31-02-2026 is not a valid date or time; write it as dd-mm-yyyy.",
                  "a bad date is refused with the format to use: " + repr(text))
    due = browser.find_element(by("CSS_SELECTOR"), "input#DUE")
    checks.expect(due.get_attribute("value") == "", "the refused date is not kept: " + repr(due.get_attribute("value")))
    due.clear()
    due.send_keys("10-03-2026")
    navigate(browser, search_button(browser))
    found = titles(browser)
    checks.expect(sorted(r[1] for r in found if len(r) > 1) == ["Plan the visit", "Send the invoices"],
                  "the due date finds the tasks due from that day: " + repr(found))
    # the result list's Cancel goes back to the conditions: the date shown again as a date
    navigate(browser, browser.find_element(by("CSS_SELECTOR"), "input.button[value='Cancel']"))
    due = browser.find_element(by("CSS_SELECTOR"), "input#DUE")
    checks.expect(due.get_attribute("value") == "10-03-2026", "the date is shown again as typed: " +
                  repr(due.get_attribute("value")))
    due.clear()
    browser.find_element(by("CSS_SELECTOR"), "input[name=ATTACHMENT]").send_keys("invoices of")
    navigate(browser, search_button(browser))
    found = titles(browser)
    checks.expect([r[1] for r in found if len(r) > 1] == ["Send the invoices"],
                  "the blob's text finds the task with that attachment: " + repr(found))


def page_fields(browser):
    return {e.get_attribute("name"): e.get_attribute("value")
            for e in browser.find_elements(by("CSS_SELECTOR"), "div.fieldview input[type=text]")}


def search_page(browser, checks, url):
    menu(browser, url, "Customer of a task")
    checks.screenshot(browser, "search-page")
    # one customer found: the wizard goes on with it
    browser.find_element(by("CSS_SELECTOR"), "input[name=NAME]").send_keys("Customer 007")
    navigate(browser, browser.find_element(by("CSS_SELECTOR"), "input.button[value='Next']"))
    text = body_text(browser)
    checks.expect("Customer 007" in text and "Status:" in text, "one customer found goes on with it: " +
                  repr(text[:200]))
    # several found: the result list, and the row picked goes on
    navigate(browser, browser.find_element(by("CSS_SELECTOR"), "input.button[value='Back']"))
    name = browser.find_element(by("CSS_SELECTOR"), "input[name=NAME]")
    name.clear()
    name.send_keys("Customer 01")
    navigate(browser, browser.find_element(by("CSS_SELECTOR"), "input.button[value='Next']"))
    checks.screenshot(browser, "wizard-result-list")
    checks.expect(click_row(browser, "12"), "several found: the result list offers its rows")
    navigate(browser, browser.find_element(by("CSS_SELECTOR"), "input.button[value='Select']"))
    text = body_text(browser)
    checks.screenshot(browser, "wizard-picked")
    checks.expect("Customer 012" in text and "Status:" in text, "the row picked goes on to the next page: " +
                  repr(text[:200]))
    # none found: the question and its answers
    navigate(browser, browser.find_element(by("CSS_SELECTOR"), "input.button[value='Back']"))
    name = browser.find_element(by("CSS_SELECTOR"), "input[name=NAME]")
    name.clear()
    name.send_keys("Nobody of that name")
    navigate(browser, browser.find_element(by("CSS_SELECTOR"), "input.button[value='Next']"))
    text = body_text(browser)
    checks.screenshot(browser, "not-found-question")
    buttons = [b.get_attribute("value") for b in browser.find_elements(by("CSS_SELECTOR"), "div.buttonpanel input")]
    checks.expect("No customers found" in text and "Search Customer" in browser.title + text,
                  "the question names what was not found: " + repr(text[:200]))
    checks.expect(buttons == ["Advanced search", "Search again", "Add"], "with its answers: " + repr(buttons))
    navigate(browser, browser.find_element(by("CSS_SELECTOR"), "input.button[value='Search again']"))
    name = browser.find_elements(by("CSS_SELECTOR"), "input[name=NAME]")
    checks.expect(bool(name) and name[0].get_attribute("value") == "Nobody of that name",
                  "search again stays on the search page with its conditions")
    navigate(browser, browser.find_element(by("CSS_SELECTOR"), "input.button[value='Next']"))
    navigate(browser, browser.find_element(by("CSS_SELECTOR"), "input.button[value='Add']"))
    checks.screenshot(browser, "added")
    fields = page_fields(browser)
    checks.expect("STATUS" in fields and fields.get("NAME") == "",
                  "add goes on to the next page with a new, empty customer: " + repr(fields))


def choose(browser, name, text):
    from selenium.webdriver.support.ui import Select
    reloaded(browser, lambda: Select(browser.find_element(by("NAME"), name)).select_by_visible_text(text))


def chosen(browser, name):
    from selenium.webdriver.support.ui import Select
    return Select(browser.find_element(by("NAME"), name)).first_selected_option.text


def ids(browser):
    return [r[0] for r in titles(browser)]


def frame_bar(browser, checks, url):
    menu(browser, url, "Browse tasks")
    checks.screenshot(browser, "frame-bar")
    checks.expect(ids(browser) == ["1", "2", "3", "4"] and chosen(browser, "FrameBar_OrderBy") == "Number",
                  "the tasks in the sort order of the dataset, which the bar shows: " + repr(ids(browser)))
    choose(browser, "FrameBar_OrderBy", "Title")
    checks.expect(ids(browser) == ["1", "4", "3", "2"] and chosen(browser, "FrameBar_OrderBy") == "Title",
                  "sorted by title: " + repr(ids(browser)))
    # a value the bar did not offer (an order of the request's own) changes nothing
    reloaded(browser, lambda: browser.execute_script(
        "var s = document.getElementsByName('FrameBar_OrderBy')[0];"
        "s.options[0].value = 'TITLE DESC'; s.value = 'TITLE DESC'; s.onchange();"))
    checks.expect(ids(browser) == ["1", "4", "3", "2"], "an order the bar does not define is not taken: " +
                  repr(ids(browser)))
    choose(browser, "FrameBar_FieldLists", "Short")
    headers = [h.text for h in browser.find_elements(by("CSS_SELECTOR"), "table.grid th div.label")]
    checks.expect(headers == ["Id:", "Title:"], "the field list switches the grid's columns: " + repr(headers))
    choose(browser, "FrameBar_FieldLists", "Default")
    choose(browser, "FilterField_BROWSE_0", "High")
    checks.expect(ids(browser) == ["1"], "the priority filter takes the lookup's key: " + repr(ids(browser)))
    choose(browser, "FilterField_BROWSE_0", "")
    choose(browser, "FilterField_BROWSE_1", "In March")
    checks.expect(ids(browser) == ["1", "2"], "the due filter's option: " + repr(ids(browser)))
    # an option the definition does not have is no filter at all
    reloaded(browser, lambda: browser.execute_script(
        "var s = document.getElementsByName('FilterField_BROWSE_1')[0];"
        "s.options[2].value = \"x' OR 1=1 --\"; s.value = \"x' OR 1=1 --\"; s.onchange();"))
    checks.expect(ids(browser) == ["1", "4", "3", "2"], "an option the filter does not define filters nothing: " +
                  repr(ids(browser)))
    title = browser.find_element(by("NAME"), "FilterField_BROWSE_2")
    title.send_keys("plan")
    from selenium.webdriver.common.keys import Keys
    reloaded(browser, lambda: title.send_keys(Keys.ENTER))
    checks.screenshot(browser, "frame-bar-filtered")
    checks.expect(ids(browser) == ["3"], "the typed title filters on its beginning: " + repr(ids(browser)))
    typed = browser.find_element(by("NAME"), "FilterField_BROWSE_2").get_attribute("value")
    checks.expect(typed == "plan", "and is shown again: " + repr(typed))


def status_views(browser, checks, url):
    """The demo's status views open from the menu as pages of the site."""
    for caption, title, row in (("Jobs", "Jobs by their deadlines", "Job 01"),
                                ("Recent orders", "Orders by age", "Customer 001")):
        menu(browser, url, caption)
        text = body_text(browser)
        checks.screenshot(browser, "status-view-" + caption.lower().replace(" ", "-"))
        checks.expect("Not Found" not in text and title in text and row in text,
                      f"the menu's {caption!r} shows its status view: " + repr(text[:200]), browser)


def run(args):
    return run_logged_in(args, status_views, task_search, frame_bar, search_page)


if __name__ == "__main__":
    main(run, "browser test of the web search of the demo application")
