// Static files side by side with nginx, at the same count of threads: this
// server with 4 I/O threads against nginx with 4 workers, serving the same
// folder in the same run, both on loopback ports, wrk as the client over 64
// and 256 keep-alive connections. Three cases: a 1 KiB file, a 1 MiB file
// and a missing file (404). For each the requests a second and the CPU time
// a request costs the server (this process's, or the sum of nginx's
// workers), and how much of it is the server's own code (the rest is the
// kernel's: the sockets, mostly the same for both). Then a page script that reads 20 rows. Exits non-zero
// when a server does not start, wrk fails or an answer is not the expected one.
// With VOR_BENCH_WEB_SERVE=<seconds> both servers only serve the folder for that long (their ports
// printed), for a profiler or a client of one's own.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

#include "bench_smoke.hpp"
#include "db/db_pools.hpp"
#include "firebird/fb_database.hpp"
#include "firebird/services/dataset_ibx.hpp"
#include "fixtures/platform_database.hpp"
#include "web/web_manager.hpp"
#include "web/web_script_engine.hpp"
#include "web/web_site.hpp"
#include "webserver/page_document_handler.hpp"
#include "webserver/web_server.hpp"

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr int kConnections = 64;
constexpr int kWrkThreads = 4;
// the I/O threads of this server and the workers of nginx
constexpr int kServerThreads = 4;
constexpr const char* kDuration = "3s";
// rounds of both servers one after the other; the best round of each counts,
// so that a burst of other load on the machine hits both alike
constexpr int kRounds = 3;

fs::path gFolder;
uint16_t gOwnPort = 0;
uint16_t gNginxPort = 0;
pid_t gNginxPid = -1;
bool gFailed = false;

uint16_t FreePort() {
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(s, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(s);
    return ntohs(address.sin_port);
}

bool Listening(uint16_t aPort) {
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(aPort);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool ok = ::connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(s);
    return ok;
}

pid_t Spawn(const std::vector<std::string>& aArguments, const std::string& aOutput) {
    std::vector<char*> argv;
    for (const std::string& a : aArguments)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, aOutput.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = -1;
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

std::string ReadAll(const fs::path& aFile) {
    std::ifstream in(aFile);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

struct TWrkResult {
    double Rate = -1;    //!< requests a second; -1 = failed
    double Requests = 0; //!< answered in the run
};

// CPU seconds a server has used, in its own code and in the kernel.
struct TCpu {
    double User = 0;
    double System = 0;
    TCpu operator-(const TCpu& aOther) const { return {User - aOther.User, System - aOther.System}; }
};

// This process's.
TCpu OwnCpuSeconds() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return {static_cast<double>(usage.ru_utime.tv_sec) + static_cast<double>(usage.ru_utime.tv_usec) / 1e6,
            static_cast<double>(usage.ru_stime.tv_sec) + static_cast<double>(usage.ru_stime.tv_usec) / 1e6};
}

// nginx's master and workers (the processes whose parent is the master).
TCpu NginxCpuSeconds() {
    double userTicks = 0, systemTicks = 0;
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        const std::string stat = [&] {
            std::ifstream in(entry.path() / "stat");
            std::stringstream text;
            text << in.rdbuf();
            return text.str();
        }();
        const size_t close = stat.rfind(')');
        if (close == std::string::npos) continue;
        std::istringstream fields(stat.substr(close + 2));
        std::string state;
        long ppid = 0;
        fields >> state >> ppid;
        if (std::stol(name) != gNginxPid && ppid != gNginxPid) continue;
        std::string skip;
        for (int k = 0; k < 9; ++k)
            fields >> skip; // pgrp … cmajflt
        double utime = 0, stime = 0;
        fields >> utime >> stime;
        userTicks += utime;
        systemTicks += stime;
    }
    const double tick = static_cast<double>(::sysconf(_SC_CLK_TCK));
    return {userTicks / tick, systemTicks / tick};
}

// Runs wrk against a port; the requests a second, or -1 on failure.
// aMissing: every answer is to be a 404 (wrk counts them as non-2xx).
// aScript: a wrk script to run with (empty: none).
TWrkResult RunWrk(uint16_t aPort, const std::string& aName, const std::string& aTarget, int aConnections,
                  bool aMissing, const std::string& aScript = "") {
    const fs::path output = gFolder / ("wrk-" + aName + ".txt");
    // a script keeps its state per wrk thread: with one, every connection is a thread of its own
    const int threads = aScript.empty() ? kWrkThreads : aConnections;
    std::vector<std::string> arguments{"wrk", "-t" + std::to_string(threads),
                                       "-c" + std::to_string(aConnections), "-d" + std::string(kDuration)};
    if (!aScript.empty()) arguments.insert(arguments.end(), {"-s", aScript});
    arguments.push_back("http://127.0.0.1:" + std::to_string(aPort) + aTarget);
    const pid_t pid = Spawn(arguments, output.string());
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "wrk failed against %s:\n%s\n", aName.c_str(), ReadAll(output).c_str());
        return {};
    }
    const std::string text = ReadAll(output);
    std::smatch match;
    TWrkResult result;
    if (!std::regex_search(text, match, std::regex(R"(([0-9]+) requests in)"))) {
        std::fprintf(stderr, "no request count in wrk's output against %s:\n%s\n", aName.c_str(),
                     text.c_str());
        return {};
    }
    result.Requests = std::stod(match[1]);
    std::smatch non2xx;
    const bool anyNon2xx =
        std::regex_search(text, non2xx, std::regex(R"(Non-2xx or 3xx responses: ([0-9]+))"));
    const bool allNon2xx = anyNon2xx && std::stod(non2xx[1]) == result.Requests;
    if ((aMissing ? !allNon2xx : anyNon2xx) || text.find("Socket errors") != std::string::npos) {
        std::fprintf(stderr, "wrk saw unexpected answers or errors against %s:\n%s\n", aName.c_str(),
                     text.c_str());
        return {};
    }
    if (!std::regex_search(text, match, std::regex(R"(Requests/sec:\s+([0-9.]+))"))) {
        std::fprintf(stderr, "no rate in wrk's output against %s:\n%s\n", aName.c_str(), text.c_str());
        return {};
    }
    result.Rate = std::stod(match[1]);
    return result;
}

// The best round of one server on one case: requests a second and CPU microseconds a request.
struct TBest {
    double Rate = 0;
    double CpuMicroseconds = 0;
    double UserMicroseconds = 0; //!< of CpuMicroseconds, in the server's own code (the rest: the kernel's)
};

struct TCase {
    const char* Name;
    const char* Target;
    int Connections;
    bool Missing;
    TBest Own, Nginx;
};

TCase gCases[] = {
    {"1KiB_c64", "/file.bin", 64, false, {}, {}},  {"1KiB_c256", "/file.bin", 256, false, {}, {}},
    {"1MiB_c64", "/big.bin", 64, false, {}, {}},   {"1MiB_c256", "/big.bin", 256, false, {}, {}},
    {"404_c64", "/missing.bin", 64, true, {}, {}}, {"404_c256", "/missing.bin", 256, true, {}, {}},
};

void Measure(benchmark::State& aState, uint16_t aPort, const std::string& aName, const std::string& aTarget,
             int aConnections, bool aMissing, bool aNginx, TBest& aBest, const std::string& aScript = "") {
    TWrkResult result;
    TCpu cpu;
    for (auto _ : aState) {
        const auto begin = std::chrono::steady_clock::now();
        const TCpu cpuBefore = aNginx ? NginxCpuSeconds() : OwnCpuSeconds();
        result = RunWrk(aPort, aName, aTarget, aConnections, aMissing, aScript);
        cpu = (aNginx ? NginxCpuSeconds() : OwnCpuSeconds()) - cpuBefore;
        if (result.Rate <= 0) gFailed = true;
        aState.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count());
    }
    if (result.Rate <= 0 || gFailed) {
        gFailed = true;
        aState.SkipWithError("wrk failed");
        return;
    }
    const double perRequest = (cpu.User + cpu.System) * 1e6 / std::max(1.0, result.Requests);
    const double userPerRequest = cpu.User * 1e6 / std::max(1.0, result.Requests);
    if (result.Rate > aBest.Rate) aBest = {result.Rate, perRequest, userPerRequest};
    aState.counters["requests_per_second"] = result.Rate;
    aState.counters["cpu_us_per_request"] = perRequest;
    aState.counters["user_cpu_us_per_request"] = userPerRequest;
}

double gPageRate = 0;

void RegisterRounds() {
    for (int k = 0; k < kRounds; ++k) {
        for (TCase& c : gCases) {
            benchmark::RegisterBenchmark((std::string("BM_Static_") + c.Name + "_Vorlane").c_str(),
                                         [&c](benchmark::State& aState) {
                                             Measure(aState, gOwnPort, "vorlane", c.Target, c.Connections,
                                                     c.Missing, false, c.Own);
                                         })
                ->Iterations(vor::bench::Count(1))
                ->UseManualTime()
                ->Unit(benchmark::kSecond);
            benchmark::RegisterBenchmark((std::string("BM_Static_") + c.Name + "_Nginx").c_str(),
                                         [&c](benchmark::State& aState) {
                                             Measure(aState, gNginxPort, "nginx", c.Target, c.Connections,
                                                     c.Missing, true, c.Nginx);
                                         })
                ->Iterations(vor::bench::Count(1))
                ->UseManualTime()
                ->Unit(benchmark::kSecond);
        }
    }
    //! The page whose script reads 20 rows through the site's pool.
    for (int k = 0; k < kRounds; ++k)
        benchmark::RegisterBenchmark("BM_PageScript20Rows_Vorlane",
                                     [](benchmark::State& aState) {
                                         TBest best;
                                         // visitors that keep their session cookie, as browsers do: a
                                         // session per connection rather than one first-request session
                                         // that every cookie-less connection of the address shares
                                         Measure(aState, gOwnPort, "page", "/rows.html", kConnections, false,
                                                 false, best, (gFolder / "keep-cookie.lua").string());
                                         gPageRate = std::max(gPageRate, best.Rate);
                                     })
            ->Iterations(vor::bench::Count(1))
            ->UseManualTime()
            ->Unit(benchmark::kSecond);
}

pid_t StartNginx() {
    fs::create_directories(gFolder / "nginx/tmp");
    std::ofstream(gFolder / "nginx/nginx.conf")
        << "worker_processes " << kServerThreads << ";\n"
        << "daemon off;\n"
        << "pid " << (gFolder / "nginx/nginx.pid").string() << ";\n"
        << "error_log " << (gFolder / "nginx/error.log").string() << ";\n"
        << "events { worker_connections 1024; }\n"
        << "http {\n"
        << "  access_log off;\n"
        // as nginx is shipped: files go out by sendfile, the header in the first packet
        << "  sendfile on;\n"
        << "  tcp_nopush on;\n"
        << "  log_not_found off;\n"
        << "  client_body_temp_path " << (gFolder / "nginx/tmp").string() << ";\n"
        << "  proxy_temp_path " << (gFolder / "nginx/tmp").string() << ";\n"
        << "  fastcgi_temp_path " << (gFolder / "nginx/tmp").string() << ";\n"
        << "  keepalive_requests 100000000;\n"
        << "  default_type application/octet-stream;\n"
        << "  server {\n"
        << "    listen 127.0.0.1:" << gNginxPort << ";\n"
        << "    root " << (gFolder / "site").string() << ";\n"
        << "  }\n"
        << "}\n";
    return Spawn({"nginx", "-e", (gFolder / "nginx/error.log").string(), "-p", (gFolder / "nginx").string(),
                  "-c", (gFolder / "nginx/nginx.conf").string()},
                 (gFolder / "nginx/out.txt").string());
}

} // namespace

int main(int argc, char** argv) {
    char pattern[] = "/tmp/vor-webbench-XXXXXX";
    if (mkdtemp(pattern) == nullptr) return 1;
    gFolder = pattern;
    // nginx's workers run as an unprivileged user: they must be able to read the site
    ::chmod(pattern, 0755);
    fs::create_directories(gFolder / "site");
    std::ofstream(gFolder / "site/file.bin", std::ios::binary) << std::string(1024, 'x');
    std::ofstream(gFolder / "site/big.bin", std::ios::binary) << std::string(1 << 20, 'y');
    ::chmod((gFolder / "site").c_str(), 0755);
    ::chmod((gFolder / "site/file.bin").c_str(), 0644);
    ::chmod((gFolder / "site/big.bin").c_str(), 0644);

    // The page engine over a database of its own: a page that reads 20 rows.
    vor::RegisterFirebirdDataSetLayer();
    vor::RegisterWebServerScripter();
    auto database = std::make_unique<vor::test::PlatformDatabase>();
    {
        auto connection = database->Connect();
        connection->Transaction().ExecSQL(
            "CREATE TABLE Item (ID INTEGER NOT NULL PRIMARY KEY, Name VARCHAR(40))");
        connection->Transaction().Commit(true);
        for (int i = 1; i <= 100; ++i)
            connection->Transaction().ExecSQL("INSERT INTO Item VALUES (" + std::to_string(i) + ", 'item " +
                                              std::to_string(i) + "')");
        connection->Transaction().Commit(false);
    }
    vor::TcDBPools pools;
    // as the program does: a page thread per core and a connection per page thread, unless
    // VOR_BENCH_PAGE_THREADS or VOR_BENCH_POOL_SIZE say otherwise
    const auto setting = [](const char* aName, int aDefault) {
        const char* text = std::getenv(aName);
        return text && std::atoi(text) > 0 ? std::atoi(text) : aDefault;
    };
    const int pageThreads = setting("VOR_BENCH_PAGE_THREADS",
                                    static_cast<int>(std::max(1u, std::thread::hardware_concurrency())));
    const int poolSize = setting("VOR_BENCH_POOL_SIZE", pageThreads);
    pools.RegisterDBPool("Default", "", vor::TcDatabase_IBX::Class(), poolSize, database->Path(),
                         vor::test::kFixtureLogin, vor::test::kFixturePassword, "", 10);
    std::ofstream(gFolder / "site/rows.html") << "<html><body><table>\n<#Rows></table></body></html>\n";
    std::ofstream(gFolder / "site/rows.hpas")
        << "procedure Rows;\nvar ds: TDataSet;\nbegin\n"
           "  ds := OpenDS('SELECT FIRST 20 ID, Name FROM Item ORDER BY ID');\n"
           "  while not ds.EOF do\n  begin\n"
           "    EchoF('<tr><td>%s</td><td>%s</td></tr>', [ds.Fields[0].AsString, ds.Fields[1].AsString]);\n"
           "    ds.Next;\n  end;\n  ds.Free;\nend;\n";
    auto manager = std::make_unique<vor::TcWebManager>(&pools, false);
    manager->SetCacheFolder((gFolder / "cache").string());
    manager->AddSite(std::make_unique<vor::TcWebSite>("DEFAULT", (gFolder / "site").string(), "Default"));
    vor::TcPageDocumentHandler pages(*manager);

    vor::TcWebHostSettings settings;
    settings.Port = 0;
    settings.Threads = kServerThreads;
    settings.PageThreads = pageThreads;
    // wrk's 256 connections all come from one address; nginx has no such limit either
    settings.MaxConnectionsPerAddress = 0;
    vor::TcHostSite site;
    site.RootFolder = (gFolder / "site").string();
    auto server = std::make_unique<vor::TcWebServer>(std::vector<vor::TcHostSite>{site}, settings);
    server->SetDocumentHandler(&pages);
    server->Start();
    gOwnPort = server->Port();
    // The page round's visitors: 16 sessions made one request each (an address may
    // start 19 in two minutes), each kept by its cookie and user agent as a browser
    // would; every wrk connection takes one of them, so no round starts new sessions.
    {
        std::ofstream lua(gFolder / "keep-cookie.lua");
        lua << "local counter = 0\nfunction setup(thread) thread:set(\"id\", counter); counter = counter + 1 "
               "end\n"
               "visitors = {\n";
        for (int k = 0; k < 16; ++k) {
            const std::string agent = "bench-visitor-" + std::to_string(k);
            const fs::path headers = gFolder / ("visitor-" + std::to_string(k) + ".txt");
            const std::string command = "curl -s -o /dev/null -D '" + headers.string() + "' -A '" + agent +
                                        "' http://127.0.0.1:" + std::to_string(gOwnPort) + "/rows.html";
            std::smatch cookie;
            const std::string text = std::system(command.c_str()) == 0 ? ReadAll(headers) : std::string();
            if (!std::regex_search(text, cookie, std::regex(R"([Ss]et-[Cc]ookie: *([^;\r\n]+))"))) {
                std::fprintf(stderr, "no session cookie for the page round:\n%s\n", text.c_str());
                gFailed = true;
                break;
            }
            lua << "  {\"" << cookie[1].str() << "\", \"" << agent << "\"},\n";
        }
        lua << "}\nfunction request()\n  local v = visitors[(id % #visitors) + 1]\n"
               "  return wrk.format(nil, nil, {[\"Cookie\"] = v[1], [\"User-Agent\"] = v[2]})\nend\n";
    }

    gNginxPort = FreePort();
    const pid_t nginx = StartNginx();
    gNginxPid = nginx;
    for (int k = 0; k < 100 && nginx > 0 && !Listening(gNginxPort); ++k)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    int code = 0;
    if (nginx <= 0 || !Listening(gNginxPort)) {
        std::fprintf(stderr, "nginx did not start:\n%s\n", ReadAll(gFolder / "nginx/error.log").c_str());
        code = 1;
    } else if (const char* serve = std::getenv("VOR_BENCH_WEB_SERVE"); serve && std::atoi(serve) > 0) {
        // both servers only, for a profiler or a client of one's own
        std::printf("serving %s: this server on port %u, nginx (pid %d) on port %u, for %d s\n",
                    (gFolder / "site").c_str(), gOwnPort, static_cast<int>(nginx), gNginxPort,
                    std::atoi(serve));
        std::fflush(stdout);
        std::this_thread::sleep_for(std::chrono::seconds(std::atoi(serve)));
    } else {
        RegisterRounds();
        benchmark::Initialize(&argc, argv);
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
        if (gFailed) {
            code = 1;
        } else {
            std::printf("%d I/O threads against %d nginx workers, best of %d rounds:\n", kServerThreads,
                        kServerThreads, kRounds);
            for (const TCase& c : gCases)
                std::printf(
                    "  %-10s %9.0f requests/s (%6.1f us CPU a request, %5.1f us of it user), nginx %9.0f "
                    "requests/s (%6.1f us, %5.1f us user), ratio %.2f\n",
                    c.Name, c.Own.Rate, c.Own.CpuMicroseconds, c.Own.UserMicroseconds, c.Nginx.Rate,
                    c.Nginx.CpuMicroseconds, c.Nginx.UserMicroseconds,
                    c.Own.Rate / std::max(1.0, c.Nginx.Rate));
            std::printf("page script reading 20 rows, %d connections: %.0f requests/s\n", kConnections,
                        gPageRate);
        }
    }
    if (nginx > 0) {
        ::kill(nginx, SIGQUIT);
        ::waitpid(nginx, nullptr, 0);
    }
    server.reset();
    manager.reset();
    pools.CheckFlush(true);
    database.reset();
    std::error_code ignored;
    fs::remove_all(gFolder, ignored);
    return code;
}
