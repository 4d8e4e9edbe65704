// The order application the main road runs on, in a real embedded platform
// database: customers, orders and their order lines described in the
// metadata (the order's customer is a lookup), a FORM view of orders with
// their lines as a detail grid, and the DATA view of ORDERS whose code
// script has an AfterPost rule that writes through the session (and refuses
// a remark "Refused"). Sessions log in as the programs do, taking the
// stored cache; the script compiler installed counts its compiles. Used by
// the main road's test and its benchmark.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "core/text_routines.hpp"
#include "firebird/services/dataset_ibx.hpp"
#include "fixtures/platform_database.hpp"
#include "platform/actions/default_actions.hpp"
#include "platform/actions/headless_presenter.hpp"
#include "platform/cachedb/session_cache_db.hpp"
#include "platform/scripts/platform_compiler.hpp"
#include "platform/session/base_session.hpp"
#include "platform/session/presenter.hpp"
#include "platform/session/session_classes.hpp"
#include "platform/views/action_defs.hpp"
#include "platform/views/view_loading.hpp"

namespace vor::test {

//! Every compile of any script made through the installed compiler class.
inline std::atomic<int> gMainRoadCompiles{0};

class TCountingCompiler : public TVorlaneScriptCompiler {
protected:
    void BeforeCompile() override {
        ++gMainRoadCompiles;
        TVorlaneScriptCompiler::BeforeCompile();
    }
};

inline const char* kOrderFormScript = "Version = 5\n"
                                      "Form\n"
                                      "  Dataset\n"
                                      "    Identifier = Orders\n"
                                      "    SQL = SELECT ID, Customer, OrderDate, Remark FROM Orders\n"
                                      "    OrderBy = ID\n"
                                      "    LogChanges = Y\n"
                                      "  End\n"
                                      "  Dataset\n"
                                      "    Identifier = OrderLine\n"
                                      "    SQL = SELECT ID, Orders, SeqNr, Product, Quantity FROM OrderLine\n"
                                      "    OrderBy = SeqNr\n"
                                      "    Relation = FK1_OrderLine\n"
                                      "  End\n"
                                      "End\n";

//! The dataset view of ORDERS: a plural name for every screen of the table.
inline const char* kOrdersDataScript = "Version = 5\n"
                                       "Dataset\n"
                                       "  PluralName = Order book\n"
                                       "End\n";

//! Its code: the AfterPost rule notes the order at its customer.
inline std::string OrdersCode(const std::string& aNote) {
    return "procedure RegisterHandlers;\n"
           "begin\n"
           "  RegisterHandler(drAfterPost, 'AfterPost', '');\n"
           "end;\n"
           "\n"
           "procedure AfterPost;\n"
           "begin\n"
           "  if AsString('REMARK') = 'Refused' then EUsr('This order is refused');\n"
           "  ExecSQLF('UPDATE Customer SET City = %s WHERE ID = %s', ['" +
           aNote + " ' + Dataset.KeyValue, AsString('CUSTOMER')]);\n" + "end;\n";
}

//! The session's messages, kept.
class TRecordingPresenter : public TcHeadlessPresenter {
public:
    void ShowMessage(const std::string& aMessage) override { Messages.push_back(aMessage); }
    std::vector<std::string> Messages;
};

class TMainRoadSession : public TcBaseSession {
public:
    std::string GetCacheFolder() override { return CacheFolder; }
    std::string CacheFolder;
};

class TMainRoadApp {
public:
    TMainRoadApp() {
        RegisterFirebirdSession();
        RegisterFirebirdDataSetLayer();
        RegisterCacheDB();
        // the platform's compiler with the cache build's script steps, then the counting class
        RegisterPlatformScriptCompiler();
        gScriptCompilerClass = [] { return std::make_unique<TCountingCompiler>(); };
        auto db = Database.Connect();
        for (const char* sql : {
                 "INSERT INTO Orv$Table (ID, Identifier, Name, PluralName) VALUES (8001, 'CUSTOMER', "
                 "'Customer', 'Customers')",
                 "INSERT INTO Orv$Table (ID, Identifier, Name, PluralName) VALUES (8002, 'ORDERS', 'Order', "
                 "'Orders')",
                 "INSERT INTO Orv$Table (ID, Identifier, Name, PluralName) VALUES (8003, 'ORDERLINE', "
                 "'Order line', 'Order lines')",
                 "INSERT INTO Orv$Domain (ID, Identifier, Name, Datatype) VALUES (8043, 'DATE_', 'Date', "
                 "'DAT')",
                 "INSERT INTO Orv$CachedQuery (ID, Identifier, Orv$CachedQueryType, SQL) VALUES (8071, "
                 "'CUSTOMERS', 'C', 'SELECT ID, Name FROM Customer')",
             })
            db->ExecSQL(sql);
        // (ID, table, order, identifier, name, required, domain, lookup)
        struct TColumn {
            int ID, Table, SeqNr;
            const char *Identifier, *Name, *Required;
            int Domain, CachedQuery;
        };
        const TColumn columns[] = {
            {8011, 8001, 1, "ID", "Id", "N", 0, 0},
            {8012, 8001, 2, "CODE", "Code", "Y", 0, 0},
            {8013, 8001, 3, "NAME", "Name", "Y", 0, 0},
            {8014, 8001, 4, "CITY", "City", "N", 0, 0},
            {8015, 8002, 1, "ID", "Id", "N", 0, 0},
            {8016, 8002, 2, "REMARK", "Remark", "N", 0, 0},
            {8017, 8002, 3, "CUSTOMER", "Customer", "Y", 0, 8071},
            {8018, 8002, 4, "ORDERDATE", "Order date", "Y", 8043, 0},
            {8051, 8003, 1, "ID", "Id", "N", 0, 0},
            {8052, 8003, 2, "ORDERS", "Order", "Y", 0, 0},
            {8053, 8003, 3, "SEQNR", "Line", "Y", 0, 0},
            {8054, 8003, 4, "PRODUCT", "Product", "Y", 0, 0},
            {8055, 8003, 5, "QUANTITY", "Quantity", "Y", 0, 0},
        };
        auto column = db->Transaction().CreateQry(
            "INSERT INTO Orv$Column (ID, Orv$Table, SeqNr, Identifier, Name, Required, Orv$Domain, "
            "Orv$CachedQuery) VALUES (:ID, :T, :S, :I, :N, :R, NULLIF(:D, 0), NULLIF(:Q, 0))");
        for (const TColumn& c : columns) {
            column->ParamByName("ID").SetAsInteger(c.ID);
            column->ParamByName("T").SetAsInteger(c.Table);
            column->ParamByName("S").SetAsInteger(c.SeqNr);
            column->ParamByName("I").SetAsString(c.Identifier);
            column->ParamByName("N").SetAsString(c.Name);
            column->ParamByName("R").SetAsString(c.Required);
            column->ParamByName("D").SetAsInteger(c.Domain);
            column->ParamByName("Q").SetAsInteger(c.CachedQuery);
            column->Execute();
        }
        for (
            const char* sql : {
                "INSERT INTO Orv$Index (ID, Identifier, Orv$Table, Primary_, Unique_) VALUES (8021, "
                "'PK_CUSTOMER', 8001, 'Y', 'Y')",
                "INSERT INTO Orv$IndexColumn (ID, Orv$Index, Orv$Column, SeqNr) VALUES (8031, 8021, 8011, 1)",
                "INSERT INTO Orv$Index (ID, Identifier, Orv$Table, Primary_, Unique_) VALUES (8022, "
                "'PK_ORDERS', 8002, 'Y', 'Y')",
                "INSERT INTO Orv$IndexColumn (ID, Orv$Index, Orv$Column, SeqNr) VALUES (8032, 8022, 8015, 1)",
                "INSERT INTO Orv$Index (ID, Identifier, Orv$Table, Primary_, Unique_) VALUES (8023, "
                "'PK_ORDERLINE', 8003, 'Y', 'Y')",
                "INSERT INTO Orv$IndexColumn (ID, Orv$Index, Orv$Column, SeqNr) VALUES (8033, 8023, 8051, 1)",
                "INSERT INTO Orv$ForeignKey (ID, Identifier, Orv$BaseTable, Orv$BaseColumn, Orv$RefTable, "
                "Orv$RefColumn) VALUES (8061, 'FK1_ORDERS', 8002, 8017, 8001, 8011)",
                "INSERT INTO Orv$ForeignKey (ID, Identifier, Orv$BaseTable, Orv$BaseColumn, Orv$RefTable, "
                "Orv$RefColumn) VALUES (8062, 'FK1_ORDERLINE', 8003, 8052, 8002, 8015)",
                "UPDATE Orv$Column SET Orv$ForeignKey = 8061 WHERE ID = 8017",
                "UPDATE Orv$Column SET Orv$ForeignKey = 8062 WHERE ID = 8052",
            })
            db->ExecSQL(sql);
        db->Transaction().Commit();
        AddView(8501, "FORM", "ORDERFORM", kOrderFormScript, "");
        AddView(8502, "DATA", "ORDERS", kOrdersDataScript, OrdersCode("Order"));
        Ini = Database.Folder() + "/project.ini";
        SaveStringAsUTF8("[Common]\nApplicationIdentifier=ORDERAPP\n[Database]\nMain=" + Database.Path() +
                             "\n",
                         Ini, false);
    }
    ~TMainRoadApp() { RegisterPlatformScriptCompiler(); }

    void AddView(int aID, const char* aType, const char* aIdentifier, const std::string& aScript,
                 const std::string& aCode) {
        auto db = Database.Connect();
        auto q = db->Transaction().CreateQry("INSERT INTO Orv$View (ID, Orv$ViewType, Identifier, Name, "
                                             "ViewScript, CodeScript) VALUES (:ID, :T, :I, :I, :S, :C)");
        q->ParamByName("ID").SetAsInteger(aID);
        q->ParamByName("T").SetAsString(aType);
        q->ParamByName("I").SetAsString(aIdentifier);
        q->ParamByName("S").SetAsString(aScript);
        q->ParamByName("C").SetAsString(aCode);
        q->Execute();
        db->Transaction().Commit();
    }
    void Exec(const std::string& aSQL) {
        auto db = Database.Connect();
        db->ExecSQL(aSQL);
        db->Transaction().Commit();
    }
    std::vector<std::string> Rows(const std::string& aSQL) {
        auto db = Database.Connect();
        std::vector<std::string> rows = QueryRows(*db, aSQL);
        db->Transaction().Commit();
        return rows;
    }

    //! A login as the programs make it: the stored cache is loaded (built
    //! again when it does not fit); role "Development" is a developer's.
    std::unique_ptr<TMainRoadSession> Login(const std::string& aRole) {
        auto session = std::make_unique<TMainRoadSession>();
        session->CacheFolder = Database.Folder() + "/cache";
        session->SetPresenter(&Presenter);
        session->SetIniFileName(Ini);
        session->LoadIniSettings();
        session->Login(kFirstUserName, "any", aRole);
        return session;
    }
    //! The developer's command: builds and stores the cache, which the
    //! session then uses.
    static void BuildCache(TcBaseSession& aSession) {
        aSession.SetCacheDB(std::make_unique<TcSessionCacheDB>(BuildSessionCacheDB(aSession)));
    }
    //! The FORM action of a menu entry on the view.
    static std::unique_ptr<TcActionDef> FormAction(const std::string& aIdentifier) {
        auto action = std::make_unique<TcActionDef>(nullptr, 5);
        action->SetStringAttribute(TcActionDef::idxType, "FORM");
        action->SetStringAttribute(TcActionDef::idxIdentifier, aIdentifier);
        return action;
    }

    PlatformDatabase Database{true};
    std::string Ini;
    TRecordingPresenter Presenter;
};

} // namespace vor::test
