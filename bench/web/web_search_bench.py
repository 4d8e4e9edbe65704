#!/usr/bin/env python3
"""A search with three conditions over a table of 100,000 rows, through HTTP,
against the bare query in the same run, round by round.

A real vorwebserver on a demo project made for the run, with 100,000 more
customers ("Bulk 000001" ...). A logged-in visitor (one kept-alive
connection, as a browser keeps it) opens "Find customers", presses the
frame's search button and posts the conditions name starts with "Bulk 012",
city starts with "Leiden" and status is "A" (the search definition
CUSTOMER); a measurement is the post and the result page it leads to (12
rows of the rows found). The result screen's Cancel goes back to the
conditions for the next round; it is not measured.

The peer is the search's own statement (as vorsearch prints it) with the same
parameter values on a bare prepared Firebird data set of the same database,
fetching the 13 rows a result page reads (bench_web_search_bare -i). Both
processes hold the database at once (the embedded engine of the run is
configured for SuperClassic, in which processes share a database through
their lock files), and every web round is followed or preceded (in turn) by
one bare round, so that both meet the same load of a shared machine and the
same rhythm. The figures: medians, bests, and the median of the rounds'
own ratios (web round / the bare round beside it); the bare query back to
back and fetching every row are printed beside them.
Exits non-zero when a step fails."""
import argparse
import http.client
import os
import re
import shutil
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "..", "tests", "browser"))
from demo_app_bench import Visitor  # noqa: E402
from demo_server import DEMO_PASSWORD, DemoServer  # noqa: E402

ROUNDS = 40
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


def statement_file(work, statement):
    path = os.path.join(work, "search-statement.sql")
    with open(path, "w") as f:
        f.write(statement)
    return path


def bare_query_seconds(build, work, statement, values, rounds, max_rows):
    """The median and best of the bare statement back to back (bench_web_search_bare)."""
    output = subprocess.run([os.path.join(build, "bench", "web", "bench_web_search_bare"),
                             os.path.join(work, "demo.fdb"), statement_file(work, statement), str(rounds),
                             str(max_rows), *[f"{name}={value}" for name, value in values.items()]],
                            check=True, env=dict(os.environ, FIREBIRD_LOCK=os.path.join(work, "lock")),
                            capture_output=True, text=True).stdout
    words = output.split()
    return float(words[0]) / 1000, float(words[-2]) / 1000


class BarePeer:
    """bench_web_search_bare -i: one bare round for each line it is sent."""

    def __init__(self, build, work, statement, values):
        self.process = subprocess.Popen(
            [os.path.join(build, "bench", "web", "bench_web_search_bare"), "-i", os.path.join(work, "demo.fdb"),
             statement_file(work, statement), "1", "13", *[f"{name}={value}" for name, value in values.items()]],
            env=dict(os.environ, FIREBIRD_LOCK=os.path.join(work, "lock")), stdin=subprocess.PIPE,
            stdout=subprocess.PIPE, text=True, bufsize=1)
        if self.process.stdout.readline().strip() != "ready":
            raise RuntimeError("the bare peer did not start")

    def round(self):
        self.process.stdin.write("go\n")
        self.process.stdin.flush()
        line = self.process.stdout.readline().split()
        if len(line) < 3 or line[2] != "13":
            raise RuntimeError(f"the bare peer answered {line}")
        return float(line[0]) / 1000

    def stop(self):
        if self.process.poll() is None:
            self.process.stdin.close()
            self.process.wait(30)


def private_engine_root(work):
    """An engine configuration of the run's own: the system's, in SuperClassic mode."""
    system = "/usr/lib/x86_64-linux-gnu/firebird/3.0"
    root = os.path.join(work + "-engine")
    if os.path.isdir(root):
        shutil.rmtree(root)
    os.makedirs(root)
    for entry in ("plugins", "intl", "UDF", "firebird.msg", "plugins.conf", "lib"):
        if os.path.exists(os.path.join(system, entry)):
            os.symlink(os.path.join(system, entry), os.path.join(root, entry))
    with open(os.path.join(system, "firebird.conf")) as f:
        conf = f.read()
    with open(os.path.join(root, "firebird.conf"), "w") as f:
        f.write(conf + "\nServerMode = SuperClassic\nDefaultDbCachePages = 2048\n")
    open(os.path.join(root, "databases.conf"), "w").close()
    return root


def path_of(location):
    """The path of a redirect's location, absolute or relative."""
    if location.startswith("http"):
        return "/" + location.split("/", 3)[3]
    return "/" + location.lstrip("/")


def form_fields(html):
    token = re.search(r'name="FT" value="([0-9a-f]{32})"', html).group(1)
    action = re.search(r'<form action="\?WI=([0-9a-f]{32})', html).group(1)
    return token, action


class KeptVisitor(Visitor):
    """A visitor on one kept-alive connection, as a browser keeps its connection to the server."""

    def __init__(self, port):
        super().__init__(port)
        self.connection = None

    def request(self, method, path, body=None):
        for attempt in range(2):
            if self.connection is None:
                self.connection = http.client.HTTPConnection("127.0.0.1", self.port, timeout=30)
            headers = {"Cookie": self.cookie} if self.cookie else {}
            if body is not None:
                headers["Content-Type"] = "application/x-www-form-urlencoded"
            try:
                self.connection.request(method, path, body=body, headers=headers)
                response = self.connection.getresponse()
                text = response.read().decode("utf-8", "replace")
            except (http.client.HTTPException, ConnectionError):
                # the server ended the kept connection (its time-out): once more on a new one
                self.connection.close()
                self.connection = None
                if attempt:
                    raise
                continue
            for name, value in response.getheaders():
                if name.lower() == "set-cookie":
                    self.cookie = value.split(";")[0]
            if response.will_close:
                self.connection.close()
                self.connection = None
            return response.status, response.getheader("Location") or "", text

    def close(self):
        if self.connection is not None:
            self.connection.close()
            self.connection = None


def load_average():
    with open("/proc/loadavg") as f:
        return " ".join(f.read().split()[:3])


def open_search(server):
    """A logged-in visitor on the condition form; a function that runs one round and gives its seconds."""
    visitor = KeptVisitor(server.port)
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

    def round_():
        started = time.perf_counter()
        status, location, _ = visitor.request("POST", f"/form.html?WI={search_id}", body)
        if status != 302:
            raise RuntimeError(f"the search answered {status}")
        status, _, result = visitor.get_following(path_of(location))
        took = time.perf_counter() - started
        if status != 200 or result.count("<tr onclick") != 12:
            raise RuntimeError("the result page is not a grid of 12 rows")
        token, result_id = form_fields(result)
        cancel = re.search(r'name="([0-9a-f]{32})" value="Cancel"', result).group(1)
        visitor.request("POST", f"/form.html?WI={result_id}", f"FT={token}&{cancel}=Cancel")
        return took

    return visitor, round_


def main():
    parser = argparse.ArgumentParser(description="web search over 100,000 rows through HTTP against the bare query")
    parser.add_argument("--build", required=True, help="the build folder (release)")
    parser.add_argument("--work", default=None)
    parser.add_argument("--rounds", type=int, default=ROUNDS, help="web rounds, each beside a bare round")
    args = parser.parse_args()
    repo = os.path.abspath(os.path.join(HERE, "..", ".."))
    work = os.path.abspath(args.work or os.path.join(args.build, "bench", "web-search"))
    os.environ["FIREBIRD"] = private_engine_root(work)
    program = os.path.join(args.build, "apps", "vorwebserver", "vorwebserver")
    tools = os.path.join(args.build, "tools")
    server = DemoServer(program, tools, repo, work)
    peer = None
    try:
        server.stop()  # the rows go in while nothing else holds the database
        fill(args.build, work)
        output, statement = search_statement(args.build, work)
        values = dict(re.findall(r"^parameter (PF\d+) = '(.*)'$", output, re.M))
        found = len(re.findall(r"^key: ", output, re.M))
        server = DemoServer(program, tools, repo, work, fresh=False)
        visitor, web_round = open_search(server)
        peer = BarePeer(args.build, work, statement, values)
        for _ in range(3):  # both warm
            web_round()
            peer.round()
        load_before = load_average()
        web, bare = [], []
        for round_ in range(max(1, args.rounds)):
            if round_ % 2 == 0:
                web.append(web_round())
                bare.append(peer.round())
            else:
                bare.append(peer.round())
                web.append(web_round())
        load_after = load_average()
        peer.stop()
        visitor.close()
        server.stop()
        loop, loop_best = bare_query_seconds(args.build, work, statement, values, args.rounds, 13)
        every, _ = bare_query_seconds(args.build, work, statement, values, 10, 0)
        ms = lambda seconds: f"{seconds * 1000:.1f} ms"  # noqa: E731
        print(f"rows in the table: {BULK + 300}; rows found: {found}; load average {load_before} before, "
              f"{load_after} after")
        print(f"web search through HTTP (post and result page), {len(web)} rounds: median {ms(statistics.median(web))}, "
              f"best {ms(min(web))}")
        print(f"bare query (prepared data set, same statement and values, the page's 13 rows), a round beside "
              f"each: median {ms(statistics.median(bare))}, best {ms(min(bare))}")
        print(f"ratio of the medians {statistics.median(web) / statistics.median(bare):.2f}x, of the bests "
              f"{min(web) / min(bare):.2f}x, median of the rounds' ratios "
              f"{statistics.median(w / b for w, b in zip(web, bare)):.2f}x (goal 1.2x)")
        print(f"bare query back to back, {args.rounds} rounds: median {ms(loop)}, best {ms(loop_best)}; "
              f"fetching all {found} rows: {ms(every)}")
        return 0
    finally:
        if peer:
            peer.stop()
        server.stop()


if __name__ == "__main__":
    sys.exit(main())
