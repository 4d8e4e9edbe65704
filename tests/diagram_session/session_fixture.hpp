// What the session-bound diagram tests share: a developer's session on a
// platform database of its own, which records the dispatch events it is
// asked to broadcast and, when given a dispatcher, queues them there.
#pragma once

#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

#include "core/message_dispatch.hpp"
#include "core/text_routines.hpp"
#include "db/query.hpp"
#include "db/query_field.hpp"
#include "fixtures/platform_database.hpp"
#include "platform/scripts/platform_compiler.hpp"
#include "platform/session/base_session.hpp"
#include "platform/session/session_classes.hpp"
#include "platform/session/vor_transaction.hpp"

namespace vor::test {

class TDiagramTestSession : public TcBaseSession {
public:
    std::string GetCacheFolder() override {
        std::filesystem::create_directories(CacheFolder);
        return CacheFolder;
    }
    void BroadcastDelayedMessage(const void* aSender, int32_t aDispatchEvent, int32_t aMessage,
                                 TcMessageDispatch_EventOptionSet aOptions) override {
        Broadcasts.push_back({aSender, aDispatchEvent, aMessage});
        if (Dispatch) Dispatch->BroadcastDelayed(aSender, aDispatchEvent, aMessage, aOptions);
    }
    struct TBroadcast {
        const void* Sender;
        int32_t Event;
        int32_t Message;
    };
    std::vector<TBroadcast> Broadcasts;
    //! Where the events go on to their listeners (not owned); none: only recorded.
    TcMessageDispatch* Dispatch = nullptr;
    std::string CacheFolder;
};

class DiagramSessionTest : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterFirebirdSession();
        RegisterPlatformScriptCompiler();
        Database = std::make_unique<PlatformDatabase>(false);
        const std::string ini = Database->Folder() + "/project.ini";
        SaveStringAsUTF8("[Common]\nApplicationIdentifier=TESTAPP\n[Database]\nMain=" + Database->Path() +
                             "\n",
                         ini, false);
        Session = std::make_unique<TDiagramTestSession>();
        Session->CacheFolder = Database->Folder() + "/cache";
        Session->SetIniFileName(ini);
        Session->LoadIniSettings();
        Session->UseCacheDB = false;
        Session->Login(kFirstUserName, "any", "Development");
    }
    void TearDown() override {
        Session.reset();
        Database.reset();
    }
    TcVorTransaction& CT() { return Session->CT(); }
    //! The rows of a query in the session's transaction, fields joined by "|".
    std::vector<std::string> Rows(const std::string& aSQL) {
        std::vector<std::string> rows;
        auto query = CT().ExecQry(aSQL);
        for (; !query->Eof(); query->Next()) {
            std::string row;
            for (int i = 0; i < query->FieldCount(); ++i)
                row += (i ? "|" : "") +
                       (query->Fields(i).IsNull() ? std::string("<null>") : query->Fields(i).AsString());
            rows.push_back(row);
        }
        return rows;
    }
    //! The rows of a query on a connection of its own (what is committed).
    std::vector<std::string> Committed(const std::string& aSQL) {
        auto db = Database->Connect();
        return QueryRows(*db, aSQL);
    }

    std::unique_ptr<PlatformDatabase> Database;
    std::unique_ptr<TDiagramTestSession> Session;
};

} // namespace vor::test
