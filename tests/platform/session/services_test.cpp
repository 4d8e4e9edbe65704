// Configuration data and its file cache, the cache-database hook, progress,
// scan processes and the network helpers.
#include <gtest/gtest.h>

#include <chrono>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <thread>

#include "core/files.hpp"
#include "platform/session/cached_config.hpp"
#include "platform/session/network_helpers.hpp"
#include "platform/session/scan_processes.hpp"
#include "platform/session/session_fixture.hpp"

namespace vor::test {
namespace {

namespace fs = std::filesystem;

// Checks session services that keep or fetch data outside the main database: configuration data
// cached as files, a cache database handed over by a registered loader, nested progress, named
// scan processes and HTTP requests. The configuration tests read a row once so that its file
// appears, then change or delete the row to tell a cached answer from a fresh one. The cache
// database tests set switches on a loader before the login, which asks it for a cache with fixed
// answers. The network tests talk to sockets on loopback, on ports the system picks.
std::string ReadAll(TStream& aStream) {
    std::string text(static_cast<size_t>(aStream.Size()), '\0');
    // Reading starts at the current position, so the stream is rewound to get the full Size()
    // bytes.
    aStream.SetPosition(0);
    aStream.ReadBuffer(text.data(), text.size());
    return text;
}

std::vector<std::string> FilesIn(const std::string& aFolder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(aFolder))
        names.push_back(entry.path().filename().string());
    // A directory iterator gives entries in no defined order. Sorting is by byte value, which puts
    // upper case first: "Missing-EN-TESTAPP-!" comes before "logo.png". A folder that does not
    // exist makes the iterator throw.
    std::sort(names.begin(), names.end());
    return names;
}

class ConfigDataTest : public SessionTest {
protected:
    void AddConfig(const std::string& aIdentifier, const std::string& aApplication,
                   const std::string& aData) {
        // An empty application is stored as NULL, a row for no particular application. The data
        // type is png for each row, which is where the ".png" of the cache files comes from.
        Exec("INSERT INTO Orv$Config (Identifier, Application, Data, DataType) VALUES ('" + aIdentifier +
             "', " + (aApplication.empty() ? std::string("NULL") : "'" + aApplication + "'") + ", '" + aData +
             "', 'png')");
    }
    std::string ConfigFolder() const { return Session->CacheFolder + "/Config"; }
};

TEST_F(ConfigDataTest, RowsAndMissesAreCachedAsFiles) {
    AddConfig("LOGO", "", "logo-bytes");
    LoginFirstUser();
    std::string type;
    // Asked for in lower case although the row says LOGO; the cache file takes the spelling of the
    // request.
    std::unique_ptr<TStream> data = Session->GetConfigData("logo", type);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(ReadAll(*data), "logo-bytes");
    EXPECT_EQ(type, "png");
    EXPECT_FALSE(Session->HasConfigData("Missing"));
    // A miss leaves a file as well, marked by the "!" at its end, so that the same question need
    // not go to the database again.
    EXPECT_EQ(FilesIn(ConfigFolder()), (std::vector<std::string>{"Missing-EN-TESTAPP-!", "logo.png"}));

    // Served from the files now, also without the database.
    Exec("DELETE FROM Orv$Config");
    // The row that was missing exists now, but the cached miss still answers. That is the price of
    // caching misses until they are flushed.
    Exec("INSERT INTO Orv$Config (Identifier, Data, DataType) VALUES ('MISSING', 'now there', 'txt')");
    // With the connection closed, the answers below have to come from the files.
    Session->DisconnectFromDatabase();
    data = Session->GetConfigData("LOGO", type);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(ReadAll(*data), "logo-bytes");
    EXPECT_FALSE(Session->HasConfigData("missing"));
}

TEST_F(ConfigDataTest, StaleFilesAreFlushedAndAskedForAgain) {
    AddConfig("LOGO", "", "v1");
    LoginFirstUser();
    EXPECT_TRUE(Session->HasConfigData("LOGO"));
    // Dates count in days, so 6.0 / 24 moves the last use back by six hours.
    for (const auto& item : *Session->CachedConfig()->Items().LockList())
        item->LastUsage = Now() - 6.0 / 24;
    Exec("UPDATE Orv$Config SET Data = 'v2'");
    std::string type;
    // Asking for another identifier triggers the flush, so the file list can show logo.png gone
    // before LOGO is read again.
    EXPECT_FALSE(Session->HasConfigData("OTHER")); // flushes the stale item
    EXPECT_EQ(FilesIn(ConfigFolder()), std::vector<std::string>{"OTHER-EN-TESTAPP-!"});
    std::unique_ptr<TStream> data = Session->GetConfigData("LOGO", type);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(ReadAll(*data), "v2");
}

TEST_F(ConfigDataTest, CacheFileNamesStayInTheFolder) {
    LoginFirstUser();
    // Both the identifier and the data type become part of the file name, so both carry slashes
    // and dots here.
    Exec("INSERT INTO Orv$Config (Identifier, Data, DataType) VALUES ('../../EVIL', 'x', '/../sh')");
    Exec("INSERT INTO Orv$Config (Identifier, Data, DataType) VALUES ('A-B', 'dash', 'txt')");
    EXPECT_TRUE(Session->HasConfigData("../../evil"));
    EXPECT_TRUE(Session->HasConfigData("a-b"));
    // Slash, dot and dash turn into %2F, %2E and %2D. The one plain dot left separates the
    // identifier from the type, and a plain dash separates the parts of a longer name, so "a-b"
    // must become "a%2Db" to be read back as one part.
    EXPECT_EQ(FilesIn(ConfigFolder()),
              (std::vector<std::string>{"%2E%2E%2F%2E%2E%2Fevil.%2F%2E%2E%2Fsh", "a%2Db.txt"}));
    // A new session reads the files back as the same items.
    Session->Finalize();
    auto second = MakeSession();
    second->Login(kFirstUserName, "x", "Application");
    // Deleted after the login, so only the file can still supply "dash" and the type txt.
    Exec("DELETE FROM Orv$Config");
    std::string type;
    std::unique_ptr<TStream> data = second->GetConfigData("A-B", type);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(ReadAll(*data), "dash");
    EXPECT_EQ(type, "txt");
}

TEST_F(ConfigDataTest, IniFileOverridesTheDatabase) {
    const std::string file = Database->Folder() + "/banner.gif";
    {
        // The inner scope closes the stream, so the content is on disk before a session reads it.
        // The 9 is the length of "from-file".
        TFileStream out(file, TFileStream::TMode::fmCreate);
        out.WriteBuffer("from-file", 9);
    }
    WriteIni("[Config//]\nBANNER=" + file + "\nGONE=" + Database->Folder() + "/nowhere/gone.gif\n");
    // The session is made anew after the ini is written, so that it works with these entries.
    Session = MakeSession();
    AddConfig("BANNER", "", "from-db");
    AddConfig("GONE", "", "gone-from-db");
    LoginFirstUser();
    std::string type;
    std::unique_ptr<TStream> data = Session->GetConfigData("banner", type);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(ReadAll(*data), "from-file");
    // The type comes from the file's extension; the row for BANNER says png.
    EXPECT_EQ(type, "gif");
    data = Session->GetConfigData("GONE", type); // file missing, also beside the program
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(ReadAll(*data), "gone-from-db");
}

TEST(CacheFileNames, EncodeAndDecode) {
    // The percent sign is among the texts because it starts an escape and must be escaped itself
    // to survive the way back. The last text holds bytes outside ASCII.
    for (const std::string text : {"", "Plain_1$", "a-b.c", "../x", "100%", "\xC3\xA9t\xC3\xA9"}) {
        const std::string encoded = EncodeCacheFileNamePart(text);
        // These characters separate parts or folders in a cache file name, so an encoded part may
        // not contain them.
        EXPECT_EQ(encoded.find_first_of("/.-\\"), std::string::npos) << encoded;
        std::string decoded;
        ASSERT_TRUE(DecodeCacheFileNamePart(encoded, decoded));
        EXPECT_EQ(decoded, text);
    }
    std::string decoded;
    // Refused are plain separators, which the encoder does not leave in a part, and a percent sign
    // without two hex digits after it: none, one, or two letters that are not hex.
    for (const char* bad : {"a.b", "%", "%4", "%ZZ", "a-b"})
        EXPECT_FALSE(DecodeCacheFileNamePart(bad, decoded)) << bad;
}

// A cache database that holds only the sections it is given.
class TOneSectionCache : public ISessionCacheDB {
public:
    // The text raised here reappears inside the message of the failed login.
    void CreateMapping(int32_t) override {
        if (FailMapping) RaiseDeveloperError("no mapping");
    }
    void InitSession(TcBaseSession&, TcTransaction&) override { Events.push_back("init"); }
    void AnnounceUp() override { Events.push_back("up"); }
    void AnnounceDown() override { Events.push_back("down"); }
    // The ID is set even when the name does not match, so only the result tells whether the
    // section was found.
    bool FindRegistrySection(const std::string& aName, int32_t& aID, bool& aIsLive) override {
        aID = 1;
        aIsLive = false;
        return SameText(aName, "VORLANE");
    }
    std::vector<TRegistryKey> RegistryKeys(int32_t, const std::string& aKeyName) override {
        // 33 differs from the 34 the database holds, so the two sources can be told apart.
        if (SameText(aKeyName, "MetaVersion")) return {{"-", "33"}};
        return {};
    }
    // With `WithUser` the cache holds user 1 with role CLERK (5), its own
    // permission a (1), device permission B (2), role permissions A and C (3)
    // and auto-open views 10, 11 (user) and 11, 12 (role).
    bool FindUser(int32_t aID, std::string& aName) override {
        // The name is filled in even for a user the cache does not hold; the result decides
        // whether it counts.
        aName = "Cached Name";
        return WithUser && aID == 1;
    }
    std::vector<std::pair<std::string, int32_t>> UserRoles(int32_t) override { return {{"CLERK", 5}}; }
    // Lower case on purpose: role 5 brings the same permission as "A", and merging must drop the
    // second one whatever its case.
    std::vector<std::pair<std::string, int32_t>> UserPermissions(int32_t) override { return {{"a", 1}}; }
    std::vector<std::pair<std::string, int32_t>> DevicePermissions(int32_t aDevice) override {
        // 7 is the ID that FindDevice gives, so this permission arrives only if the device came
        // from the cache too.
        if (aDevice == 7) return {{"B", 2}};
        return {};
    }
    std::vector<std::pair<std::string, int32_t>> RolePermissions(int32_t aRole) override {
        if (aRole == 5) return {{"A", 1}, {"C", 3}};
        return {};
    }
    std::vector<int32_t> UserAutoOpenViews(int32_t) override { return {10, 11}; }
    std::vector<int32_t> RoleAutoOpenViews(int32_t) override { return {11, 12}; }
    // Another name leaves aDevice untouched. For the matching one the cluster comes from a member,
    // so that a test can take it away.
    bool FindDevice(const std::string& aIdentifier, TDevice& aDevice) override {
        if (!SameText(aIdentifier, DeviceName)) return false;
        aDevice.ID = 7;
        aDevice.Cluster = DeviceCluster;
        aDevice.Location = "NORTH";
        return true;
    }
    bool WithUser = false;
    std::string DeviceName = "DEFAULT";
    int32_t DeviceCluster = 1;
    bool FailMapping = false;
    // Refers to the loader's list, which must outlive this cache. That way a test can still read
    // "down" after the cache was shut down.
    std::vector<std::string>& Events;
    explicit TOneSectionCache(std::vector<std::string>& aEvents) : Events(aEvents) {}
};

// Makes a new cache for each request. The switches are copied into the cache at that moment, so a
// change takes effect at the next login and not in a running session.
class TTestLoader : public ICacheDBLoader {
public:
    std::unique_ptr<ISessionCacheDB> RetrieveCacheDB(TcBaseSession&, TcTransaction&,
                                                     const TcCacheDBLoadRequest& aRequest) override {
        // Recorded before Provide is looked at, so a refused request is kept as well.
        Requests.push_back(aRequest);
        // A null result means that there is no cache database; the login mode decides whether that
        // is an error.
        if (!Provide) return nullptr;
        auto cache = std::make_unique<TOneSectionCache>(Events);
        cache->FailMapping = FailMapping;
        cache->WithUser = WithUser;
        cache->DeviceCluster = DeviceCluster;
        return cache;
    }
    bool Provide = true;
    bool FailMapping = false;
    bool WithUser = false;
    int32_t DeviceCluster = 1;
    std::vector<TcCacheDBLoadRequest> Requests;
    std::vector<std::string> Events;
};

class CacheHookTest : public SessionTest {
protected:
    void SetUp() override {
        SessionTest::SetUp();
        // Only the address is registered, in a place that outlasts the single test. It happens
        // before a test logs in, because the login is what asks the loader.
        SessionClasses().RegisterCacheDBLoader(&Loader);
    }
    void TearDown() override {
        // Taken back while Loader still exists; otherwise the next login in this process would
        // call a destroyed object.
        SessionClasses().RegisterCacheDBLoader(nullptr);
        SessionTest::TearDown();
    }
    TTestLoader Loader;
};

TEST_F(CacheHookTest, TheLoadedCacheAnswersTheRegistry) {
    WriteIni("[Cache]\nCacheInFile=1\nLocations=/srv/c1;/srv/c2\n");
    Session = MakeSession();
    LoginFirstUser();
    ASSERT_EQ(Loader.Requests.size(), 1u);
    const TcCacheDBLoadRequest& request = Loader.Requests[0];
    EXPECT_TRUE(request.CacheInFile);
    EXPECT_TRUE(request.CacheInDatabase);
    EXPECT_FALSE(request.LZH);
    const std::string program = fs::path(ProgramFileName()).stem().string();
    // The session's own folder comes first, then the ini's locations in their order, split at the
    // semicolon. The file is named after the running program without its extension.
    EXPECT_EQ(request.Candidates,
              (std::vector<std::string>{Session->CacheFolder + "/" + program + ".dat",
                                        "/srv/c1/" + program + ".dat", "/srv/c2/" + program + ".dat"}));
    // The cache is given its session before it is announced as up.
    EXPECT_EQ(Loader.Events, (std::vector<std::string>{"init", "up"}));
    // A section the cache does not hold is not found, though the database has it.
    EXPECT_EQ(Session->GetRegistryValue("COMMON", "X"), "");
    // The row is now in the database, yet the loaded cache still says that the section is unknown.
    // Switching UseCacheDB off sends the same question to the database, which answers "db".
    Exec("INSERT INTO Orv$RegistryKey (Orv$RegistrySection, Name, Value1, Value2) SELECT ID, 'X', '-', 'db' "
         "FROM "
         "Orv$RegistrySection WHERE Name = 'COMMON'");
    EXPECT_EQ(Session->GetRegistryValue("COMMON", "X"), "");
    Session->UseCacheDB = false;
    EXPECT_EQ(Session->GetRegistryValue("COMMON", "X"), "db");
    Session->Finalize();
    EXPECT_EQ(Loader.Events.back(), "down");
}

TEST_F(CacheHookTest, MissingOrBrokenCacheDatabase) {
    // The loader now returns null. That ends an application login and closes the connection again.
    Loader.Provide = false;
    EXPECT_EQ(ErrorOf([&] { LoginFirstUser(); }),
              "Internal error. Location: TdBaseSession.SetCacheDB. Message: Could not load CacheDB.");
    EXPECT_FALSE(Session->DB().Connected());
    LoginFirstUser("Development"); // a developer goes on without it
    EXPECT_EQ(Session->CacheDB(), nullptr);
    Session->Finalize();

    Loader.Provide = true;
    // The loader returns a cache, but its mapping raises. The text "no mapping." is wrapped into
    // the login's own message and the connection is closed here too.
    Loader.FailMapping = true;
    EXPECT_EQ(ErrorOf([&] { LoginFirstUser(); }),
              "Initialization failed (no mapping.). Please get technical assistance.");
    EXPECT_FALSE(Session->DB().Connected());
}

TEST_F(CacheHookTest, UserAndDeviceFromTheCache) {
    Loader.WithUser = true;
    LoginFirstUser();
    const TcBaseUser& user = Session->User();
    // The fake cache knows user 1 only, so the rest makes sense only if the first user has that
    // ID.
    ASSERT_EQ(user.ID, 1);
    EXPECT_TRUE(user.UserInCache);
    EXPECT_EQ(user.Name, "Cached Name");
    EXPECT_EQ(user.Roles.CommaText(), "CLERK");
    // Merged from a (1) of the user, B (2) of the device, and A (1) and C (3) of the role: the
    // repeated A is dropped, which leaves the IDs 1, 2, 3. The views 10, 11 and 11, 12 merge to
    // 10, 11, 12 in the same way.
    EXPECT_EQ(user.Permissions.CommaText(), "A,B,C");
    EXPECT_EQ(user.PermissionIDs, (std::vector<int32_t>{1, 2, 3}));
    EXPECT_EQ(user.AutoOpenViews, (std::vector<int32_t>{10, 11, 12}));
    EXPECT_EQ(Session->Device().ID, 7);
    EXPECT_EQ(Session->Device().Location, "NORTH");
    EXPECT_TRUE(Session->Device().DefaultPrinterAllowed);
    Session->Finalize();

    // A user added after the cache was built comes from the database.
    Loader.WithUser = false;
    LoginFirstUser();
    EXPECT_FALSE(Session->User().UserInCache);
    EXPECT_EQ(Session->User().Name, kFirstUserName);
    EXPECT_EQ(Session->User().Permissions.CommaText(), "OPEN_GENERAL_VIEW");
    Session->Finalize();

    // A cluster of -1 stands for a device without one, and the login is refused.
    Loader.DeviceCluster = -1;
    EXPECT_TRUE(
        ErrorOf([&] { LoginFirstUser(); }).starts_with("A cluster should be assigned to this workstation."));
}

TEST(Progress, NestedShowAndHide) {
    RegisterFirebirdSession();
    // Counts the calls that reach the screen side. It is declared before the session that gets its
    // address, so it is destroyed after it.
    struct TCountingPresenter : TcHeadlessPresenter {
        void ProgressShow() override { ++Shown; }
        void ProgressHide() override { ++Hidden; }
        int Shown = 0, Hidden = 0;
    } presenter;
    TcBaseSession session;
    session.SetPresenter(&presenter);
    TcProgress progress(session);
    // Two Show calls reach the presenter once. Hide counts 2 down to 1 and returns false, then
    // down to 0, where it returns true and the presenter hides.
    progress.Show();
    progress.Show();
    EXPECT_FALSE(progress.Hide());
    EXPECT_EQ(presenter.Hidden, 0);
    EXPECT_TRUE(progress.Hide());
    EXPECT_EQ(presenter.Shown, 1);
    EXPECT_EQ(presenter.Hidden, 1);
    // One Hide too many raises an error and leaves the counter at 0, not at -1, so the next Show
    // works again.
    EXPECT_NE(ErrorOf([&] { progress.Hide(); }).find("Progress use counter < 0"), std::string::npos);
    EXPECT_EQ(progress.UseCount(), 0);
    progress.Show();
    progress.Show();
    // Drops the count from 2 to 0 in a single call.
    progress.ForceHide();
    EXPECT_EQ(progress.UseCount(), 0);
}

TEST(ScanProcesses, FoundByNameIgnoringCase) {
    struct TNoop : TcScanProcess {
        using TcScanProcess::TcScanProcess;
        void Execute(TDataSet&) override {}
    };
    TcScanProcesses processes;
    processes.RegisterProcess(std::make_unique<TNoop>("Recount", false));
    processes.RegisterProcess(std::make_unique<TNoop>("Archive", true));
    EXPECT_NE(ErrorOf([&] {
                  // Differs from the first process in case only, and is refused because
                  // FindProcess could not tell the two apart.
                  processes.RegisterProcess(std::make_unique<TNoop>("RECOUNT", false));
              }).find("Process RECOUNT already registered."),
              std::string::npos);
    ASSERT_NE(processes.FindProcess("recount"), nullptr);
    EXPECT_EQ(processes.FindProcess("archive")->ID, 0);
    EXPECT_EQ(processes.FindProcess("nothing"), nullptr);
}

TEST(Network, SameSubnet) {
    EXPECT_TRUE(IsInSameSubnet("192.168.1.10", "192.168.1.200", "255.255.255.0"));
    EXPECT_FALSE(IsInSameSubnet("192.168.1.10", "192.168.2.1", "255.255.255.0"));
    EXPECT_TRUE(IsInSameSubnet("garbage", "255.255.255.255", "255.255.255.255"));
}

//! Answers one request on loopback with the given status line and body.
class TOneShotHttpServer {
public:
    TOneShotHttpServer(std::string aStatusLine, std::string aBody) {
        fSocket = socket(AF_INET, SOCK_STREAM, 0);
        // The port stays 0, so the system picks a free one; getsockname below reads it back for
        // URL().
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(fSocket, reinterpret_cast<sockaddr*>(&address), sizeof(address));
        socklen_t length = sizeof(address);
        getsockname(fSocket, reinterpret_cast<sockaddr*>(&address), &length);
        fPort = ntohs(address.sin_port);
        // Listening starts before the thread does, so a client that connects before accept is
        // reached waits in the queue and is not refused.
        listen(fSocket, 1);
        fThread = std::thread([this, status = std::move(aStatusLine), body = std::move(aBody)] {
            const int client = accept(fSocket, nullptr, nullptr);
            if (client < 0) return;
            char buffer[4096];
            (void)!read(client, buffer, sizeof(buffer));
            // The Location header is sent with each status but matters for 301 only. It points to
            // port 1, so following it would not give the status 301 that the test expects.
            const std::string reply = "HTTP/1.1 " + status +
                                      "\r\nContent-Length: " + std::to_string(body.size()) +
                                      "\r\nLocation: http://127.0.0.1:1/\r\nConnection: close\r\n\r\n" + body;
            (void)!write(client, reply.data(), reply.size());
            close(client);
        });
    }
    ~TOneShotHttpServer() {
        // Waits until the one request was answered. accept has no time limit, so a test that never
        // connects would hang here. The socket is closed only after the thread has stopped using
        // it.
        fThread.join();
        close(fSocket);
    }
    std::string URL() const { return "http://127.0.0.1:" + std::to_string(fPort) + "/file"; }

private:
    int fSocket = -1;
    int fPort = 0;
    std::thread fThread;
};

TEST(Network, HttpGet) {
    struct Case {
        const char* Status;
        bool Success;
    };
    for (const Case& c : {Case{"200 OK", true}, Case{"203 Non-Authoritative Information", true},
                          Case{"301 Moved Permanently", false}, Case{"404 Not Found", false}}) {
        // Each server answers a single request, so every case needs its own.
        TOneShotHttpServer server(c.Status, "body");
        TMemoryStream target;
        std::string status;
        EXPECT_EQ(HttpGetToStream("VorTest", server.URL(), &target, status), c.Success) << c.Status;
        // Only the three digits are reported: "203 Non-Authoritative Information" gives "203".
        EXPECT_EQ(status, std::string(c.Status).substr(0, 3));
        // The server sends "body" with an error status too, but the target must stay empty then.
        EXPECT_EQ(target.ToString(), c.Success ? "body" : "");
    }
    std::string status;
    // No server answers at this address, so there is no status to report. A null target is
    // accepted.
    EXPECT_FALSE(HttpGetToStream("VorTest", "http://127.0.0.1:1/", nullptr, status));
    EXPECT_EQ(status, "");
}

// A server that accepts and never answers, or sends more than allowed: the
// GET fails within its limits and writes nothing.
TEST(Network, HttpGetStopsAtItsTimeAndSizeLimits) {
    {
        const int listener = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address));
        socklen_t length = sizeof(address);
        getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
        listen(listener, 1); // the connection is accepted by the system and never answered
        const std::string url = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/";
        TMemoryStream target;
        std::string status;
        const auto start = std::chrono::steady_clock::now();
        // The limits are time, then size. The time limit of 1 must end the wait; the ten seconds
        // below only leave room for a slow machine.
        EXPECT_FALSE(HttpGetToStream("VorTest", url, &target, status, THttpGetLimits{1, 1024}));
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
        EXPECT_EQ(target.Size(), 0);
        close(listener);
    }
    // 5000 bytes against a limit of 1000: the reply has status 200 and still fails, and not even
    // the allowed first part reaches the target.
    TOneShotHttpServer server("200 OK", std::string(5000, 'x'));
    TMemoryStream target;
    std::string status;
    EXPECT_FALSE(HttpGetToStream("VorTest", server.URL(), &target, status, THttpGetLimits{10, 1000}));
    EXPECT_EQ(target.Size(), 0);
}

} // namespace
} // namespace vor::test

namespace vor::test {
namespace {

// The cache database's large columns come from the database by record ID.
TEST_F(ConfigDataTest, LargeColumnsForTheCacheDatabase) {
    AddConfig("LOGO", "", "blob-bytes");
    LoginFirstUser();
    const int64_t id = Session->CT().GetDBInt("SELECT ID FROM Orv$Config");
    TMemoryStream blob;
    // A blob is written into the caller's stream, while a memo comes back as text.
    Session->OnCacheDBRetrieveBlob("Orv$Config", "Data", id, blob);
    EXPECT_EQ(blob.ToString(), "blob-bytes");
    EXPECT_EQ(Session->OnCacheDBRetrieveMemo("Orv$Config", "Identifier", id), "LOGO");
    // No row has this ID. The message names table, column and ID.
    EXPECT_EQ(
        ErrorOf([&] { Session->OnCacheDBRetrieveMemo("Orv$Config", "Identifier", id + 100); }),
        Format("Internal error. Location: TdBaseSession.OnCacheDBRetrieveMemo. Message: No records found in "
               "OnMemDBRetrieveMemo for Orv$Config,Identifier,%d.",
               {id + 100}));
    // SQL cannot take a table or column name as a parameter, so the name itself is checked; the
    // semicolon and the blank make this one invalid.
    EXPECT_TRUE(ErrorOf([&] {
                    Session->OnCacheDBRetrieveMemo("Orv$Config; DELETE", "Identifier", id);
                }).starts_with("Invalid table or column name"));
}

} // namespace
} // namespace vor::test

namespace vor::test {
namespace {

// The registry date FlushCachedConfigBefore flushes at login what was cached
// before it; a value that is no date flushes what is older than 7 days.
TEST_F(ConfigDataTest, RegistryDateFlushesAtLogin) {
    AddConfig("LOGO", "", "v1");
    // Inserted once; each case below only updates its value.
    Exec("INSERT INTO Orv$RegistryKey (Orv$RegistrySection, Name, Value1, Value2) SELECT ID, "
         "'FLUSHCACHEDCONFIGBEFORE', '-', 'soon' FROM Orv$RegistrySection WHERE Name = 'VORLANE'");
    struct Case {
        const char* Value;
        double CachedDaysAgo;
        bool Flushed;
    };
    // "soon" is no date, so the seven days apply: 7.01 days is flushed, 6.5 is kept. 2999 lies
    // after any caching, so even an item of today goes; 2000 lies before it, so one of three days
    // stays.
    for (const Case& c : {Case{"soon", 7.01, true}, Case{"soon", 6.5, false}, Case{"2999-01-01", 0, true},
                          Case{"2000-01-01", 3, false}}) {
        SCOPED_TRACE(std::string(c.Value) + " " + std::to_string(c.CachedDaysAgo));
        Exec(std::string("UPDATE Orv$RegistryKey SET Value2 = '") + c.Value +
             "' WHERE Name = 'FLUSHCACHEDCONFIGBEFORE'");
        LoginFirstUser();
        // Puts LOGO into the cache again if the case before had flushed it.
        EXPECT_TRUE(Session->HasConfigData("LOGO"));
        for (const auto& item : *Session->CachedConfig()->Items().LockList()) {
            // Counted back from Date(), the start of today. The changed date must outlast
            // Finalize, because the flush happens at the next login.
            item->CachedSince = Date() - c.CachedDaysAgo;
        }
        Session->Finalize();
        LoginFirstUser();
        // FindItem looks into the cache only. HasConfigData would fetch a flushed item again and
        // hide the difference.
        EXPECT_EQ(Session->CachedConfig()->FindItem("", "EN", "LOGO") == nullptr, c.Flushed);
        Session->Finalize();
    }
}

} // namespace
} // namespace vor::test
