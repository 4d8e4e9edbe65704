#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>
#include <vector>

#include "web/web_connection.hpp"
#include "web/web_manager.hpp"
#include "web/web_session.hpp"
#include "web/web_site.hpp"

namespace vor {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class Sessions : public ::testing::Test {
protected:
    void SetUp() override {
        fManager = std::make_unique<TcWebManager>(nullptr, false);
        // no name service asked for the made-up addresses of the visitors here
        fManager->SetHostNameLookup([](const std::string&) { return std::string(); });
        fManager->AddSite(std::make_unique<TcWebSite>("demo", fs::temp_directory_path().string()));
        TStringList agents;
        agents.Add("examplebot");
        fManager->SetSearchEngineUserAgents(agents);
    }
    //! The session a request gets and the cookie it was sent ("" none);
    //! aCookie is its SESSION cookie, aUrlID its session= parameter.
    std::pair<TcWebSession*, std::string> Request(const std::string& aIP, const std::string& aAgent,
                                                  const std::string& aCookie, const std::string& aUrlID) {
        TcWebConnectionScriptable c(*fManager, fManager->Site(0));
        c.fClientIP = aIP;
        c.fUserAgent = aAgent;
        if (!aCookie.empty()) c.fCookiesIn.Add("SESSION=" + aCookie);
        if (!aUrlID.empty()) c.fParams.ByName("session").SetAsString(aUrlID);
        TcWebSession* session = fManager->GetSession(c);
        std::string cookie;
        for (const auto& out : c.fCookiesOut) {
            EXPECT_TRUE(out.HttpOnly);
            EXPECT_EQ(out.SameSite, "Lax");
            if (out.Name == "SESSION") cookie = out.Value;
        }
        return {session, cookie};
    }
    std::unique_ptr<TcWebManager> fManager;
};

TEST_F(Sessions, CookiesCarryTheSessionAndAddressesMustFit) {
    auto [first, cookie] = Request("10.1.2.3", "Browser/1.0", "", "");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(cookie.size(), 32u);
    EXPECT_EQ(cookie, first->SessionID());
    // Back with its cookie: the same session, no new cookie.
    auto [again, cookie2] = Request("10.1.2.3", "Browser/1.0", cookie, "");
    EXPECT_EQ(again, first);
    EXPECT_EQ(cookie2, "");
    EXPECT_EQ(first->CookieState(), TcSessionCookieState::scsCookiesActive);
    // Another address of the same /24 network keeps it; another network does not.
    EXPECT_EQ(Request("10.1.2.77", "Browser/1.0", cookie, "").first, first);
    auto [other, otherCookie] = Request("10.1.3.3", "Browser/1.0", cookie, "");
    EXPECT_NE(other, first);
    EXPECT_NE(otherCookie, cookie);
    // Once it came with its cookie, the identifier in a URL no longer reaches it.
    EXPECT_NE(Request("10.1.2.3", "Browser/1.0", "", cookie).first, first);
    // Only IPv4 addresses share a network: another IPv6 address is another client.
    auto [six, sixCookie] = Request("fe80::1", "Browser/1.0", "", "");
    ASSERT_NE(six, nullptr);
    EXPECT_EQ(Request("fe80::1", "Browser/1.0", sixCookie, "").first, six);
    EXPECT_NE(Request("fe80::2", "Browser/1.0", sixCookie, "").first, six);
}

TEST_F(Sessions, ParallelFirstRequestsOfOneBrowserShareOneUnusedSession) {
    // three first requests of one browser within 10 s: one session, each gets its cookie
    auto [a, cookieA] = Request("10.9.9.9", "Browser/1.0", "", "");
    auto [b, cookieB] = Request("10.9.9.9", "Browser/1.0", "", "");
    auto [c, cookieC] = Request("10.9.9.9", "Browser/1.0", "", "");
    EXPECT_EQ(a, b);
    EXPECT_EQ(a, c);
    EXPECT_EQ(cookieB, a->SessionID());
    EXPECT_EQ(a->CookieState(), TcSessionCookieState::scsCookieInit); // not confirmed by the sharing
    // another agent, another address, a session already in use or confirmed: not shared
    EXPECT_NE(Request("10.9.9.9", "Other/2.0", "", "").first, a);
    EXPECT_NE(Request("10.9.9.8", "Browser/1.0", "", "").first, a);
    a->SetData("User", "alice");
    TcWebSession* d = Request("10.9.9.9", "Browser/1.0", "", "").first;
    EXPECT_NE(d, a);
    EXPECT_EQ(Request("10.9.9.9", "Browser/1.0", d->SessionID(), "").first, d); // confirmed now
    EXPECT_NE(Request("10.9.9.9", "Browser/1.0", "", "").first, d);
}

TEST_F(Sessions, ASessionFromALinkIsNeverMadeTheVisitorsOwn) {
    auto [attacker, attackerCookie] = Request("10.7.7.7", "Attacker/1.0", "", "");
    // the victim opens the attacker's link: no cookie of that session, nor the session itself
    auto [victim, victimCookie] = Request("10.7.7.8", "Victim/1.0", "", attacker->SessionID());
    EXPECT_NE(victim, attacker);
    EXPECT_NE(victimCookie, attacker->SessionID());
    // the client the session was made for keeps it by link, and is sent no cookie for it
    auto [again, againCookie] = Request("10.7.7.7", "Attacker/1.0", "", attacker->SessionID());
    EXPECT_EQ(again, attacker);
    EXPECT_EQ(againCookie, "");
    // a login renews the identifier: the old one reaches the session no more
    const std::string old = attacker->SessionID();
    TcWebConnectionScriptable login(*fManager, fManager->Site(0));
    fManager->RenewSessionID(*attacker, login);
    EXPECT_NE(attacker->SessionID(), old);
    EXPECT_EQ(fManager->FindSession(old), nullptr);
    EXPECT_EQ(fManager->FindSession(attacker->SessionID()), attacker);
    ASSERT_EQ(login.fCookiesOut.size(), 1u);
    EXPECT_EQ(login.fCookiesOut.front().Value, attacker->SessionID());
}

// A page run holds its session's lock for the whole run (the application
// scripter does). The session list must never wait for it: not the first-request
// matching of other requests of the address, nor the host name the resolver
// brings, nor the look-ups of other visitors, or every new visitor waits for
// that page (and its database work) to end.
TEST_F(Sessions, ARunningPageHoldsUpNoOtherRequest) {
    TcWebSession* running = Request("10.5.5.5", "Browser/1.0", "", "").first;
    ASSERT_NE(running, nullptr);
    std::promise<void> locked, done;
    std::thread page([&] {
        running->Lock();
        locked.set_value();
        done.get_future().wait();
        running->Unlock();
    });
    locked.get_future().wait();
    auto others = std::async(std::launch::async, [&] {
        std::vector<TcWebSession*> sessions;
        sessions.push_back(Request("10.5.5.5", "Browser/1.0", "", "").first); // matched to it
        sessions.push_back(Request("10.5.5.5", "Other/2.0", "", "").first);   // passes it by
        TcStatsPageHit hit;
        hit.RemoteAddress = "10.5.5.5";
        hit.SessionID = running->SessionID();
        fManager->HostNameOfHit(hit, true);
        return sessions;
    });
    const bool answered = others.wait_for(5s) == std::future_status::ready;
    EXPECT_TRUE(answered) << "the session list waited for a running page";
    done.set_value();
    page.join();
    const std::vector<TcWebSession*> sessions = others.get();
    EXPECT_EQ(sessions[0], running);
    EXPECT_NE(sessions[1], running);
}

TEST_F(Sessions, AClientThatNeverKeepsItsCookieHasBoundedSessions) {
    // past the first-request window every request of such a client makes a
    // session; an address keeps a bounded number of the unused ones
    for (int i = 0; i < 300; ++i)
        Request("127.0.0.1", "NoCookies/" + std::to_string(i), "", "");
    EXPECT_LE(fManager->SessionCount(), static_cast<int>(kMaxUnconfirmedSessionsPerAddress));
    // expired, they are freed rather than kept two days for the statistics
    // also one that several requests shared (within the first-request window),
    // while a crawler's shared session is kept
    TcWebSession* shared = nullptr;
    for (int i = 0; i < 5; ++i) {
        shared = Request("127.0.0.3", "NoCookies/shared", "", "").first;
        shared->Hit(fManager->Site(0), "/page.html");
    }
    EXPECT_EQ(shared->HitCount(), 5);
    TcWebSession* crawler = Request("198.51.100.1", "ExampleBot/1.0", "", "").first;
    crawler->Hit(fManager->Site(0), "/a.html");
    crawler->Hit(fManager->Site(0), "/b.html");
    for (TcWebSession* session : {shared, crawler})
        session->SetTimeOutDateTime(0.001 / 86400);
    fManager->SetDefaultSessionTimeout(0);
    for (int i = 0; i < 10; ++i)
        Request("127.0.0.2", "NoCookies/" + std::to_string(i), "", "");
    std::this_thread::sleep_for(5ms);
    fManager->FlushSessions(false);
    EXPECT_EQ(fManager->FlushedSessionCount(), 1);
    EXPECT_EQ(fManager->FindSession(crawler->SessionID(), true), crawler);
}

TEST_F(Sessions, ASessionHandedToARequestIsNotFreedBeforeTheRequestIsAdmitted) {
    // a request that got its new session and is not admitted yet, while the
    // same cookie-less client makes many more (each dropping the oldest unused)
    auto waiting = std::make_unique<TcWebConnectionScriptable>(*fManager, fManager->Site(0));
    waiting->fClientIP = "127.0.0.9";
    waiting->fUserAgent = "NoCookies/first";
    TcWebSession* handed = fManager->GetSession(*waiting);
    ASSERT_NE(handed, nullptr);
    const std::string id = handed->SessionID();
    const auto flood = [&] {
        for (size_t i = 0; i < 2 * kMaxUnconfirmedSessionsPerAddress; ++i)
            Request("127.0.0.9", "NoCookies/" + std::to_string(i), "", "");
    };
    handed->SetTimeOutDateTime(0.001 / 86400); // and a maintenance pass finds it idle past its time-out
    flood();
    std::this_thread::sleep_for(5ms);
    fManager->FlushSessions(false);
    ASSERT_EQ(fManager->FindSession(id, false), handed);
    waiting->SetSession(handed, false); // admitted: its slot keeps it
    flood();
    fManager->FlushSessions(false);
    EXPECT_EQ(fManager->FindSession(id, false), handed);
    EXPECT_EQ(handed->ConnectionCount(), 1);
    waiting.reset(); // the request ends: the session may go now
    std::this_thread::sleep_for(5ms);
    fManager->FlushSessions(false);
    EXPECT_EQ(fManager->FindSession(id, false), nullptr);
}

TEST_F(Sessions, CookielessClientsOnManyAddressesKeepABoundedNumberAndAreNotSaved) {
    auto [visitor, cookie] = Request("192.0.2.1", "Browser/1.0", "", "");
    ASSERT_EQ(Request("192.0.2.1", "Browser/1.0", cookie, "").first, visitor); // confirmed by its cookie
    for (size_t i = 0; i < kMaxUnconfirmedSessions + 300; ++i)
        Request("10." + std::to_string(i >> 16 & 255) + "." + std::to_string(i >> 8 & 255) + "." +
                    std::to_string(i & 255),
                "NoCookies/1.0", "", "");
    EXPECT_LE(fManager->SessionCount(), static_cast<int>(kMaxUnconfirmedSessions) + 1);
    EXPECT_EQ(Request("192.0.2.1", "Browser/1.0", cookie, "").first, visitor);

    // what a restart gets back: the visitor's session, none of the first visits
    TMemoryStream saved;
    fManager->SaveToStream(saved);
    saved.Seek(0, TSeekOrigin::soBeginning);
    TcWebManager restarted(nullptr, false);
    restarted.LoadFromStream(saved);
    EXPECT_EQ(restarted.SessionCount(), 1);
    EXPECT_NE(restarted.FindSession(visitor->SessionID(), false), nullptr);
}

TEST_F(Sessions, ClientsWithoutCookiesUseTheUrlAndSearchEnginesShareOne) {
    auto [session, cookie] = Request("192.0.2.5", "Browser/1.0", "", "");
    EXPECT_EQ(Request("192.0.2.5", "Browser/1.0", "", session->SessionID()).first, session);
    EXPECT_EQ(session->CookieState(), TcSessionCookieState::scsCookiesDisabled);

    auto [bot, botCookie] = Request("198.51.100.1", "ExampleBot/2.1", "", "");
    EXPECT_EQ(botCookie, "");
    EXPECT_TRUE(bot->IsSearchEngine());
    EXPECT_EQ(Request("198.51.100.2", "ExampleBot/2.1", "", "").first, bot);

    // A malformed identifier (any site can link one) is ignored and costs nothing.
    for (const char* id : {"http://evil.example/", "HTTP://x", "x", "0123456789abcdef0123456789abcdeg"}) {
        SCOPED_TRACE(id);
        TcWebSession* got = Request("203.0.113.7", "Browser/1.0", "", id).first;
        ASSERT_NE(got, nullptr);
        EXPECT_FALSE(got->IsBlockedAccessSession());
        EXPECT_FALSE(fManager->IsAddressBlocked("203.0.113.7"));
    }
    // Penalty points still block an address.
    fManager->AddInvalidAccess("203.0.113.7", 100);
    TcWebSession* blocked = Request("203.0.113.7", "Other/1.0", "", "").first;
    EXPECT_TRUE(blocked->IsBlockedAccessSession());
    EXPECT_EQ(Request("203.0.113.7", "Other/1.0", "", "").first, blocked);
}

TEST_F(Sessions, RestrictedStatesGiveNoNewSessions) {
    auto [session, cookie] = Request("10.1.2.3", "Browser/1.0", "", "");
    fManager->SetState(TcServerState::ssDenyNewSessions);
    EXPECT_EQ(Request("10.1.2.3", "Browser/1.0", cookie, "").first, session);
    EXPECT_EQ(Request("10.5.5.5", "Browser/1.0", "", "").first, nullptr);
    fManager->SetState(TcServerState::ssInMaintenance);
    EXPECT_EQ(Request("10.1.2.3", "Browser/1.0", cookie, "").first, nullptr);
}

TEST_F(Sessions, AdmissionWaitsForAFreeSlot) {
    fManager->SetMaxConnectionsPerSession(2);
    TcWebSession session(fManager.get(), "10.0.0.1", "x");
    session.Enter();
    session.Enter();
    std::atomic<bool> admitted{false};
    std::thread third([&] {
        session.Enter();
        admitted = true;
        session.Leave();
    });
    std::this_thread::sleep_for(100ms);
    EXPECT_FALSE(admitted);
    session.Leave();
    third.join();
    EXPECT_TRUE(admitted);
    session.Leave();
    fManager->SetMaxConnectionsPerSession(0);
    for (int i = 0; i < 20; ++i)
        session.Enter(); // no limit
}

TEST_F(Sessions, TheSavedSessionFileRoundTripsAndOlderVersionsLoad) {
    auto [session, cookie] = Request("10.1.2.3", "Browser/1.0", "", "");
    session->SetData("Role", "Admin");
    session->AddScriptInclude("{$I common}");
    session->AddInitializationMethod("init");
    session->Hit(fManager->Site(0), "/index.html?a=1");
    fManager->AddInvalidAccess("203.0.113.9", 4, "abc");
    fManager->AddLog(TWebLog::wlError, "an error");
    TMemoryStream first;
    fManager->SaveToStream(first);

    TcWebManager loaded(nullptr, false);
    loaded.AddSite(std::make_unique<TcWebSite>("demo", fs::temp_directory_path().string()));
    first.SetPosition(0);
    loaded.LoadFromStream(first);
    TMemoryStream second;
    loaded.SaveToStream(second);
    EXPECT_EQ(first.ToString(), second.ToString());
    TcWebSession* back = loaded.FindSession(session->SessionID());
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->GetData("ROLE"), "Admin");
    EXPECT_EQ(back->HitCount(), 1);
    EXPECT_EQ(back->LastWebSite(), loaded.Site(0));

    // A version-2 file: one session, then the flushed list and the log.
    TMemoryStream old;
    old.WriteInt32(2);
    old.WriteInt32(1);
    WriteStringToStream(old, "0123456789abcdef0123456789abcdef");
    WriteStringToStream(old, "10.0.0.1");
    WriteStringToStream(old, "host");
    old.WriteDouble(45000.5); // last action
    old.WriteInt32(1);
    WriteStringToStream(old, "A=1");
    old.WriteInt32(0); // no hits
    old.WriteDouble(20.0 / 1440);
    WriteStringToStream(old, "");
    old.WriteInt32(0); // flushed sessions
    old.WriteInt32(1);
    WriteStringToStream(old, "old log line");
    TcWebManager fromOld(nullptr, false);
    old.SetPosition(0);
    fromOld.LoadFromStream(old);
    TcWebSession* v2 = fromOld.FindSession("0123456789abcdef0123456789abcdef");
    ASSERT_NE(v2, nullptr);
    EXPECT_EQ(v2->CreatedOn(), 45000.5);
    EXPECT_EQ(v2->UserAgent(), "");
    EXPECT_EQ(v2->Referer(), "");
    EXPECT_EQ(v2->DataTransferTotalBytes(), 0);
    EXPECT_EQ(v2->GetData("A"), "1");
    EXPECT_EQ(fromOld.LogLines(TWebLog::wlError), std::vector<std::string>{"old log line"});

    // Every shorter file is refused or read up to where it breaks, never a crash.
    std::string bytes = first.ToString();
    for (size_t n = 0; n < bytes.size(); n += 3) {
        TcWebManager partial(nullptr, false);
        TMemoryStream cut(bytes.substr(0, n));
        try {
            partial.LoadFromStream(cut);
        } catch (const Exception&) {
        }
    }
}

TEST_F(Sessions, ADamagedFileStartsFresh) {
    auto folder = fs::temp_directory_path() / ("vorses-" + std::to_string(::getpid()));
    fs::remove_all(folder);
    fManager->SetCacheFolder(folder.string());
    Request("10.1.2.3", "Browser/1.0", "", "");
    fManager->SaveSessions();
    ASSERT_TRUE(fs::exists(fManager->SavedSessionFileName()));
    std::ofstream(fManager->SavedSessionFileName(), std::ios::binary | std::ios::trunc)
        << "\x0e\0\0\0garbage";
    TcWebManager restarted(nullptr, false);
    restarted.SetCacheFolder(folder.string());
    restarted.LoadSavedSessions();
    EXPECT_EQ(restarted.SessionCount(), 0);
    EXPECT_FALSE(restarted.LogLines(TWebLog::wlError).empty());
    fs::remove_all(folder);
}

TEST_F(Sessions, CrawlersAndChangingAgentsOnManyThreadsNeverDeadlock) {
    // Crawler requests walk the session list and read each session's agent
    // (list lock, then session lock) while other threads change the agents of
    // live sessions, which asks whether the agent is a search engine.
    std::vector<TcWebSession*> visitors;
    for (int i = 0; i < 8; ++i)
        visitors.push_back(Request("10.2.0." + std::to_string(i), "Browser/1.0", "", "").first);
    auto run = std::async(std::launch::async, [&] {
        std::vector<std::thread> threads;
        for (int t = 0; t < 8; ++t)
            threads.emplace_back([&, t] {
                for (int i = 0; i < 1500; ++i) {
                    if (t % 2 == 0) {
                        Request("198.51.100." + std::to_string(t), "ExampleBot/" + std::to_string(i % 3), "",
                                "");
                    } else {
                        TcWebSession* visitor = visitors[static_cast<size_t>(i % 8)];
                        visitor->SetUserAgent(i % 2 ? "ExampleBot/9" : "Browser/" + std::to_string(t));
                        Request("10.3.0." + std::to_string(t), "Browser/1.0", "", "");
                    }
                }
            });
        for (auto& thread : threads)
            thread.join();
    });
    if (run.wait_for(60s) != std::future_status::ready) {
        ADD_FAILURE() << "the session locks deadlocked";
        std::_Exit(1); // the threads cannot be joined
    }
    run.get();
}

TEST_F(Sessions, ARequestWhoseAdmissionTimedOutGivesBackNoSlot) {
    fManager->SetMaxConnectionsPerSession(1);
    fManager->SetConnectionReadTimeoutSeconds(1);
    auto [session, cookie] = Request("10.1.2.3", "Browser/1.0", "", "");
    session->Touch();
    session->Enter(); // the one slot is taken
    {
        TcWebConnectionScriptable waiting(*fManager, fManager->Site(0));
        EXPECT_THROW(waiting.SetSession(session, false), Exception);
    }
    EXPECT_EQ(session->ConnectionCount(), 1); // still the one request that holds it
    session->Leave();
    EXPECT_EQ(session->ConnectionCount(), 0);
}

TEST(HostNames, TheResolvedAddressesAreBounded) {
    TcWebManager manager(nullptr, false);
    manager.SetHostNameLookup([](const std::string& aAddress) {
        return aAddress.back() == '7' ? std::string("seven.example") : std::string();
    });
    manager.SetMaxResolvedAddresses(100);
    for (int i = 0; i < 300; ++i)
        manager.ResolveHostName("10.0." + std::to_string(i / 256) + "." + std::to_string(i % 256));
    EXPECT_LE(manager.ResolvedAddressCount(), 100u);
    EXPECT_EQ(manager.ResolveHostName("10.0.0.7"), "seven.example");
}

TEST(WebLogs, AFullLogTakesALineInConstantTime) {
    TcWebManager manager(nullptr, false);
    for (int i = 0; i < 49900; ++i)
        manager.AddLog(TWebLog::wlError, "old");
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 20000; ++i)
        manager.AddLog(TWebLog::wlError, "line " + std::to_string(i));
    EXPECT_LT(std::chrono::steady_clock::now() - start, 3000ms);
    const std::vector<std::string> lines = manager.LogLines(TWebLog::wlError);
    ASSERT_EQ(lines.size(), 49900u);
    EXPECT_NE(lines.front().find(" - old"), std::string::npos);
    EXPECT_NE(lines[lines.size() - 20000].find(" - line 0"), std::string::npos);
    EXPECT_NE(lines.back().find(" - line 19999"), std::string::npos);
}

TEST_F(Sessions, ASessionKeepsAtMostItsLimitOfPageHits) {
    fManager->SetMaxPageHitsLog(50);
    auto [session, cookie] = Request("10.1.2.3", "Browser/1.0", "", "");
    for (int i = 0; i < 1000; ++i)
        session->Hit(fManager->Site(0), "/page" + std::to_string(i) + ".html");
    EXPECT_EQ(session->HitCount(), 50);
    EXPECT_EQ(session->PageHits().back().fPath, "/page999.html");
    EXPECT_EQ(session->PageHits().front().fPath, "/page950.html");
    // nor more of a request's address than a hit keeps (cut before a whole character)
    const std::string query =
        "/page.html?q=" + std::string(kMaxPageHitPath - 17, 'x') + "\xC3\xA9" + std::string(100000, 'y');
    session->Hit(fManager->Site(0), query);
    const std::string kept = session->PageHits().back().fPath;
    EXPECT_LE(kept.size(), kMaxPageHitPath);
    EXPECT_EQ(kept, query.substr(0, kMaxPageHitPath - 4) + "...");
}

} // namespace
} // namespace vor
