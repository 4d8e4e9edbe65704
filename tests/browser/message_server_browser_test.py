#!/usr/bin/env python3
"""Two vorwebserver processes on one demo database with a message server, in
headless Chromium: a customer added through one server shows in the order
wizard's cached customer list of a session on the other at its next page;
after the message server dropped both connections they connect again by
themselves and the other way round works too. The message server is a small
stand-in here that passes every cached-query notice (command 10000300) on to
the other clients. Exit code 77 when Chromium cannot start."""
import os
import socket
import struct
import sys
import threading
import time
import traceback

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from demo_browser_test import SKIP, Checks, by, close_browsers, login, make_browser, navigate  # noqa: E402
from demo_server import DEMO_PASSWORD, DemoServer  # noqa: E402
from data_pages_browser_test import cancel_wizard, close_form, errors_text, menu, wizard_customers  # noqa: E402

CACHED_QUERY_CHANGED = 10000300
MAGIC_V3 = 5234242


class Relay:
    """A message server that takes version-3 packages and sends each
    cached-query notice to every other client."""

    def __init__(self):
        self.listener = socket.socket()
        self.listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.listener.bind(("127.0.0.1", 0))
        self.listener.listen()
        self.port = self.listener.getsockname()[1]
        self.lock = threading.Lock()
        self.clients = []
        self.accepted = 0
        self.notices = []
        threading.Thread(target=self.accept, daemon=True).start()

    def accept(self):
        while True:
            try:
                client, _ = self.listener.accept()
            except OSError:
                return
            with self.lock:
                self.clients.append(client)
                self.accepted += 1
            threading.Thread(target=self.read, args=(client,), daemon=True).start()

    def read(self, client):
        buffer = b""
        while True:
            try:
                data = client.recv(65536)
            except OSError:
                data = b""
            if not data:
                return
            buffer += data
            while len(buffer) >= 8:
                length = struct.unpack_from("<i", buffer, 4)[0]
                if len(buffer) < 8 + length:
                    break
                payload, buffer = buffer[8:8 + length], buffer[8 + length:]
                command = struct.unpack_from("<i", payload, 1)[0]
                if command == CACHED_QUERY_CHANGED:
                    self.relay(client, payload[5:])

    def relay(self, sender, data):
        count = struct.unpack_from("<i", data, 0)[0]
        with self.lock:
            self.notices.append(data[4:4 + count].decode(errors="replace"))
            others = [c for c in self.clients if c is not sender]
        body = struct.pack("<bii", 0, 7, CACHED_QUERY_CHANGED) + b"\0" + data
        for other in others:
            try:
                other.sendall(struct.pack("<ii", MAGIC_V3, len(body)) + body)
            except OSError:
                pass

    def connected(self):
        with self.lock:
            return len(self.clients)

    def drop_clients(self):
        with self.lock:
            clients, self.clients = self.clients, []
        for c in clients:
            try:
                c.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass
            c.close()

    def wait(self, condition, seconds=30):
        deadline = time.time() + seconds
        while time.time() < deadline:
            if condition():
                return True
            time.sleep(0.1)
        return False

    def close(self):
        self.listener.close()
        self.drop_clients()


def add_customer(browser, url, name):
    """Adds a customer through the Customers form and closes it (the commit)."""
    menu(browser, url, "Customers")
    navigate(browser, browser.find_element(by("CSS_SELECTOR"), "input#add"))
    browser.find_element(by("CSS_SELECTOR"), "td.editcell input[name=NAME]").send_keys(name)
    navigate(browser, browser.find_element(by("CSS_SELECTOR"), "input#post"))
    posted = not errors_text(browser)
    close_form(browser)
    return posted


def customers_of(browser, url):
    menu(browser, url, "Order wizard")
    names = wizard_customers(browser)
    cancel_wizard(browser)
    return names


def run(args):
    relay = Relay()
    ce = f"[CE]\nServer=127.0.0.1\nPort={relay.port}\n"
    first = second = browser = other = None
    checks = Checks(args.work)
    try:
        first = DemoServer(args.server, args.tools, args.repo, args.work, shared=True, ini_extra=ce)
        second = DemoServer(args.server, args.tools, args.repo, args.work, project=False, name="Second",
                            shared=True, ini_extra=ce)
        checks.expect(relay.wait(lambda: relay.connected() == 2), "both servers connect to the message server")
        browser = make_browser()
        if browser is None:
            return SKIP
        other = make_browser()
        login(browser, first.url, DEMO_PASSWORD)
        login(other, second.url, DEMO_PASSWORD)
        for (adder, adder_url), (viewer, viewer_url), name in (
                ((browser, first.url), (other, second.url), "Told through the message server"),
                ((other, second.url), (browser, first.url), "Told after reconnecting")):
            # the viewer's session has the list in its cache before the change
            checks.expect(name not in customers_of(viewer, viewer_url), f"{name!r}: not in the list before")
            told = len(relay.notices)
            checks.expect(add_customer(adder, adder_url, name), f"{name!r} is posted", adder)
            checks.expect(relay.wait(lambda: len(relay.notices) > told),
                          f"{name!r}: the server tells the message server: {relay.notices!r}")
            # the notice's way on to the other server takes a moment on a loaded machine
            names = customers_of(viewer, viewer_url)
            deadline = time.time() + 15
            while name not in names and time.time() < deadline:
                time.sleep(0.5)
                names = customers_of(viewer, viewer_url)
            checks.expect(name in names, f"{name!r} shows in the other server's list: {names[-3:]!r}", viewer)
            if name == "Told through the message server":
                # the servers lose their connections and connect again by themselves
                accepted = relay.accepted
                relay.drop_clients()
                checks.expect(relay.wait(lambda: relay.accepted >= accepted + 2 and relay.connected() == 2),
                              "both servers connect again")
    except Exception:
        traceback.print_exc()
        checks.failures.append("the test stopped")
    finally:
        close_browsers(checks, browser, other)
        for server in (first, second):
            if server:
                server.stop()
        relay.close()
    for server in (first, second):
        if server:
            reports = server.sanitizer_reports()
            checks.expect(not reports, f"{server.log.name} has no sanitizer report: {reports[:3]!r}")
    if checks.failures:
        print("FAILED:", len(checks.failures), "checks; server logs in", args.work)
        return 1
    return 0


if __name__ == "__main__":
    from demo_browser_test import main
    main(run, "browser test of cached lookups across web server processes")
