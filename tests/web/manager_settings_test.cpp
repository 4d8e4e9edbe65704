// The web manager's settings file, the server state of its maintenance
// window, the ignored-404 rules and the locale of request threads.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <thread>

#include "core/ini_string_list.hpp"
#include "page_fixture.hpp"
#include "web/web_session.hpp"

namespace vor {
namespace {

// Gives each test its own folder, named after the process and the test, so that test programs
// running side by side do not read each other's settings file.
class ManagerSettings : public ::testing::Test {
protected:
    void SetUp() override {
        fFolder =
            fs::temp_directory_path() / ("vorsettings-" + std::to_string(::getpid()) + "-" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(fFolder);
        fs::create_directories(fFolder);
        fFile = (fFolder / "ServerSettings.ini").string();
    }
    void TearDown() override { fs::remove_all(fFolder); }
    // Given no text, it leaves the file as it is, so a second call reads what SaveSettings wrote.
    // The stream is a temporary that closes at the end of its statement, so the text is in the
    // file before LoadSettings reads it.
    std::unique_ptr<TcWebManager> Load(const std::string& aText = {}) {
        if (!aText.empty()) std::ofstream(fFile) << aText;
        auto manager = std::make_unique<TcWebManager>(nullptr, false);
        manager->SetConfigFileName(fFile);
        manager->LoadSettings();
        return manager;
    }
    fs::path fFolder;
    std::string fFile;
};

TEST_F(ManagerSettings, DefaultsWithoutAFileAndEverySettingRoundTrips) {
    auto manager = Load();
    EXPECT_EQ(manager->DefaultScriptExecuteElapsedMilliSecondsThreshold(), 200);
    // Timeouts are kept in days, as TDateTime counts them; times 1440 gives minutes, here 20
    // minutes and two days.
    EXPECT_DOUBLE_EQ(manager->DefaultSessionTimeout() * 1440.0, 20.0);
    EXPECT_DOUBLE_EQ(manager->DefaultFlushedSessionTimeout() * 1440.0, 2880.0);
    EXPECT_EQ(manager->MaxPageHitsLog(), 500);
    EXPECT_EQ(manager->MaxConnectionsPerSession(), 5);
    EXPECT_EQ(manager->ConnectionReadTimeoutSeconds(), 180);
    EXPECT_EQ(manager->ConnectionKeepAliveTimeoutSeconds(), 10);
    EXPECT_TRUE(manager->EnableGZipCompression());
    EXPECT_TRUE(manager->GenerateAllowAllRobotsTxtOn404());
    EXPECT_FALSE(manager->LogSearchEngines404());
    EXPECT_EQ(manager->CookieSessionName(), "SESSION");
    EXPECT_EQ(manager->DefaultAccessText(), "[Expire]\r\n*.html=1440\r\n*=10080");
    EXPECT_EQ(manager->ServerInfoAccessText().find("brimsol"), std::string::npos);
    EXPECT_NE(manager->ServerInfoAccessText().find("[AllowedIPs]\r\n127.0.0.1=Y"), std::string::npos);
    EXPECT_EQ(manager->IgnoreMaxConnectionsPerSessionPermission(), "=");
    EXPECT_EQ(manager->State(), TcServerState::ssRunning);

    manager->SaveSettings();
    TcIniStringList ini;
    ini.LoadFromFile(fFile);
    for (const char* key : {"DefaultScriptExecuteElapsedMilliSecondsThreshold",
                            "DefaultSessionTimeoutMinutes",
                            "DefaultFlushedSessionTimeoutMinutes",
                            "MaxPageHitsLog",
                            "ServerInfoAccessText",
                            "DefaultAccess",
                            "EnableGZipCompression",
                            "MaxConnectionsPerSession",
                            "MaxBytesPerSecondPerSession",
                            "IgnoreMaxConnectionsPerSessionPermission",
                            "ConnectionReadTimeoutSeconds",
                            "ConnectionKeepAliveTimeoutSeconds",
                            "GenerateAllowAllRobotsTxtOn404",
                            "GenerateEmptyFavIconIcoOn404",
                            "LogSearchEngines404",
                            "CookieSessionName",
                            "ReversedProxyIP4Hostname",
                            "Locale",
                            "MaintenanceStart",
                            "MaintenanceEnd"}) {
        TStringList keys;
        ini.ReadSection("Settings", keys);
        EXPECT_GE(keys.IndexOf(key), 0) << key;
    }
    // A value takes one line of the file, so the line breaks of the access text are saved as tags
    // and turned back on loading.
    EXPECT_EQ(ini.ReadString("Settings", "DefaultAccess", ""), "[Expire]<br>*.html=1440<br>*=10080");
    // The value is itself an equals sign, so the line has to be split at its first one. The
    // default of ? tells a lost key from a kept value.
    EXPECT_EQ(ini.ReadString("Settings", "IgnoreMaxConnectionsPerSessionPermission", "?"), "=");

    // changed values come back from the file
    manager->SetIgnoreMaxConnectionsPerSessionPermission("Role=Admin");
    EXPECT_EQ(manager->IgnoreMaxConnectionsPerSessionPermissionName(), "Role");
    EXPECT_EQ(manager->IgnoreMaxConnectionsPerSessionPermissionValue(), "Admin");
    manager->SetMaxConnectionsPerSession(9);
    manager->SetEnableGZipCompression(false);
    manager->SetDefaultAccessText("[Expire]\r\n*=5");
    TStringList agents, patterns;
    agents.Add("Googlebot");
    agents.Add("bingbot");
    patterns.Add("*.PHP");
    manager->SetSearchEngineUserAgents(agents);
    manager->SetIgnored404URLs(patterns);
    // The window begins a day from now, so it is still ahead when the file is loaded again; that
    // is why the second manager denies new sessions.
    manager->SetMaintenanceWindow(Now() + 1, Now() + 2);
    manager->SaveSettings();
    ini.LoadFromFile(fFile);
    // The agents are stored under their position and sorted without regard to letter case: by
    // character codes the capital G would come first.
    EXPECT_EQ(ini.ReadString("SearchEngineUserAgents", "0", ""), "bingbot"); // kept sorted
    EXPECT_EQ(ini.ReadString("SearchEngineUserAgents", "1", ""), "Googlebot");

    auto again = Load();
    EXPECT_EQ(again->IgnoreMaxConnectionsPerSessionPermission(), "Role=Admin");
    EXPECT_EQ(again->MaxConnectionsPerSession(), 9);
    EXPECT_FALSE(again->EnableGZipCompression());
    EXPECT_EQ(again->DefaultAccessText(), "[Expire]\r\n*=5");
    EXPECT_TRUE(again->IsSearchEngine("Mozilla/5.0 (compatible; GOOGLEBOT/2.1)"));
    EXPECT_EQ(again->Ignored404URLs()[0], "*.PHP");
    // Dates are saved as text in whole seconds, so the value that comes back may differ by up to a
    // second.
    EXPECT_NEAR(again->MaintenanceStart(), manager->MaintenanceStart(), 1.0 / 86400.0);
    EXPECT_EQ(again->State(), TcServerState::ssDenyNewSessions);
}

TEST_F(ManagerSettings, UnreadableValuesKeepTheirDefaultsAndTheOldProxyKeyIsRead) {
    // A word or nothing where a number belongs leaves the default. For a switch, 0 is off and 7
    // counts as on. ReversedProxyIP is the older key; its value is taken for
    // ReversedProxyIP4Hostname, which this file does not hold.
    auto manager = Load("[Settings]\nMaxConnectionsPerSession=many\nMaxPageHitsLog=\n"
                        "EnableGZipCompression=0\nLogSearchEngines404=7\nReversedProxyIP=127.0.0.1\n"
                        "MaintenanceEnd=soon\nLocale=xx-nowhere\n");
    EXPECT_EQ(manager->MaxConnectionsPerSession(), 5);
    EXPECT_EQ(manager->MaxPageHitsLog(), 500);
    EXPECT_FALSE(manager->EnableGZipCompression());
    EXPECT_TRUE(manager->LogSearchEngines404());
    EXPECT_EQ(manager->ReversedProxyIP4Hostname(), "127.0.0.1");
    EXPECT_EQ(manager->ReversedProxyIP4(), "127.0.0.1");
    EXPECT_EQ(manager->MaintenanceEnd(), 0);
    EXPECT_EQ(manager->LocaleOverride(), ""); // not a locale here: not kept
}

TEST_F(ManagerSettings, TheMaintenanceWindowDrivesTheServerState) {
    // now is taken once, while UpdateServerState goes by its own clock; steps of an hour keep the
    // cases clear of the time that passes between.
    const TDateTime hour = 1.0 / 24.0, now = Now();
    // The start of the window moves a server from ssDenyNewSessions to ssInMaintenance, even when
    // the end is already past, and the end moves it on to ssRunning. A server in ssRunning stays
    // there even inside the window.
    struct Case {
        const char* name;
        TcServerState before;
        TDateTime start, end;
        TcServerState after;
    } cases[] = {
        {"planned", TcServerState::ssDenyNewSessions, now + hour, now + 2 * hour,
         TcServerState::ssDenyNewSessions},
        {"started", TcServerState::ssDenyNewSessions, now - hour, now + hour, TcServerState::ssInMaintenance},
        {"end passed before the start", TcServerState::ssDenyNewSessions, now - hour, now - 2 * hour,
         TcServerState::ssInMaintenance},
        {"ended", TcServerState::ssInMaintenance, now - 2 * hour, now - hour, TcServerState::ssRunning},
        {"running stays", TcServerState::ssRunning, now - hour, now + hour, TcServerState::ssRunning},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TcWebManager manager(nullptr, false);
        manager.SetState(c.before);
        manager.SetMaintenanceWindow(c.start, c.end);
        manager.UpdateServerState();
        EXPECT_EQ(manager.State(), c.after);
    }
    // a window whose end passed before its start was reached still gives an hour
    TcWebManager late(nullptr, false);
    late.SetState(TcServerState::ssDenyNewSessions);
    late.SetMaintenanceWindow(now - hour, now - 2 * hour);
    late.UpdateServerState();
    // The end is set anew, an hour after the update and not after the planned start; the tolerance
    // of 1/1440 day is one minute.
    EXPECT_NEAR(late.MaintenanceEnd(), Now() + hour, 1.0 / 1440.0);
    // the end of maintenance clears the window
    TcWebManager ended(nullptr, false);
    ended.SetState(TcServerState::ssInMaintenance);
    ended.SetMaintenanceWindow(now - 2 * hour, now - hour);
    ended.UpdateServerState();
    EXPECT_EQ(ended.MaintenanceStart(), 0);
    EXPECT_EQ(ended.MaintenanceEnd(), 0);

    // a window read from the settings file that has begun puts the server in maintenance
    auto manager =
        Load("[Settings]\nMaintenanceStart=2000-01-01 10:00:00\nMaintenanceEnd=2999-01-01 10:00:00\n");
    // A manager without a window is in ssRunning, which UpdateServerState leaves alone, so loading
    // has to derive the state from the window itself.
    EXPECT_EQ(manager->State(), TcServerState::ssInMaintenance);
}

TEST_F(ManagerSettings, IgnoredMissingFilesCostAVisitorAPointAndAreNotLogged) {
    TcWebManager manager(nullptr, false);
    TStringList patterns, agents;
    patterns.Add("*.php");
    patterns.Add("/wp-admin/?*");
    agents.Add("crawler");
    manager.SetIgnored404URLs(patterns);
    manager.SetSearchEngineUserAgents(agents);
    // The connection is given a bare pointer to the session handed back through aSession, so the
    // session has to outlive it: the sessions are declared before the connections, and the
    // connections are released first at the end of the test.
    auto connect = [&](const char* aAgent, std::unique_ptr<TcWebSession>& aSession) {
        auto connection = std::make_unique<TcWebConnectionScriptable>(manager, nullptr);
        connection->fClientIP = "192.0.2.7";
        aSession = std::make_unique<TcWebSession>(&manager, "192.0.2.7", TcWebSession::NewSessionID());
        aSession->SetUserAgent(aAgent);
        connection->SetSession(aSession.get(), false);
        return connection;
    };
    std::unique_ptr<TcWebSession> visitorSession, botSession;
    auto visitor = connect("Mozilla/5.0", visitorSession);
    auto bot = connect("Crawler/1.0", botSession);
    // Patterns match in any letter case, so .PHP falls under *.php. In /wp-admin/?* the question
    // mark asks for at least one more character: setup matches, while the bare folder does not and
    // is logged. The crawler's misses are not logged, as LogSearchEngines404 is off by default.
    struct Case {
        TcWebConnection* connection;
        const char* file;
        bool logged;
    } cases[] = {
        {visitor.get(), "/xmlrpc.PHP", false}, {visitor.get(), "/wp-admin/setup", false},
        {visitor.get(), "/wp-admin/", true},   {visitor.get(), "/missing.html", true},
        {bot.get(), "/missing.html", false},   {bot.get(), "/index.php", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        size_t before = manager.LogLines(TWebLog::wl404).size();
        manager.Add404Log(c.connection, c.file, std::string(c.file) + " not found");
        EXPECT_EQ(manager.LogLines(TWebLog::wl404).size(), before + (c.logged ? 1 : 0));
    }
    EXPECT_EQ(manager.Ignored404Count(), 2u); // search engines' 404s are not looked at
    // the visitor paid two points; eight more probes block the address
    for (int i = 0; i < 7; ++i)
        manager.Add404Log(visitor.get(), "/x.php", "x");
    // Two points from the table and seven from the loop make 9, one short of the block; the next
    // probe is the tenth.
    EXPECT_FALSE(manager.IsAddressBlocked("192.0.2.7"));
    manager.Add404Log(visitor.get(), "/x.php", "x");
    EXPECT_TRUE(manager.IsAddressBlocked("192.0.2.7"));
    visitor.reset();
    bot.reset();
}

TEST_F(ManagerSettings, LogLinesHaveEveryControlEscapedWhereverItStands) {
    TcWebManager manager(nullptr, false);
    // a control at each place of lines longer than the eight characters looked at together
    std::vector<std::string> sent;
    for (size_t at = 0; at < 20; ++at) {
        for (const char control : {'\x01', '\x09', '\x0A', '\x1F', '\x7F', '\x00'}) {
            // 19 letters and one control make 20 characters, and at runs from 0 to 19, so the
            // control stands at each place from first to last: 20 places times 6 controls are 120
            // lines.
            std::string line(19, 'a');
            line.insert(at, 1, control);
            sent.push_back(line);
        }
    }
    // and characters that are none: blank, '~', bytes of UTF-8 and above
    for (const char* plain : {"a b~c", "gr\xC3\xBC\xC3\x9F", "\x80\xFF\x7E\x20 and more than eight"})
        sent.emplace_back(plain);
    for (const std::string& line : sent)
        manager.AddLog(TWebLog::wlNotification, line);
    const std::vector<std::string> kept = manager.LogLines(TWebLog::wlNotification);
    ASSERT_EQ(kept.size(), sent.size());
    for (size_t k = 0; k < sent.size(); ++k) {
        SCOPED_TRACE(k);
        // A kept line begins with its time, so just the tail is compared. The length is asserted
        // first, since a shorter line would make the unsigned position of substr wrap around.
        const std::string expected = " - " + EscapeLogControls(sent[k]);
        ASSERT_GE(kept[k].size(), expected.size());
        EXPECT_EQ(kept[k].substr(kept[k].size() - expected.size()), expected);
        // The expected text comes from EscapeLogControls itself, so this looks for raw controls
        // without its help. The count of 5 is needed for the zero byte to be part of the set.
        EXPECT_EQ(kept[k].find_first_of(std::string("\r\n\t\x7F\0", 5)), std::string::npos);
    }
    EXPECT_EQ(kept.back().substr(kept.back().size() - 4), "ight");
}

TEST_F(ManagerSettings, AFullLogKeepsItsNewestLinesWhole) {
    TcWebManager manager(nullptr, false);
    // long lines first, then short ones into their places, then long ones again
    const size_t capacity = 49900;
    const auto line = [](size_t aNumber) {
        return std::to_string(aNumber) + (aNumber % 3 == 0 ? std::string(600, 'x') : std::string("y"));
    };
    for (size_t k = 0; k < capacity + capacity / 2 + 7; ++k)
        manager.AddLog(TWebLog::wl404, line(k));
    const std::vector<std::string> kept = manager.LogLines(TWebLog::wl404);
    ASSERT_EQ(kept.size(), capacity);
    // 49900 + 24950 + 7 = 74857 lines were written and the last 49900 are kept, so the oldest one
    // left is number 24957.
    const size_t first = capacity / 2 + 7;
    for (size_t k = 0; k < kept.size(); k += 997) {
        SCOPED_TRACE(k);
        const std::string expected = " - " + line(first + k);
        EXPECT_EQ(kept[k].substr(kept[k].size() - expected.size()), expected);
    }
    EXPECT_NE(kept.back().find(" - " + std::to_string(first + capacity - 1)), std::string::npos);
}

TEST_F(ManagerSettings, ALogTakesLinesFromManyThreadsAtOnce) {
    TcWebManager manager(nullptr, false);
    // more lines than the log keeps, from 8 threads, while another reads it
    constexpr int kThreads = 8, kLines = 8000;
    std::atomic<bool> done{false};
    std::thread reader([&] {
        while (!done)
            EXPECT_LE(manager.LogLines(TWebLog::wl404).size(), 49900u);
    });
    std::vector<std::thread> writers;
    for (int t = 0; t < kThreads; ++t)
        writers.emplace_back([&manager, t] {
            for (int i = 0; i < kLines; ++i)
                manager.AddLog(TWebLog::wl404, "t" + std::to_string(t) + "-" + std::to_string(i) + ".");
        });
    for (std::thread& writer : writers)
        writer.join();
    // Set after the writers have finished, so that the reader overlaps with them to the end; it is
    // joined before the last look at the log.
    done = true;
    reader.join();
    // the newest lines, each once, and each thread's in the order it wrote them
    const std::vector<std::string> kept = manager.LogLines(TWebLog::wl404);
    ASSERT_EQ(kept.size(), 49900u);
    std::vector<int> last(kThreads, -1);
    for (const std::string& line : kept) {
        // For a line ending in " - t3-812." the thread number starts at at + 4 and the line number
        // behind the next dash. stoi stops at the dash and at the dot, which gives 3 and 812.
        const size_t at = line.rfind(" - t");
        ASSERT_NE(at, std::string::npos) << line;
        const int thread = std::stoi(line.substr(at + 4));
        const int number = std::stoi(line.substr(line.find('-', at + 4) + 1));
        // Strictly greater covers both rules: a line kept twice and a line out of order would each
        // fail here.
        ASSERT_GT(number, last[static_cast<size_t>(thread)]) << line;
        last[static_cast<size_t>(thread)] = number;
    }
}

TEST_F(ManagerSettings, MaintenancePassesTruncateEveryTwentiethAndSaveEveryThirtieth) {
    TcWebManager manager(nullptr, false);
    manager.SetCacheFolder((fFolder / "cache").string());
    TcWebConnectionScriptable connection(manager, nullptr);
    connection.fClientIP = "192.0.2.3";
    TcWebSession* session = manager.GetSession(connection);
    ASSERT_NE(session, nullptr);
    for (int i = 0; i < 10; ++i)
        session->Hit(nullptr, "/page" + std::to_string(i));
    manager.SetMaxPageHitsLog(3); // a lowered limit holds from the next truncating pass
    // The caller holds the counter and MaintenancePass advances it, so the same variable has to go
    // through all the calls.
    int32_t pass = 0;
    for (int i = 1; i <= 19; ++i)
        manager.MaintenancePass(pass);
    EXPECT_EQ(session->HitCount(), 10);
    manager.MaintenancePass(pass);
    EXPECT_EQ(session->HitCount(), 3);
    // The twentieth pass truncates the hits but saves nothing; the file appears by the thirtieth.
    EXPECT_FALSE(fs::exists(manager.SavedSessionFileName()));
    for (int i = 21; i <= 30; ++i)
        manager.MaintenancePass(pass);
    EXPECT_TRUE(fs::exists(manager.SavedSessionFileName()));
    // outside the running state a pass does nothing and counts nothing
    manager.SetState(TcServerState::ssInMaintenance);
    manager.SetMaintenanceWindow(0, 0);
    manager.MaintenancePass(pass);
    EXPECT_EQ(pass, 30);
}

TEST_F(ManagerSettings, SitesComeFromASitesFile) {
    TcWebManager manager(nullptr, false);
    TStringList file;
    // DefaultSiteNr counts from 1 while Site counts from 0, so site 2 is Site(1). Owner and Theme
    // are not settings of a site; such keys are kept as additional information.
    file.SetText("[Websites]\nNrOfItems=2\nDefaultSiteNr=2\nStatsDBPool=Stats\nSystemFolder=/srv/system\n"
                 "DenySessionHTMLFile=/srv/busy.html\n"
                 "[Website 1]\nIdentifier=shop\nHosts=shop.example\nRootFolder=" +
                 fFolder.string() +
                 "\nStatsID=4\nAcceptSessionFromOtherSite=0\nOwner=Ann\n"
                 "[Website 2]\nIdentifier=www\nHosts=www.example\nRootFolder=" +
                 fFolder.string() + "\nDenySessionHTMLRootFolder=/srv/www-busy.html\nTheme=dark\n");
    manager.InitializeWebSites(file);
    ASSERT_EQ(manager.SiteCount(), 2);
    TcWebSite* shop = manager.Site(0);
    TcWebSite* www = manager.Site(1);
    EXPECT_EQ(shop->Identifier(), "shop");
    EXPECT_EQ(shop->StatsID(), 4u);
    EXPECT_FALSE(shop->IsDefaultSite());
    EXPECT_FALSE(shop->AcceptSessionFromOtherSite());
    // Without an entry of its own a site takes the file named in the Websites section; the second
    // site has its own, which wins.
    EXPECT_EQ(shop->DenySessionFile(), "/srv/busy.html");
    EXPECT_EQ(shop->AdditionalInformation().Text(), "Owner=Ann\r\n");
    EXPECT_TRUE(www->IsDefaultSite());
    EXPECT_TRUE(www->AcceptSessionFromOtherSite());
    EXPECT_EQ(www->DenySessionFile(), "/srv/www-busy.html");
    EXPECT_EQ(www->AdditionalInformation().Text(), "Theme=dark\r\n");
    EXPECT_EQ(manager.SystemFolder(), "/srv/system");
    EXPECT_EQ(manager.StatsPageHits().DBPoolIdentifier(), "Stats");
    EXPECT_EQ(manager.Sites().Find("unknown.example", "/", true), www);
}

TEST(SettingsFile, LiesBesideTheProgramWithoutItsTrailingDigits) {
    // The extension goes first, then the digits at the end of the name: Server2.exe becomes
    // Server2 and then Server. Numbered copies in one folder therefore share their settings file.
    EXPECT_EQ(SettingsFileNameOf("/srv/web/Server2"), "/srv/web/ServerSettings.ini");
    EXPECT_EQ(SettingsFileNameOf("/srv/web/vorwebserver"), "/srv/web/vorwebserverSettings.ini");
    EXPECT_EQ(SettingsFileNameOf("/opt/Server2.exe"), "/opt/ServerSettings.ini");
}

class RequestLocale : public PageFixture {
protected:
    void SetUp() override {
        PageFixture::SetUp();
        // the machine may have no compiled locales: one is made for the test
        fs::path locales = fRoot / "locales";
        fs::create_directories(locales);
        std::string command =
            "localedef -i nl_NL -f UTF-8 '" + (locales / "nl_NL.UTF-8").string() + "' >/dev/null 2>&1";
        // localedef may return an error code and still write the locale, so the test is skipped
        // only when LC_NUMERIC is missing as well.
        if (std::system(command.c_str()) != 0 && !fs::exists(locales / "nl_NL.UTF-8" / "LC_NUMERIC"))
            GTEST_SKIP() << "localedef cannot build nl_NL here";
        // glibc searches the folder in LOCPATH for locales, which makes the one built here visible
        // to the process. TearDown takes the variable back, because it would hold for later tests
        // too.
        setenv("LOCPATH", locales.c_str(), 1);
    }
    void TearDown() override {
        unsetenv("LOCPATH");
        PageFixture::TearDown();
    }
};

TEST(CurrencyForm, TheManagerWritesAmountsWithTheEuroEntity) {
    TcWebManager manager(nullptr, false);
    // Format is not told of the manager: creating one sets the currency in the formats that Format
    // falls back on.
    EXPECT_EQ(Format("%m", {12.5}), "&euro; 12.50");
    // The value is rounded before its sign is written: -1234.6 becomes -1,235, while -0.001
    // becomes zero and loses its minus.
    EXPECT_EQ(Format("%.0m|%m", {-1234.6, -0.001}), "&euro; -1,235|&euro; 0.00");
    TFormatSettings settings = FormatSettings();
    // The thread reads this local copy through a pointer, so a change of NegCurrFormat shows in
    // the next Format call. The earlier pointer must be put back before settings goes out of
    // scope.
    TFormatSettings* previous = SetThreadFormatSettings(&settings);
    for (const auto& [pattern, text] : std::vector<std::pair<uint8_t, std::string>>{
             {0, "(&euro;1.00)"}, {8, "-1.00 &euro;"}, {12, "&euro; -1.00"}, {15, "(1.00 &euro;)"}}) {
        settings.NegCurrFormat = pattern;
        EXPECT_EQ(Format("%m", {-1.0}), text) << int(pattern);
    }
    SetThreadFormatSettings(previous);
}

TEST_F(RequestLocale, TheOverrideHoldsForPageRunsAndNotForTheProcess) {
    fManager->SetLocaleOverride("nl-NL");
    ASSERT_EQ(fManager->LocaleOverride(), "nl-NL");
    Write("page.hpas", "procedure X; begin EchoN(FormatFloat('0.00', 1.5)); end;\n");
    std::string pageText;
    std::thread request([&] { pageText = Run("<#X>", "page.hpas")->fContent; });
    request.join();
    EXPECT_EQ(pageText, "1,50");
    {
        // The object holds the override for this thread as long as it lives; the block ends it
        // before the checks on the plain formats below.
        TcRequestFormats formats(*fManager);
        EXPECT_EQ(FormatSettings().DecimalSeparator, ',');
        EXPECT_STREQ(FormatSettings().LongMonthNames[2], "maart");
        // the system's own texts keep their fixed form under the override
        fManager->AddLog(TWebLog::wlNotification, "fixed");
        const std::string line = fManager->LogLines(TWebLog::wlNotification).back();
        // The pattern asks for slashes and colons in fixed places, so a log line written in the
        // Dutch date form would fail.
        EXPECT_TRUE(std::regex_match(line, std::regex(R"(\d\d/\d\d/\d{4} \d\d:\d\d:\d\d - fixed)"))) << line;
    }
    // this thread and the process keep their formats
    EXPECT_EQ(FormatSettings().DecimalSeparator, '.');
    // This run is on the test's own thread, so the check after it shows that a page run puts the
    // thread's formats back when it ends.
    EXPECT_EQ(Run("<#X>", "page.hpas")->fContent, "1,50");
    EXPECT_EQ(FormatSettings().DecimalSeparator, '.');

    fManager->SetLocaleOverride("");
    EXPECT_EQ(Run("<#X>", "page.hpas")->fContent, "1.50");
}

} // namespace
} // namespace vor
