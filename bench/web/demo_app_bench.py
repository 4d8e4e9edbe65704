#!/usr/bin/env python3
"""Requests a second over HTTP for logged-in visitors of the demo
application: a real vorwebserver (8 page threads) on a demo project made for
the run, 64 sessions each logged in with the customers form open, and wrk
with one connection per session (64 connections) for two requests:

  form       the form page with its 20-row grid (the data read again)
  page step  the grid's next-page button, which moves the grid and shows the page

As its peer in the same run, the static login page's style sheet from the
same server. The time each page run held (and waited for) its visitor's web
session lock is read from the server's log line at its end. Exits non-zero
when the server does not start, a login fails, wrk fails or an answer is not
200."""
import argparse
import http.client
import os
import re
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "browser"))
from demo_server import DEMO_PASSWORD, DemoServer  # noqa: E402

SESSIONS = 64
DURATION = "8s"


class Visitor:
    """One browser: its session cookie, logged in, with the customers form open."""

    def __init__(self, port, headers=None, password=DEMO_PASSWORD):
        self.port = port
        self.cookie = ""
        self.password = password
        # headers of every request (a proxy in front may take the client's address from one)
        self.headers = dict(headers or {})

    def request(self, method, path, body=None):
        connection = http.client.HTTPConnection("127.0.0.1", self.port, timeout=30)
        headers = dict(self.headers)
        if self.cookie:
            headers["Cookie"] = self.cookie
        if body is not None:
            headers["Content-Type"] = "application/x-www-form-urlencoded"
        connection.request(method, path, body=body, headers=headers)
        response = connection.getresponse()
        text = response.read().decode("utf-8", "replace")
        for name, value in response.getheaders():
            if name.lower() == "set-cookie":
                self.cookie = value.split(";")[0]
        location = response.getheader("Location") or ""
        connection.close()
        return response.status, location, text

    def get_following(self, path):
        for _ in range(5):
            status, location, text = self.request("GET", path)
            if status not in (301, 302, 303):
                return status, path, text
            path = "/" + location.split("/", 3)[3] if location.startswith("http") else "/" + location.lstrip("/")
        raise RuntimeError("too many redirects")

    def open_form(self):
        self.request("GET", "/index.html")  # the session and its cookie
        status, location, _ = self.request("POST", "/index.html", f"UserName=DEMO&Password={self.password}")
        if status != 302 or "main.html" not in location:
            raise RuntimeError(f"login failed: {status} {location}")
        _, _, menu = self.get_following("/main.html?LI=MAIN")
        action = re.search(r'href="(form\.html\?WI=[0-9a-f]{32})"', menu)
        if not action:
            raise RuntimeError("no form in the menu")
        status, self.form_path, form = self.get_following("/" + action.group(1))
        step = re.search(r'<div class="scrolldown"><a href="\?WI=([0-9a-f]{32})"', form)
        first = re.search(r'<div class="scrollfirst">', form)
        if status != 200 or not step or not first or form.count("<tr onclick") < 20:
            raise RuntimeError("the form page is not the 20-row grid")
        self.step_path = "/form.html?WI=" + step.group(1)


def run_wrk(url, visitors, kind, work):
    """wrk with one thread and connection per visitor, each with its own session."""
    lua = os.path.join(work, f"wrk-{kind}.lua")
    with open(lua, "w") as f:
        f.write("local visitors = {\n")
        for v in visitors:
            path = {"form": v.form_path, "step": v.step_path, "static": "/style.css"}[kind]
            extra = "".join(f', ["{name}"] = "{value}"' for name, value in v.headers.items())
            f.write(f'  {{path = "{path}", headers = {{["Cookie"] = "{v.cookie}"{extra}}}}},\n')
        f.write("}\n")
        f.write("""local counter = 0
local threads = {}
function setup(thread)
  counter = counter + 1
  thread:set("id", counter)
  table.insert(threads, thread)
end
function init(args)
  me = visitors[id]
  statuses = {}
end
function request()
  return wrk.format("GET", me.path, me.headers)
end
function response(status, headers, body)
  if status ~= 200 then bad = (bad or 0) + 1 end
end
function done(summary, latency, requests)
  local bad = 0
  for _, t in ipairs(threads) do bad = bad + (t:get("bad") or 0) end
  io.write(string.format("BAD %d\\n", bad))
end
""")
    out = subprocess.run(["wrk", f"-t{len(visitors)}", f"-c{len(visitors)}", f"-d{DURATION}", "--latency",
                          "-s", lua, url], capture_output=True, text=True, timeout=120)
    if out.returncode != 0:
        raise RuntimeError("wrk failed: " + out.stderr)
    rate = re.search(r"Requests/sec:\s+([\d.]+)", out.stdout)
    bad = re.search(r"BAD (\d+)", out.stdout)
    latency = re.search(r"Latency\s+([\d.]+\w+)", out.stdout)
    if not rate or not bad or int(bad.group(1)) > 0 or "Non-2xx" in out.stdout:
        raise RuntimeError("wrk saw errors:\n" + out.stdout)
    return float(rate.group(1)), latency.group(1) if latency else "?"


def lock_line(log):
    with open(log) as f:
        lines = [line for line in f if "in the session lock" in line]
    return lines[-1].strip() if lines else "(no lock statistics)"


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    repo = os.path.abspath(os.path.join(here, "..", ".."))
    parser = argparse.ArgumentParser(description="demo application requests a second")
    parser.add_argument("--build", default=os.path.join(repo, "build", "release"))
    args = parser.parse_args()
    work = tempfile.mkdtemp(prefix="bench-demo-app-")
    results = {}
    for kind in ("static", "form", "step"):
        # a fresh server per measurement, so that each lock figure is its own
        server = DemoServer(os.path.join(args.build, "apps", "vorwebserver", "vorwebserver"),
                            os.path.join(args.build, "tools"), repo, os.path.join(work, kind), page_threads=8)
        try:
            visitors = [Visitor(server.port) for _ in range(SESSIONS)]
            for v in visitors:
                v.open_form()
            rate, latency = run_wrk(server.url, visitors, kind, work)
        finally:
            server.stop()
        results[kind] = (rate, latency, lock_line(server.log.name))
    names = {"static": "static style sheet (peer)", "form": "form with its 20-row grid",
             "step": "grid page step"}
    for kind, (rate, latency, lock) in results.items():
        print(f"{names[kind]:28s} {rate:10.0f} requests/s  mean latency {latency:>8s}  {lock}")
    return 0


if __name__ == "__main__":
    try:
        sys.exit(main())
    except Exception as e:
        print("bench_demo_app:", e, file=sys.stderr)
        sys.exit(1)
