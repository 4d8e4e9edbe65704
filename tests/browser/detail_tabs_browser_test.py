#!/usr/bin/env python3
"""Two detail tabs under one master in headless Chromium against a real
vorwebserver: the form "Orders and tasks" shows the first customer's orders
in the first tab; choosing the second tab shows that customer's tasks, and
choosing another customer the tab shows that one's. Exit code 77 when
Chromium cannot start."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from demo_browser_test import by, click_row_with_id, main, navigate, run_logged_in  # noqa: E402


def frame_rows(browser, index):
    """The grid rows of the frame at index (0: the customers, 1: the tab shown below), as cell texts."""
    frames = browser.find_elements(by("CSS_SELECTOR"), "div.frame")
    if len(frames) <= index:
        return None
    rows = []
    for row in frames[index].find_elements(by("CSS_SELECTOR"), "table.grid tr[onclick]"):
        rows.append([c.text for c in row.find_elements(by("CSS_SELECTOR"), "td.cell div.field")])
    return [r for r in rows if any(c.strip() for c in r)]


def choose_tab(browser, caption):
    for link in browser.find_elements(by("CSS_SELECTOR"), "div.tabs li a"):
        if link.text == caption:
            navigate(browser, link)
            return True
    return False


def selected_tab(browser):
    tabs = browser.find_elements(by("CSS_SELECTOR"), "div.tabs li#selected")
    return tabs[0].text if tabs else ""


def has_text(rows, text):
    return any(text in cell for row in rows or [] for cell in row)


def detail_tabs(browser, checks, url):
    """The form "Orders and tasks": a detail tab opens on the current customer and then follows it."""
    navigate(browser, browser.find_element(by("LINK_TEXT"), "Orders and tasks"))
    checks.screenshot(browser, "first-tab")
    customers = frame_rows(browser, 0)
    checks.expect(bool(customers) and customers[0][0] == "1", "the customers, first one current: "
                  + repr((customers or [])[:2]))
    checks.expect(selected_tab(browser) == "Orders", "the first tab is shown: " + repr(selected_tab(browser)))
    orders = frame_rows(browser, 1)
    checks.expect(orders is not None and len(orders) == 1 and orders[0][0] == "11",
                  "the first tab lists customer 1's order: " + repr(orders))
    # the second tab: its dataset opens now, on the current customer
    checks.expect(choose_tab(browser, "Tasks"), "the tab Tasks is offered")
    checks.screenshot(browser, "second-tab")
    checks.expect(selected_tab(browser) == "Tasks", "the second tab is shown: " + repr(selected_tab(browser)))
    tasks = frame_rows(browser, 1)
    checks.expect(has_text(tasks, "Call the bank") and not has_text(tasks, "Send the invoices"),
                  "the second tab lists customer 1's task: " + repr(tasks))
    # it follows the master from now on
    checks.expect(click_row_with_id(browser, "2"), "customer 2 becomes current")
    checks.screenshot(browser, "second-customer")
    tasks = frame_rows(browser, 1)
    checks.expect(selected_tab(browser) == "Tasks", "the second tab stays shown")
    checks.expect(has_text(tasks, "Send the invoices") and not has_text(tasks, "Call the bank"),
                  "the second tab lists customer 2's task: " + repr(tasks))
    checks.expect(choose_tab(browser, "Orders"), "back to the first tab")
    orders = frame_rows(browser, 1)
    checks.expect(orders is not None and sorted(r[0] for r in orders) == ["21", "22"],
                  "the first tab lists customer 2's orders: " + repr(orders))


def run(args):
    return run_logged_in(args, detail_tabs)


if __name__ == "__main__":
    main(run, "browser test of two detail tabs of the demo application")
