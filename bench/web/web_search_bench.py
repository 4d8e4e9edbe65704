#!/usr/bin/env python3
"""A search with three conditions over a table of 100,000 rows, through HTTP,
against the bare query in the same run.

A real vorwebserver on a demo project made for the run, with 100,000 more
customers ("Bulk 000001" ...). A logged-in visitor opens "Find customers",
presses the frame's search button and posts the conditions name starts with
"Bulk 012", city starts with "Leiden" and status is "A" (the search
definition CUSTOMER); a measurement is the post and the result page it leads
to (12 rows of the rows found). The result screen's Cancel goes back to the
conditions for the next round; it is not measured.

The peer is the search's own statement (as vorsearch prints it) with the same
parameter values on a bare prepared Firebird data set of the same database,
fetching the 13 rows a result page reads (bench_web_search_bare); the same
query fetching every row is printed beside it.
Prints the medians and their ratio; exits non-zero when a step fails."""
import argparse
import os
import re
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "..", "tests", "browser"))
from demo_app_bench import Visitor  # noqa: E402
from demo_server import DEMO_PASSWORD, DemoServer  # noqa: E402

ROUNDS = 15
BULK = 100000
CONDITIONS = {"NAME": ("8", "Bulk 012"), "CITY": ("8", "Leiden"), "STATUS": ("13", "A")}


def fill(build, work):
    script = os.path.join(work, "bulk.sql")
    with open(script, "w") as f:
        f.write(f"""SET TERM ^;
EXECUTE BLOCK AS
  DECLARE i INTEGER = 1;
BEGIN
  WHILE (i <= {BULK}) DO
  BEGIN
    INSERT INTO Customer (ID, Name, City, Status)
      VALUES (1000 + :i, 'Bulk ' || LPAD(:i, 6, '0'),
              DECODE(MOD(:i, 5), 0, 'Amsterdam', 1, 'Utrecht', 2, 'Leiden', 3, 'Delft', 'Gouda'),
              DECODE(MOD(:i, 3), 0, 'A', 1, 'B', 'C'));
    i = i + 1;
  END
END^
SET TERM ;^
COMMIT;
""")
    run_sql(build, work, script)


def run_sql(build, work, script):
    env = dict(os.environ, FIREBIRD_LOCK=os.path.join(work, "lock"))
    started = time.perf_counter()
    subprocess.run([os.path.join(build, "tools", "vorsql", "vorsql"), "-d", os.path.join(work, "demo.fdb"), "-u",
                    "SYSDBA", "--quiet", script], check=True, env=env, stdout=subprocess.DEVNULL)
    return time.perf_counter() - started


def search_statement(build, work):
    """The statement and parameter values the search runs, from vorsearch."""
    env = dict(os.environ, FIREBIRD_LOCK=os.path.join(work, "lock"), VOR_PASSWORD="embedded")
    arguments = [f"{field}={op}:{value}" for field, (op, value) in CONDITIONS.items()]
    output = subprocess.run([os.path.join(build, "tools", "vorsearch", "vorsearch"), os.path.join(work, "Vorlane.ini"),
                             "CUSTOMER", *arguments, "-u", "DEMO", "-r", "APPLICATION"], check=True, env=env,
                            capture_output=True, text=True).stdout
    statement = output.split("statement:\n", 1)[1].split("\nparameter ", 1)[0]
    return output, statement


def bare_query_seconds(build, work, statement, values, rounds, max_rows):
    """The median of the bare statement with the same parameter values (bench_web_search_bare)."""
    path = os.path.join(work, "search-statement.sql")
    with open(path, "w") as f:
        f.write(statement)
    env = dict(os.environ, FIREBIRD_LOCK=os.path.join(work, "lock"))
    output = subprocess.run([os.path.join(build, "bench", "web", "bench_web_search_bare"),
                             os.path.join(work, "demo.fdb"), path, str(rounds), str(max_rows),
                             *[f"{name}={value}" for name, value in values.items()]],
                            check=True, env=env, capture_output=True, text=True).stdout
    return float(output.split()[0]) / 1000


def path_of(location):
    """The path of a redirect's location, absolute or relative."""
    if location.startswith("http"):
        return "/" + location.split("/", 3)[3]
    return "/" + location.lstrip("/")


def form_fields(html):
    token = re.search(r'name="FT" value="([0-9a-f]{32})"', html).group(1)
    action = re.search(r'<form action="\?WI=([0-9a-f]{32})', html).group(1)
    return token, action


def main():
    parser = argparse.ArgumentParser(description="web search over 100,000 rows through HTTP against the bare query")
    parser.add_argument("--build", required=True, help="the build folder (release)")
    parser.add_argument("--work", default=None)
    args = parser.parse_args()
    repo = os.path.abspath(os.path.join(HERE, "..", ".."))
    work = os.path.abspath(args.work or os.path.join(args.build, "bench", "web-search"))
    server = DemoServer(os.path.join(args.build, "apps", "vorwebserver", "vorwebserver"),
                        os.path.join(args.build, "tools"), repo, work)
    try:
        server.stop()  # the rows go in while nothing else holds the database
        fill(args.build, work)
        output, statement = search_statement(args.build, work)
        values = dict(re.findall(r"^parameter (PF\d+) = '(.*)'$", output, re.M))
        found = len(re.findall(r"^key: ", output, re.M))
        server = DemoServer(os.path.join(args.build, "apps", "vorwebserver", "vorwebserver"),
                            os.path.join(args.build, "tools"), repo, work, fresh=False)
        visitor = Visitor(server.port)
        visitor.request("GET", "/index.html")
        status, location, _ = visitor.request("POST", "/index.html", f"UserName=DEMO&Password={DEMO_PASSWORD}")
        if status != 302:
            raise RuntimeError(f"login failed: {status}")
        _, _, menu = visitor.get_following("/main.html?LI=MAIN")
        link = re.search(r'<a href="(form\.html\?WI=[0-9a-f]{32})">Find customers', menu) or \
            re.search(r'href="(form\.html\?WI=[0-9a-f]{32})"[^>]*>\s*Find customers', menu)
        if not link:
            raise RuntimeError("no Find customers in the menu")
        _, form_path, form = visitor.get_following("/" + link.group(1))
        token, form_id = form_fields(form)
        button = re.search(r'<input id="search" class="button" type="image" name="([0-9a-f]{32})"', form).group(1)
        status, location, _ = visitor.request("POST", f"/form.html?WI={form_id}",
                                              f"FT={token}&{button}.x=1&{button}.y=1")
        _, search_path, search_form = visitor.get_following(path_of(location))
        token, search_id = form_fields(search_form)
        search_button = re.search(r'name="([0-9a-f]{32})" value="Search"', search_form).group(1)
        body = "&".join([f"FT={token}", f"{search_button}=Search"] +
                        [f"{f}={v.replace(' ', '+')}&Op_{f}={op}" for f, (op, v) in CONDITIONS.items()])
        times = []
        for _ in range(ROUNDS):
            started = time.perf_counter()
            status, location, _ = visitor.request("POST", f"/form.html?WI={search_id}", body)
            if status != 302:
                raise RuntimeError(f"the search answered {status}")
            status, _, result = visitor.get_following(path_of(location))
            times.append(time.perf_counter() - started)
            if status != 200 or result.count("<tr onclick") != 12:
                raise RuntimeError("the result page is not a grid of 12 rows")
            token, result_id = form_fields(result)
            cancel = re.search(r'name="([0-9a-f]{32})" value="Cancel"', result).group(1)
            visitor.request("POST", f"/form.html?WI={result_id}", f"FT={token}&{cancel}=Cancel")
        web = statistics.median(times)
        server.stop()
        bare = bare_query_seconds(args.build, work, statement, values, ROUNDS * 4, 13)
        bare_all = bare_query_seconds(args.build, work, statement, values, ROUNDS * 4, 0)
        print(f"rows in the table: {BULK + 300}; rows found: {found}")
        print(f"web search through HTTP (post and result page), median of {ROUNDS}: {web * 1000:.1f} ms")
        print(f"bare query (prepared data set, same statement and values, the page's 13 rows), median of "
              f"{ROUNDS * 4}: {bare * 1000:.1f} ms")
        print(f"bare query fetching all {found} rows: {bare_all * 1000:.1f} ms")
        print(f"ratio: {web / bare:.2f}x (goal 1.2x)")
        return 0
    finally:
        server.stop()


if __name__ == "__main__":
    sys.exit(main())
