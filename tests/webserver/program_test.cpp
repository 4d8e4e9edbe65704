// The web server program, started as a process the way `make run` starts it
// (scripts/run-main), and its start-up errors.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <sstream>
#include <thread>

#include "http_client.hpp"

extern char** environ;

namespace vor::test {
namespace {

namespace fs = std::filesystem;

const std::string kServer = std::string(VOR_BUILD_DIR) + "/apps/vorwebserver/vorwebserver";

// A child process with its output in a file.
class Process {
public:
    Process(const std::vector<std::string>& aArguments, const std::vector<std::string>& aEnvironment,
            const std::string& aOutput)
        : fOutput(aOutput) {
        std::vector<std::string> environment;
        for (char** entry = environ; *entry != nullptr; ++entry)
            environment.emplace_back(*entry);
        // the embedded engine keeps its allocations to the end of the process
        environment.push_back("ASAN_OPTIONS=detect_leaks=0");
        environment.insert(environment.end(), aEnvironment.begin(), aEnvironment.end());
        std::vector<char*> argv, envp;
        for (const std::string& a : aArguments)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        for (const std::string& e : environment)
            envp.push_back(const_cast<char*>(e.c_str()));
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, aOutput.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        if (posix_spawn(&fPid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) fPid = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~Process() {
        if (fPid > 0 && !fExited) {
            ::kill(fPid, SIGKILL);
            ::waitpid(fPid, nullptr, 0);
        }
    }
    pid_t Pid() const { return fPid; }
    void Signal(int aSignal) { ::kill(fPid, aSignal); }
    //! The exit code, or -1 when the process did not end within aTimeoutMs.
    int Wait(int aTimeoutMs) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(aTimeoutMs);
        while (std::chrono::steady_clock::now() < deadline) {
            int status = 0;
            if (::waitpid(fPid, &status, WNOHANG) == fPid) {
                fExited = true;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return -1;
    }
    std::string Output() const {
        std::ifstream in(fOutput);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

private:
    std::string fOutput;
    pid_t fPid = -1;
    bool fExited = false;
};

std::optional<HttpResponse> GetWhenUp(uint16_t aPort, const std::string& aTarget, int aTimeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(aTimeoutMs);
    while (std::chrono::steady_clock::now() < deadline) {
        try {
            HttpClient client(aPort);
            if (auto response = client.Get(aTarget)) return response;
        } catch (const std::exception&) {
            // not listening yet
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return std::nullopt;
}

class ProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/vor-webprogram-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        fFolder = pattern;
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(fFolder, ignored);
    }
    //! Runs the program to its end and returns exit code and output.
    std::pair<int, std::string> RunServer(const std::vector<std::string>& aArguments) {
        std::vector<std::string> arguments = {kServer};
        arguments.insert(arguments.end(), aArguments.begin(), aArguments.end());
        Process process(arguments, {}, (fFolder / "out.txt").string());
        const int code = process.Wait(60000);
        return {code, process.Output()};
    }
    std::string WriteIni(const std::string& aText) {
        const std::string path = (fFolder / "project.ini").string();
        std::ofstream(path) << aText;
        return path;
    }
    //! A project database as vornewproject makes it (the same demo as make run
    //! makes), a site with a page and a failing page, and the server's
    //! settings for aPort with the log in server.log; returns the settings file.
    std::string MakeProject(uint16_t aPort, const std::string& aMoreSettings = {}) {
        const std::string database = (fFolder / "project.fdb").string();
        Process make({std::string(VOR_BUILD_DIR) + "/tools/vornewproject/vornewproject", database,
                      std::string(VOR_SOURCE_DIR) + "/apps/vormend/New Project", "WEBUSER"},
                     {"FIREBIRD_LOCK=" + (fFolder / "lock").string()}, (fFolder / "make.txt").string());
        EXPECT_EQ(make.Wait(120000), 0) << make.Output();
        fs::create_directories(fFolder / "site");
        std::ofstream(fFolder / "site/index.html") << "hello";
        std::ofstream(fFolder / "site/fail.html") << "<#X>";
        std::ofstream(fFolder / "site/fail.hpas")
            << "procedure X;\nbegin\n  raise Exception.Create('boom');\nend;\n";
        return WriteIni("[Database]\nActive=P\nP=" + database +
                        "\n[WebServer]\nPort=" + std::to_string(aPort) +
                        "\nSiteRoot=site\nUserName=WEBUSER\nLogFile=server.log\n" + aMoreSettings);
    }
    //! A project of MakeProject (its settings in fConfig) and its server, once
    //! that served its first page (nullptr, with the failure told, when not).
    std::unique_ptr<Process> StartProjectServer(uint16_t aPort, const std::string& aMoreSettings = {}) {
        fConfig = MakeProject(aPort, aMoreSettings);
        if (HasFailure()) return nullptr;
        auto server = std::make_unique<Process>(
            std::vector<std::string>{kServer, "CONFIGFILE", fConfig, "autostart"},
            // the compiled pages and the saved sessions go below the test's folder
            std::vector<std::string>{"FIREBIRD_LOCK=" + (fFolder / "lock").string(),
                                     "XDG_CACHE_HOME=" + (fFolder / "cache").string()},
            (fFolder / "server.txt").string());
        auto page = GetWhenUp(aPort, "/", 60000);
        if (!page || page->Body != "hello") {
            ADD_FAILURE() << "the server did not serve its first page: " << server->Output();
            return nullptr;
        }
        return server;
    }
    //! The server's log file of a project of MakeProject.
    std::string ServerLog() const {
        std::ifstream in(fFolder / "server.log");
        std::stringstream log;
        log << in.rdbuf();
        return log.str();
    }
    fs::path fFolder;
    std::string fConfig;
};

//! A loopback port held by a listening socket of its own while it lives.
class TakenPort {
public:
    TakenPort() : fSocket(::socket(AF_INET, SOCK_STREAM, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(fSocket, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
            ::listen(fSocket, 8) == 0 &&
            ::getsockname(fSocket, reinterpret_cast<sockaddr*>(&address), &length) == 0)
            fPort = ntohs(address.sin_port);
    }
    ~TakenPort() { ::close(fSocket); }
    TakenPort(const TakenPort&) = delete;
    TakenPort& operator=(const TakenPort&) = delete;
    int Port() const { return fPort; }

private:
    int fSocket;
    int fPort = 0;
};

TEST_F(ProgramTest, RunMainServesTheDemoSiteUntilCtrlC) {
    const uint16_t port = FreeLoopbackPort();
    const std::string demo = (fFolder / "demo").string();
    Process run({std::string(VOR_SOURCE_DIR) + "/scripts/run-main"},
                {"VOR_BUILD_DIR=" + std::string(VOR_BUILD_DIR), "VOR_DEMO_DIR=" + demo,
                 "VOR_DEMO_PORT=" + std::to_string(port)},
                (fFolder / "run.txt").string());
    auto page = GetWhenUp(port, "/", 120000);
    ASSERT_TRUE(page) << run.Output();
    EXPECT_EQ(page->Status, 200);
    EXPECT_NE(page->Body.find("<h1>Vorlane web server</h1>"), std::string::npos);
    // the template's tag is filled by its page script
    EXPECT_NE(page->Body.find("This page was made by its page script at "), std::string::npos) << page->Body;
    EXPECT_EQ(page->Body.find("<#Greeting>"), std::string::npos);
    auto hello = GetWhenUp(port, "/hello.html?name=%3Cb%3EAnn", 10000);
    ASSERT_TRUE(hello);
    EXPECT_EQ(hello->Status, 200);
    EXPECT_NE(hello->Body.find("<h1>Hello, &lt;b&gt;Ann!</h1>"), std::string::npos) << hello->Body;
    // a page script reads the project database through the site's pool
    auto types = GetWhenUp(port, "/datatypes.html", 10000);
    ASSERT_TRUE(types);
    EXPECT_EQ(types->Status, 200) << types->Body;
    EXPECT_NE(types->Body.find("<tr><td>"), std::string::npos) << types->Body;
    // as the demo's own user and role, never as the engine's process user
    EXPECT_NE(types->Body.find("Read as user DEMO in role APPLICATION."), std::string::npos) << types->Body;
    EXPECT_NE(run.Output().find("Open http://127.0.0.1:" + std::to_string(port) + "/"), std::string::npos);
    EXPECT_TRUE(fs::exists(demo + "/demo.fdb"));
    // make run-desktop's programs open the demo database while the server has it
    {
        std::ofstream(fFolder / "count.sql") << "SELECT COUNT(*) FROM Orv$User;\n";
        Process other({"/bin/bash", "-c",
                       ". '" + std::string(VOR_SOURCE_DIR) + "/scripts/demo-firebird' && demo_firebird '" +
                           demo + "' && exec '" + std::string(VOR_BUILD_DIR) + "/tools/vorsql/vorsql' -d '" +
                           demo + "/demo.fdb' '" + (fFolder / "count.sql").string() + "'"},
                      {}, (fFolder / "other.txt").string());
        EXPECT_EQ(other.Wait(60000), 0) << other.Output();
    }

    // the program's host answers as the host does
    {
        HttpClient client(port);
        auto css = client.Get("/style.css", "Accept-Encoding: gzip\r\n");
        ASSERT_TRUE(css);
        EXPECT_EQ(css->Status, 200);
        EXPECT_EQ(css->Header("content-encoding"), "gzip");
        const std::string etag = css->Header("etag");
        ASSERT_FALSE(etag.empty());
        struct Case {
            std::string Target, Headers;
            int Status;
        };
        const Case cases[] = {
            {"/style.css", "If-None-Match: " + etag + "\r\n", 304},
            {"/about.txt", "Range: bytes=0-9\r\n", 206},
            {"/about.txt", "Range: bytes=5000-\r\n", 416},
            {"/missing.txt", "", 404},
            {"/%2e%2e/Vorlane.ini", "", 404},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.Target + " " + c.Headers);
            auto response = client.Get(c.Target, c.Headers);
            ASSERT_TRUE(response);
            EXPECT_EQ(response->Status, c.Status);
            EXPECT_EQ(response->Body.find("[Database]"), std::string::npos);
        }
        HttpClient big(port);
        auto refused = big.Get("/", "X-Big: " + std::string(64 * 1024, 'a') + "\r\n");
        ASSERT_TRUE(refused);
        EXPECT_EQ(refused->Status, 431);
    }

    const std::string config = demo + "/Vorlane.ini";
    auto status = RunServer({"status", "CONFIGFILE", config});
    EXPECT_EQ(status.first, 0);
    EXPECT_NE(status.second.find("Server running on http://127.0.0.1:" + std::to_string(port)),
              std::string::npos);

    run.Signal(SIGINT);
    EXPECT_EQ(run.Wait(30000), 0) << run.Output();
    EXPECT_NE(run.Output().find("Stopping on SIGINT"), std::string::npos);
    EXPECT_EQ(RunServer({"status", "CONFIGFILE", config}).first, 3);
    // a 404 is one line of the program's log, not one from the host and one from the page engine
    const std::string output = run.Output();
    const std::string notFound = "File /missing.txt not found for site DEFAULT";
    size_t lines = 0;
    for (size_t at = output.find(notFound); at != std::string::npos; at = output.find(notFound, at + 1))
        ++lines;
    EXPECT_EQ(lines, 1u) << output;
}

TEST_F(ProgramTest, RunMainOnATakenPortSaysSoAndHowToChooseAnother) {
    TakenPort taken;
    ASSERT_GT(taken.Port(), 0);
    const std::string port = std::to_string(taken.Port());
    Process run({std::string(VOR_SOURCE_DIR) + "/scripts/run-main"},
                {"VOR_BUILD_DIR=" + std::string(VOR_BUILD_DIR), "VOR_DEMO_DIR=" + (fFolder / "demo").string(),
                 "VOR_DEMO_PORT=" + port},
                (fFolder / "run.txt").string());
    EXPECT_EQ(run.Wait(60000), 1);
    const std::string output = run.Output();
    EXPECT_NE(output.find("the port " + port + " is taken"), std::string::npos) << output;
    EXPECT_NE(output.find("VOR_DEMO_PORT="), std::string::npos) << output;
    EXPECT_EQ(output.find("Open http://"), std::string::npos) << output; // never an address it does not serve
}

TEST_F(ProgramTest, HelpAndVersionSayWhatTheProgramIsAndAWrongArgumentIsNamed) {
    struct Program {
        std::string Path;
    } programs[] = {
        {"/apps/vorwebserver/vorwebserver"},
        {"/tools/vorpage/vorpage"},
        {"/tools/vorpas/vorpas"},
        {"/tools/vorsql/vorsql"},
        {"/tools/vorview/vorview"},
        {"/tools/vorcache/vorcache"},
        {"/tools/vorlane-cli/vorlane-cli"},
        {"/tools/vorsearch/vorsearch"},
        {"/tools/vorsession/vorsession"},
        {"/tools/vortrafo/vortrafo"},
        {"/tools/vorwf/vorwf"},
        {"/tools/vornewproject/vornewproject"},
        {"/apps/vormend/vormend"},
        {"/apps/teq/teq"},
        {"/tools/vorwebpassword/vorwebpassword"},
        {"/apps/vorlane/vorlane"},
        {"/apps/vorplan/vorplan"},
    };
    for (const Program& p : programs) {
        const std::string path = std::string(VOR_BUILD_DIR) + p.Path;
        if (!fs::exists(path)) continue; // a program this build did not make
        const std::string name = fs::path(path).filename().string();
        SCOPED_TRACE(name);
        {
            Process help({path, "--help"}, {}, (fFolder / "help.txt").string());
            EXPECT_EQ(help.Wait(30000), 0);
            const std::string output = help.Output();
            EXPECT_EQ(output.rfind(name + ": ", 0), 0u) << output; // the first line says what it does
            EXPECT_NE(output.find("usage: "), std::string::npos) << output;
        }
        {
            Process version({path, "--version"}, {}, (fFolder / "version.txt").string());
            EXPECT_EQ(version.Wait(30000), 0);
            EXPECT_EQ(version.Output(), name + " " + VOR_PROJECT_VERSION + "\n");
        }
        Process wrong({path, "--no-such-option"}, {}, (fFolder / "wrong.txt").string());
        EXPECT_EQ(wrong.Wait(30000), 2);
        EXPECT_NE(wrong.Output().find("--no-such-option"), std::string::npos) << wrong.Output();
    }
}

TEST_F(ProgramTest, VorpageTellsWhyAPageFailed) {
    std::ofstream(fFolder / "page.html") << "<p><#X></p>\n";
    std::ofstream(fFolder / "page.hpas") << "procedure X;\nbegin\n  raise Exception.Create('boom');\nend;\n";
    const std::string vorpage = std::string(VOR_BUILD_DIR) + "/tools/vorpage/vorpage";
    for (bool debug : {false, true}) {
        SCOPED_TRACE(debug ? "-debug" : "plain");
        std::vector<std::string> arguments = {vorpage};
        if (debug) arguments.push_back("-debug");
        arguments.push_back((fFolder / "page.html").string());
        Process page(arguments, {}, (fFolder / "page.txt").string());
        EXPECT_EQ(page.Wait(60000), 1);
        const std::string output = page.Output();
        EXPECT_NE(output.find("HTTP/1.1 500"), std::string::npos) << output;
        // the line the webmaster's log got, with the error and where it was raised
        EXPECT_NE(output.find(" - Exception: "), std::string::npos) << output;
        EXPECT_NE(output.find("boom"), std::string::npos) << output;
    }
}

TEST_F(ProgramTest, StopCommandEndsTheServer) {
    const uint16_t port = FreeLoopbackPort();
    const std::unique_ptr<Process> running = StartProjectServer(port);
    ASSERT_TRUE(running);
    Process& server = *running;
    const std::string& config = fConfig;
    auto failed = GetWhenUp(port, "/fail.html", 10000);
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->Status, 500);
    // a second server of the same configuration refuses to start
    auto second = RunServer({"start", "CONFIGFILE", config});
    EXPECT_EQ(second.first, 1);
    auto stop = RunServer({"stop", "CONFIGFILE", config});
    EXPECT_EQ(stop.first, 0) << stop.second;
    EXPECT_EQ(server.Wait(10000), 0) << server.Output();
    // the log went to the file of the settings, each line with its time
    const std::string log = ServerLog();
    EXPECT_NE(log.find(" - Server running on http://127.0.0.1:" + std::to_string(port)), std::string::npos)
        << log;
    EXPECT_NE(log.find(" - Stopping on SIGTERM"), std::string::npos);
    // the visitors' saved sessions are for the server's user alone
    int savedSessionFiles = 0;
    std::error_code noCache;
    for (const auto& entry : fs::recursive_directory_iterator(fFolder / "cache", noCache)) {
        if (entry.path().extension() != ".ses") continue;
        ++savedSessionFiles;
        EXPECT_EQ(entry.status().permissions() & fs::perms::all,
                  fs::perms::owner_read | fs::perms::owner_write)
            << entry.path();
    }
    EXPECT_EQ(savedSessionFiles, 1);
    // the page's error as the web manager logged it, with one time in front
    EXPECT_NE(log.find(" - Exception: "), std::string::npos) << log;
    EXPECT_FALSE(std::regex_search(log, std::regex(R"(\d\d:\d\d:\d\d - \d\d/\d\d/\d{4} )"))) << log;
}

// A stop and continue (Ctrl-Z and fg, a debugger's or strace's attach) leaves
// the server able to stop: it used to log that it stopped on SIGTERM and then
// spin for ever inside the embedded engine's detach.
TEST_F(ProgramTest, AServerThatWasStoppedAndContinuedStillStops) {
    const uint16_t port = FreeLoopbackPort();
    const std::unique_ptr<Process> running = StartProjectServer(port);
    ASSERT_TRUE(running);
    Process& server = *running;
    const std::string& config = fConfig;
    server.Signal(SIGSTOP);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    server.Signal(SIGCONT);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    // it still serves, and stops within the stop command's wait
    auto again = GetWhenUp(port, "/", 10000);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->Body, "hello");
    auto stop = RunServer({"stop", "CONFIGFILE", config});
    EXPECT_EQ(stop.first, 0) << stop.second;
    EXPECT_EQ(server.Wait(10000), 0) << ServerLog();
    const std::string log = ServerLog();
    EXPECT_NE(log.find(" - Stopping on SIGTERM"), std::string::npos) << log;
    EXPECT_NE(log.find(" - Server stopped"), std::string::npos) << log;
}

// A page stuck in a query that never ends holds up no other page, also while
// the maintenance passes (every 100 ms here) expire sessions, cut their page
// hits and save them; the page's time limit cancels the statement, the page
// answers with its time-out error and the pool's one connection serves the
// next page; SIGTERM then stops the server. A request path's line breaks
// reach the server's log escaped, so no request writes a line of its own.
TEST_F(ProgramTest, APageStuckInAQueryHoldsUpNoOtherPageAndEndsAtItsTimeLimit) {
    const uint16_t port = FreeLoopbackPort();
    fs::create_directories(fFolder / "site");
    std::ofstream(fFolder / "site/conn.html") << "<#C>";
    std::ofstream(fFolder / "site/conn.hpas")
        << "procedure C;\nvar ds: TDataSet;\nbegin\n"
           "  ds := OpenDS('SELECT CURRENT_CONNECTION FROM RDB$DATABASE');\n"
           "  Echo('connection ' + ds.Fields[0].AsString);\n  ds.Free;\nend;\n";
    std::ofstream(fFolder / "site/stuck.html") << "<#S>";
    std::ofstream(fFolder / "site/stuck.hpas")
        << "procedure S;\nvar ds: TDataSet;\nbegin\n"
           "  ds := OpenDS('SELECT COUNT(*) FROM RDB$FIELDS A, RDB$FIELDS B, RDB$FIELDS C, RDB$FIELDS D, "
           "RDB$FIELDS E');\n  Echo('counted ' + ds.Fields[0].AsString);\n  ds.Free;\nend;\n";
    std::ofstream(fFolder / "site/plain.html") << "<#P>";
    std::ofstream(fFolder / "site/plain.hpas") << "procedure P;\nbegin\n  Echo('plain');\nend;\n";
    const std::unique_ptr<Process> running =
        StartProjectServer(port, "PoolSize=1\nMaintenanceIntervalMilliseconds=100\n");
    ASSERT_TRUE(running);
    Process& server = *running;

    auto before = GetWhenUp(port, "/conn.html", 10000); // the pool's one connection
    ASSERT_TRUE(before);
    ASSERT_EQ(before->Status, 200) << before->Body;
    ASSERT_EQ(before->Body.rfind("connection ", 0), 0u) << before->Body;
    {
        HttpClient client(port);
        auto forged = client.Get("/x%0d%0a01/01/2020%2000:00:00%20-%20FORGED.html");
        ASSERT_TRUE(forged);
        EXPECT_EQ(forged->Status, 404);
    }

    HttpClient stuck(port);
    const auto started = std::chrono::steady_clock::now();
    // (another agent than the other visitors': parallel first requests of one browser share a session)
    stuck.Send("GET /stuck.html HTTP/1.1\r\nHost: localhost\r\nUser-Agent: stuck\r\n\r\n");
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    // more than 30 maintenance passes: sessions cut (20th) and saved (30th)
    std::string visitor = "User-Agent: visitor\r\n";
    while (std::chrono::steady_clock::now() - started < std::chrono::seconds(6)) {
        for (const char* target : {"/", "/plain.html"}) {
            HttpClient client(port);
            client.Send(std::string("GET ") + target + " HTTP/1.1\r\nHost: localhost\r\n" + visitor + "\r\n");
            auto page =
                client.Read(false, 15000); // (generous: a loaded machine; a page held up waits for ever)
            ASSERT_TRUE(page) << target << " waited for the stuck page";
            EXPECT_EQ(page->Body.rfind(target == std::string("/") ? "hello" : "plain", 0), 0u) << page->Body;
            const std::string cookie = page->Header("set-cookie");
            if (!cookie.empty())
                visitor = "User-Agent: visitor\r\nCookie: " + cookie.substr(0, cookie.find(';')) + "\r\n";
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }

    auto stopped = stuck.Read(false, 45000);
    ASSERT_TRUE(stopped) << "the stuck page never answered";
    const auto took = std::chrono::steady_clock::now() - started;
    EXPECT_EQ(stopped->Status, 500) << stopped->Body;
    EXPECT_EQ(stopped->Body.find("counted"), std::string::npos);
    EXPECT_GE(took, std::chrono::seconds(29));
    // the cancelled statement left the pool's connection usable: the same one serves the next page
    HttpClient client(port);
    auto after = client.Get("/conn.html");
    ASSERT_TRUE(after);
    EXPECT_EQ(after->Status, 200) << after->Body;
    EXPECT_EQ(after->Body, before->Body);

    server.Signal(SIGTERM);
    EXPECT_EQ(server.Wait(20000), 0) << ServerLog();
    const std::string log = ServerLog();
    EXPECT_NE(log.find("Page stuck was stopped after its time limit of 30 seconds."), std::string::npos)
        << log;
    EXPECT_EQ(log.find("\n01/01/2020 00:00:00 - FORGED"), std::string::npos) << log;
    EXPECT_NE(log.find("/x\\x0D\\x0A01/01/2020 00:00:00 - FORGED.html"), std::string::npos) << log;
}

TEST_F(ProgramTest, StartUpErrorsAreReported) {
    struct Case {
        std::string Ini; // "" = no file at all
        std::vector<std::string> Arguments;
        int Code;
        std::string Message;
    } cases[] = {
        {"", {}, 2, "usage: vorwebserver [start|stop|status] [CONFIGFILE <file>] [autostart]"},
        {"", {"start", "bogus"}, 2, "unknown argument bogus"},
        // stop and status only ask: the hint says how to name the file
        {"", {"status"}, 1, "name the project's configuration file with CONFIGFILE <file>"},
        {"", {"stop"}, 1, "no configuration file, so no server of it to stop."},
        {"",
         {"autostart"},
         1,
         "No configfile specified. Please start this program using the Vorlane Project Manager."},
        {"",
         {"start", "CONFIGFILE", "/nonexistent/x.ini"},
         1,
         "Cannot find specified configfile /nonexistent/x.ini."},
        {"[Database]\nOther=x\n", {"start", "-CONFIGFILE", "@"}, 1, "Invalid active database."},
        {"[Database]\nActive=Shop\n", {"/autostart", "CONFIGFILE", "@"}, 1, "Invalid Shop database."},
        // the pool test finds a database that cannot be opened, and the server stops again
        {"[Database]\nActive=P\nP=/nonexistent/none.fdb\n[WebServer]\nPort=0\nSiteRoot=.\nUserName=X\n",
         {"start", "CONFIGFILE", "@"},
         1,
         "The server did not start: "},
        // a Firebird database without the platform's system tables
        {"[Database]\nActive=P\nP=@PLAIN\n[WebServer]\nPort=0\nSiteRoot=.\nUserName=SYSDBA\n",
         {"start", "CONFIGFILE", "@"},
         1,
         "is no Vorlane database: it has no system tables."},
    };
    // a plain Firebird database, as vorsql creates one
    const std::string plain = (fFolder / "plain.fdb").string();
    std::ofstream(fFolder / "create.sql")
        << "CREATE DATABASE '" << plain << "' USER 'SYSDBA' PASSWORD 'masterkey';\n";
    Process create({std::string(VOR_BUILD_DIR) + "/tools/vorsql/vorsql", (fFolder / "create.sql").string()},
                   {}, (fFolder / "create.txt").string());
    ASSERT_EQ(create.Wait(60000), 0) << create.Output();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Message);
        std::vector<std::string> arguments = c.Arguments;
        if (!c.Ini.empty()) {
            std::string text = c.Ini;
            if (const size_t at = text.find("@PLAIN"); at != std::string::npos) text.replace(at, 6, plain);
            const std::string ini = WriteIni(text);
            for (std::string& a : arguments) {
                if (a == "@") a = ini;
            }
        }
        auto [code, output] = RunServer(arguments);
        EXPECT_EQ(code, c.Code);
        EXPECT_NE(output.find(c.Message), std::string::npos) << output;
        // a server that did not start never said that it runs
        EXPECT_EQ(output.find("Server running"), std::string::npos) << output;
    }
}

TEST_F(ProgramTest, BusyPortIsReported) {
    TakenPort taken;
    ASSERT_GT(taken.Port(), 0);
    const int port = taken.Port();
    // a project whose database opens: the port is what stops the start
    const std::string ini = MakeProject(static_cast<uint16_t>(port));
    auto [code, output] = RunServer({"start", "CONFIGFILE", ini});
    EXPECT_EQ(code, 1);
    // the project's server logs to its log file
    const std::string log = output + ServerLog();
    EXPECT_NE(log.find("The port " + std::to_string(port) + " is already in use"), std::string::npos) << log;
}

} // namespace
} // namespace vor::test
