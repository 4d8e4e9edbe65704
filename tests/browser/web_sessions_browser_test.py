#!/usr/bin/env python3
"""Sessions and logins of the demo application against a real vorwebserver.
In headless Chromium: log in, search customers, post the login form again
(the search screen goes before the form it works on), log off from the menu
while a form is open (it logs off). Over HTTP, as a hostile client: a login
gives the session a new identifier (a planted ?session= link gets nothing), a
login ends what first-request matching shared, failed logins lock the
address out for a while (refused at once, the right password too, then
accepted), a role in the login post is not taken, and the server's log and
the login's redirect carry no session identifier. The server must not report
a memory fault. Exit code 77 when Chromium cannot start."""
import http.client
import os
import re
import shutil
import sys
import time
import traceback
import urllib.parse

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from demo_browser_test import SKIP, Checks, by, close_browsers, login, main, make_browser, navigate  # noqa: E402
from demo_server import DEMO_PASSWORD, DemoServer  # noqa: E402
from web_search_browser_test import menu  # noqa: E402

AGENT = "Mozilla/5.0 (X11; Linux x86_64) session-test"


class Client:
    """A hostile or cookie-less client: its own cookie (when it keeps one), its own source address."""

    def __init__(self, port, address="127.0.0.1", keep_cookie=True, agent=AGENT):
        self.port, self.address, self.keep_cookie, self.agent = port, address, keep_cookie, agent
        self.cookie = None

    def request(self, method, path, body=None, cookie=None):
        connection = http.client.HTTPConnection("127.0.0.1", self.port, timeout=60,
                                                source_address=(self.address, 0))
        headers = {"User-Agent": self.agent}
        cookie = cookie if cookie is not None else self.cookie
        if cookie:
            headers["Cookie"] = "SESSION=" + cookie
        if body is not None:
            body = urllib.parse.urlencode(body)
            headers["Content-Type"] = "application/x-www-form-urlencoded"
        connection.request(method, path, body=body, headers=headers)
        response = connection.getresponse()
        text = response.read().decode("utf-8", "replace")
        set_cookie = response.getheader("Set-Cookie") or ""
        found = re.search(r"SESSION=([0-9a-f]{32})", set_cookie)
        if found and self.keep_cookie:
            self.cookie = found.group(1)
        connection.close()
        return response.status, response.getheader("Location") or "", text, found.group(1) if found else None

    def get(self, path, cookie=None):
        return self.request("GET", path, cookie=cookie)

    def login(self, password=DEMO_PASSWORD, path="/index.html", extra=None):
        fields = {"UserName": "DEMO", "Password": password}
        fields.update(extra or {})
        return self.request("POST", path, fields)

    def logged_in(self, cookie=None, link=""):
        """Whether the menu shows (a visitor without a login is sent to index.html)."""
        status, location, text, _ = self.get("/main.html?LI=MAIN" + link, cookie)
        return status == 200 and 'id="menu"' in text


def search_customers(browser, checks, url):
    """Find customers, its search, the result list; the form's Close link."""
    menu(browser, url, "Find customers")
    close = browser.find_element(by("CSS_SELECTOR"), "input.button[value='Close']").get_attribute("onclick")
    navigate(browser, browser.find_element(by("CSS_SELECTOR"), "input#search"))
    browser.find_element(by("CSS_SELECTOR"), "input[name=NAME]").send_keys("Customer 0")
    navigate(browser, browser.find_element(by("CSS_SELECTOR"), "div.buttonpanel input.button"))
    rows = browser.find_elements(by("CSS_SELECTOR"), "table.grid tr[onclick]")
    checks.expect(len(rows) > 1, f"the search lists customers ({len(rows)} rows)", browser)
    found = re.search(r"(\S*)WI=([0-9a-f]{32})", close or "")
    return found.group(2) if found else None


def search_then_login_again(browser, checks, url):
    """The form closed under its open search takes the search screens with it;
    the post of the login form frees a search screen before the form it works on."""
    close = search_customers(browser, checks, url)
    checks.expect(close is not None, "the form has its Close link")
    result = browser.current_url
    # the form's Close asked through the handler document while its search is open
    browser.get(url + "/webvorhandler.dat?WI=" + (close or ""))
    browser.get(result)
    checks.expect("/main.html" in browser.current_url or "/form.html" in browser.current_url,
                  "the search's page after its form closed: " + browser.current_url, browser)
    search_customers(browser, checks, url)
    login(browser, url, DEMO_PASSWORD)
    checks.expect("/main.html" in browser.current_url, "the second login shows the menu: " + browser.current_url,
                  browser)


def log_off_from_open_form(browser, checks, url):
    """The menu's Log off, asked while a form is open, logs off."""
    browser.get(url + "/main.html?LI=MAIN")
    log_off = browser.find_element(by("LINK_TEXT"), "Log off").get_attribute("href")
    navigate(browser, browser.find_element(by("LINK_TEXT"), "Customers"))
    checks.expect("/form.html?WI=" in browser.current_url, "the form is open", browser)
    browser.get(log_off)
    checks.expect(browser.current_url.split("?")[0].endswith("/index.html"),
                  "log off goes to the login page: " + browser.current_url, browser)
    browser.get(url + "/main.html?LI=MAIN")
    checks.expect(browser.current_url.split("?")[0].endswith("/index.html"),
                  "and the visitor is logged off: " + browser.current_url, browser)


def browser_part(checks, server):
    browser = make_browser()
    if browser is None:
        return False
    try:
        for part in (log_off_from_open_form, search_then_login_again):
            try:
                login(browser, server.url, DEMO_PASSWORD)
                part(browser, checks, server.url)
            except Exception:
                traceback.print_exc()
                checks.screenshot(browser, "stopped")
                checks.failures.append(f"{part.__name__} stopped")
    finally:
        close_browsers(checks, browser)
    return True


def fixation(checks, port, seen):
    """A ?session= link made by someone else never becomes the visitor's logged-in session."""
    attacker = Client(port, keep_cookie=False)
    _, _, _, planted = attacker.get("/index.html")
    checks.expect(planted is not None, "the attacker gets a session")
    # a request whose link names the session writes a log line (a missing page)
    attacker.get("/no-such-page.html?session=" + planted)
    victim = Client(port, keep_cookie=False)
    status, location, _, given = victim.login(path="/index.html?session=" + planted)
    seen.update(x for x in (planted, given) if x)
    checks.expect(status == 302 and "main.html" in location, f"the victim logs in: {status} {location}")
    checks.expect(given is not None and given != planted, "with a new identifier of its own")
    checks.expect(not attacker.logged_in(link="&session=" + planted), "the planted link reaches no login")
    checks.expect(not attacker.logged_in(cookie=planted), "nor does the planted identifier as a cookie")
    checks.expect(victim.logged_in(cookie=given), "the victim's new identifier is logged in")


def shared_first_requests(checks, port, seen):
    """First requests of one browser within 10 s share a session; a login ends that sharing."""
    first, second, third = Client(port), Client(port), Client(port)
    first.get("/index.html")
    second.get("/index.html")
    seen.update(x for x in (first.cookie, second.cookie) if x)
    checks.expect(first.cookie is not None and first.cookie == second.cookie,
                  "two first requests of one browser share a session")
    status, location, _, renewed = first.login()
    seen.update(x for x in (renewed,) if x)
    checks.expect(status == 302 and "session=" not in location,
                  f"the login's redirect carries no identifier where the cookie came back: {location}")
    checks.expect(renewed is not None and renewed != second.cookie, "the login gives a new identifier")
    checks.expect(first.logged_in(), "the one who logged in is logged in")
    checks.expect(not second.logged_in(), "the one who shared the session is not")
    checks.expect(not third.logged_in(), "a new first request within the 10 s is not")


def eight_at_once(checks, port, seen):
    """Eight first requests at once, one of them the login: none of the others is logged in."""
    import threading
    results = {}
    start = threading.Barrier(8)

    def visit(i):
        client = Client(port, keep_cookie=False, agent=AGENT + " of eight")
        start.wait()
        if i == 0:
            results[i] = client.login()
        else:
            results[i] = client.logged_in()

    threads = [threading.Thread(target=visit, args=(i,)) for i in range(8)]
    for t in threads:
        t.start()
    for t in threads:
        t.join(120)
    seen.update(x for x in (results.get(0) or (0, "", "", None))[3:] if x)
    checks.expect(results.get(0, (0,))[0] == 302, f"the login among them is taken: {results.get(0, (0,))[0]}")
    others = [results.get(i) for i in range(1, 8)]
    checks.expect(others == [False] * 7, f"none of the other seven is logged in: {others}")


def wrong_passwords(checks, port):
    """Guesses in one session lock its address out for a while: refused at once, the right password too."""
    guesser = Client(port, address="127.0.0.2")
    texts = [guesser.login(password=f"guess-{i}")[2] for i in range(6)]
    checks.expect(not any("Too many failed logins" in t for t in texts[:5]), "the first failures are told as such")
    # the sixth failure locks the address out for a second: the right password now is refused as well
    status, _, text, _ = guesser.login()
    checks.expect(status == 200 and "Too many failed logins" in text, "the right password is refused as well")
    started = time.monotonic()
    texts = [guesser.login(password=f"guess-{i}")[2] for i in range(30)]
    took = time.monotonic() - started
    refused = [t for t in texts if "Too many failed logins" in t]
    checks.expect(len(refused) >= 15, f"further guesses are refused at once ({len(refused)} of 30, {took:.1f} s)")
    # the lock-out is seconds (it doubles with each failure checked); refused attempts do not count
    deadline = time.monotonic() + 60
    while True:
        status, location, text, _ = guesser.login()
        wait = re.search(r"Try again in (\d+) second", text)
        if not wait or time.monotonic() > deadline:
            break
        time.sleep(int(wait.group(1)) + 0.2)
    checks.expect(status == 302 and "main.html" in location, f"once it is over the login is taken: {status}")
    checks.expect(Client(port).login()[0] == 302, "another address was never refused")


def posted_role(checks, port, site):
    """A role in the login post is not the session's role; a renewed identifier keeps the login."""
    client = Client(port)
    client.get("/index.html")
    client.login(extra={"Role": "DEVELOPMENT"})
    _, _, text, _ = client.get("/role.html")
    checks.expect(text.strip().upper() == "APPLICATION", "the session has the configured role: " + repr(text[:80]))
    # a page script that renews the identifier keeps the login with the visitor (his new cookie)
    before = client.cookie
    client.get("/renew.html")
    checks.expect(client.cookie != before and client.logged_in(), "a renewed identifier keeps the login")


def test_site(work):
    """The demo site with a page that shows the logged-in session's role and one that renews the identifier."""
    site = work.rstrip("/") + "-site"
    if os.path.isdir(site):
        shutil.rmtree(site)
    shutil.copytree(os.path.join(os.path.dirname(__file__), "..", "..", "apps", "vorwebserver", "demo-site"), site)
    with open(os.path.join(site, "role.html"), "w") as f:
        f.write("<#Role>")
    with open(os.path.join(site, "role.hpas"), "w") as f:
        f.write("procedure Role;\nbegin\n  if Vorlane_LoggedIn then\n    Echo(Session.Role);\nend;\n")
    with open(os.path.join(site, "renew.html"), "w") as f:
        f.write("<#Renew>")
    with open(os.path.join(site, "renew.hpas"), "w") as f:
        f.write("procedure Renew;\nbegin\n  WebSession.RenewID;\nend;\n")
    return site


def run(args):
    site = test_site(args.work)
    # the server's cache folder (saved sessions, blocked addresses) of this run only
    cache = args.work.rstrip("/") + "-cache"
    shutil.rmtree(cache, ignore_errors=True)
    os.environ["XDG_CACHE_HOME"] = cache
    server = DemoServer(args.server, args.tools, args.repo, args.work, site_root=site)
    checks = Checks(args.work)
    seen = set()
    ran_browser = False
    try:
        for part in (fixation, shared_first_requests, eight_at_once):
            try:
                part(checks, server.port, seen)
            except Exception:
                traceback.print_exc()
                checks.failures.append(f"{part.__name__} stopped")
        for part in (lambda: wrong_passwords(checks, server.port), lambda: posted_role(checks, server.port, site)):
            try:
                part()
            except Exception:
                traceback.print_exc()
                checks.failures.append("a part stopped")
        ran_browser = browser_part(checks, server)
        checks.expect(Client(server.port).get("/index.html")[0] == 200, "the server still serves")
    finally:
        server.stop()
    with open(server.log.name, encoding="utf-8", errors="replace") as f:
        log = f.read()
    checks.expect("AddressSanitizer" not in log and "runtime error:" not in log,
                  "the server reports no memory fault (log: " + server.log.name + ")")
    leaked = [s for s in seen if s in log]
    checks.expect(not leaked, f"the server's log holds no session identifier ({len(leaked)} found)")
    if checks.failures:
        print("FAILED:", len(checks.failures), "checks; server log:", server.log.name)
        return 1
    return 0 if ran_browser else SKIP


if __name__ == "__main__":
    main(run, "browser and HTTP test of the sessions and logins of the demo application")
