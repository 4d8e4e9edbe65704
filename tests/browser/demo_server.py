"""A real vorwebserver on a demo project of its own, for the browser tests
and the benchmark: the project is made by scripts/demo-project (database,
demo application, the web login of DEMO with the password given), the
server listens on a free loopback port and is stopped at the end."""
import os
import shutil
import signal
import socket
import subprocess
import time

DEMO_PASSWORD = "Br0wser-test"


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class DemoServer:
    def __init__(self, server, tools, repo, work, page_threads=4, fresh=True, site_root=None, extra_sql=None,
                 lock=None, project=True, name="Vorlane", shared=False, ini_extra=""):
        work, repo, tools = os.path.abspath(work), os.path.abspath(repo), os.path.abspath(tools)
        self.server, self.repo, self.work = os.path.abspath(server), repo, work
        if project and fresh and os.path.isdir(work):
            shutil.rmtree(work)
        os.makedirs(work, exist_ok=True)
        env = dict(os.environ, VOR_DEMO_PASSWORD=DEMO_PASSWORD, FIREBIRD_LOCK=lock or os.path.join(work, "lock"))
        env.setdefault("ASAN_OPTIONS", "detect_leaks=0")
        self.env = env
        build = os.path.dirname(tools.rstrip("/"))
        if project:
            subprocess.run([os.path.join(repo, "scripts", "demo-project"), build, work], env=env, check=True,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        if shared:
            # the demo's engine settings (scripts/demo-firebird): several programs open the database
            env["FIREBIRD"] = os.path.join(work, "firebird-root")
        self.tools = tools
        if extra_sql:
            # what a test adds to its own demo database before the server starts
            self.sql(extra_sql)
        self.port = free_port()
        self.ini = os.path.join(work, name + ".ini")
        own = "server" if name == "Vorlane" else name
        pid = "vorwebserver" if name == "Vorlane" else name
        with open(self.ini, "w") as f:
            f.write(f"""[Common]
ApplicationIdentifier=Demo

[Database]
Active=Demo
Demo={work}/demo.fdb

[WebServer]
Port={self.port}
SiteRoot={site_root or repo + "/apps/vorwebserver/demo-site"}
UserName=DEMO
Role=APPLICATION
PidFile={work}/{pid}.pid
LoginPasswordFile={work}/login-passwords
PageThreads={page_threads}
{ini_extra}""")
        self.url = f"http://127.0.0.1:{self.port}"
        self.log = open(os.path.join(work, own + ".log"), "w")
        self.process = subprocess.Popen([self.server, "start", "CONFIGFILE", self.ini], env=env, stdout=self.log,
                                        stderr=subprocess.STDOUT, start_new_session=True)
        deadline = time.time() + 60
        while time.time() < deadline:
            if self.process.poll() is not None:
                raise RuntimeError("vorwebserver ended at start; see " + self.log.name)
            try:
                with socket.create_connection(("127.0.0.1", self.port), timeout=1):
                    return
            except OSError:
                time.sleep(0.2)
        raise RuntimeError("vorwebserver did not listen in time")

    def sql(self, script_text):
        """Runs an SQL script on the demo database (as its owner) while no server holds it; its output."""
        path = os.path.join(self.work, "script.sql")
        with open(path, "w") as f:
            f.write(script_text)
        result = subprocess.run([os.path.join(self.tools, "vorsql", "vorsql"), "-d", os.path.join(self.work, "demo.fdb"),
                                 "-u", "SYSDBA", path], env=self.env, capture_output=True, text=True)
        if result.returncode != 0:
            raise RuntimeError("vorsql failed: " + result.stdout[-500:] + result.stderr[-500:])
        return result.stdout

    def sanitizer_reports(self):
        """The sanitizers' reports in the server's log (empty for a release build or a clean run)."""
        with open(self.log.name, errors="replace") as f:
            return [line.strip() for line in f if "runtime error:" in line or "ERROR: AddressSanitizer" in line
                    or "ERROR: LeakSanitizer" in line]

    def stop(self):
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
            try:
                self.process.wait(30)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        self.log.close()
