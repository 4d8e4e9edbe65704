// The order application of the web application tests and benchmarks, in a
// real embedded platform database: orders (a number, a required date, a
// memo remark and a status) with their order lines as a detail grid, a FORM
// view of them, and web sessions logged in as the first user.
#pragma once

#include <memory>
#include <string>

#include "core/text_routines.hpp"
#include "firebird/services/dataset_ibx.hpp"
#include "fixtures/platform_database.hpp"
#include "platform/actions/default_actions.hpp"
#include "platform/cachedb/session_cache_db.hpp"
#include "platform/scripts/platform_compiler.hpp"
#include "platform/session/session_classes.hpp"
#include "web/app/base_web_session.hpp"
#include "web/app/web_screens.hpp"

namespace vor::test {

// The form view of the orders. The relation FK1_OrderLine is the foreign key that the constructor
// of TWebOrderApp registers as 8062; it ties the lines to the current order. AutoCommit = N leaves
// a posted change uncommitted, which the session tests rely on, and the ampersand in the caption
// gives the pages something to escape.
inline const char* kWebOrderForm =
    "Version = 5\n"
    "Form\n"
    "  Caption = Orders & more\n"
    "  AutoCommit = N\n"
    "  Dataset\n"
    "    Identifier = Orders\n"
    "    SQL = SELECT ID, Customer, OrderDate, Status, Remark FROM Orders\n"
    "    OrderBy = ID\n"
    "    FullTableScan = Y\n"
    "  End\n"
    "  Dataset\n"
    "    Identifier = OrderLine\n"
    "    SQL = SELECT ID, Orders, SeqNr, Quantity FROM OrderLine\n"
    "    OrderBy = SeqNr\n"
    "    Relation = FK1_OrderLine\n"
    "  End\n"
    "  Frame\n    Identifier = Main\n    Dataset = Orders\n    Location = 1\n"
    "    InitialLayout = R\n  End\n"
    "  Frame\n    Identifier = Lines\n    Dataset = OrderLine\n    Location = 2\n"
    "    InitialLayout = G\n    DisplayGridRows = 20\n  End\n"
    "End\n";

// Two pages on the same data set, linked both ways: One names Two as its NextPage, and Two names
// One as its BackPage. Renaming a page means changing the other page's link too.
inline const char* kWebOrderWizard =
    "Version = 5\n"
    "Wizard\n"
    "  AllowCancel = Y\n"
    "  Dataset\n"
    "    Identifier = Orders\n"
    "    SQL = SELECT ID, Customer, OrderDate, Remark FROM Orders\n"
    "    OrderBy = ID\n"
    "    AutoOpen = Y\n"
    "  End\n"
    "  Page\n    Identifier = One\n    Dataset = Orders\n    NextPage = Two\n  End\n"
    "  Page\n    Identifier = Two\n    Dataset = Orders\n    BackPage = One\n  End\n"
    "End\n";

//! Three frames in location 1 and none in location 2.
inline const char* kWebTabsForm =
    "Version = 5\n"
    "Form\n"
    "  Dataset\n    Identifier = Orders\n"
    "    SQL = SELECT ID, Customer, Remark FROM Orders\n    OrderBy = ID\n  End\n"
    "  Frame\n    Identifier = First\n    Caption = F&irst\n    Dataset = Orders\n"
    "    Location = 1\n    Fields = CUSTOMER\n  End\n"
    "  Frame\n    Identifier = Second\n    Caption = Second\n    Dataset = Orders\n"
    "    Location = 1\n    Fields = REMARK\n  End\n"
    "  Frame\n    Identifier = Third\n    Caption = Third\n    Dataset = Orders\n"
    "    Location = 1\n  End\n"
    "End\n";

// Builds the whole application in its constructor: the registrations, the metadata rows, the views
// and the project file. After that Login can be called as often as needed, and each call gives a
// separate session on the same database. The sessions keep their cache below the database's
// folder, so they should end before this object does.
class TWebOrderApp {
public:
    TWebOrderApp() {
        // The registrations come before any connection or session is made. The fixture builds a
        // new application for each test, so within one test program they run repeatedly.
        RegisterFirebirdSession();
        RegisterFirebirdDataSetLayer();
        RegisterPlatformScriptCompiler();
        RegisterWebApplicationClasses();
        auto db = Database.Connect();
        // These rows describe tables to the platform and create none, so Orders and OrderLine
        // themselves must already exist in the database. Tables and domains go first because the
        // columns below refer to them by ID.
        for (const char* sql : {
                 "INSERT INTO Orv$Table (ID, Identifier, Name, PluralName) VALUES (8002, 'ORDERS', 'Order', "
                 "'Orders')",
                 "INSERT INTO Orv$Table (ID, Identifier, Name, PluralName) VALUES (8003, 'ORDERLINE', "
                 "'Order line', 'Order lines')",
                 "INSERT INTO Orv$Domain (ID, Identifier, Name, Datatype) VALUES (8043, 'DATE_', 'Date', "
                 "'DAT')",
                 "INSERT INTO Orv$Domain (ID, Identifier, Name, Datatype) VALUES (8044, 'NUMBER_', 'Number', "
                 "'INT')",
                 "INSERT INTO Orv$Domain (ID, Identifier, Name, Datatype, Length_) VALUES (8045, 'NOTE_', "
                 "'Note', "
                 "'MEM', 200)",
                 "INSERT INTO Orv$Domain (ID, Identifier, Name, Datatype, Length_) VALUES (8046, 'STATUS_', "
                 "'Status', 'CHR', 1)",
             })
            db->ExecSQL(sql);
        struct TColumn {
            int ID, Table, SeqNr;
            const char *Identifier, *Name, *Required;
            int Domain;
        };
        // The last number is the domain's ID, which gives the data type. The row of 8018, for
        // example, makes ORDERDATE the third column of table 8002, required and of the date domain
        // 8043. The IDs 8015, 8016, 8051 and 8052 are used again in the statements further down,
        // so change them in both places.
        const TColumn columns[] = {
            {8015, 8002, 1, "ID", "Id", "N", 8044},
            {8017, 8002, 2, "CUSTOMER", "Customer", "Y", 8044},
            {8018, 8002, 3, "ORDERDATE", "Order date", "Y", 8043},
            {8019, 8002, 4, "STATUS", "Status", "N", 8046},
            {8016, 8002, 5, "REMARK", "Remark", "N", 8045},
            {8051, 8003, 1, "ID", "Id", "N", 8044},
            {8052, 8003, 2, "ORDERS", "Order", "Y", 8044},
            {8053, 8003, 3, "SEQNR", "Line", "Y", 8044},
            {8055, 8003, 4, "QUANTITY", "Quantity", "Y", 8044},
        };
        // One statement serves all columns. The loop sets all seven parameters each time, so no
        // value of the previous column stays behind.
        auto column = db->Transaction().CreateQry(
            "INSERT INTO Orv$Column (ID, Orv$Table, SeqNr, Identifier, Name, Required, Orv$Domain) "
            "VALUES (:ID, :T, :S, :I, :N, :R, :D)");
        for (const TColumn& c : columns) {
            column->ParamByName("ID").SetAsInteger(c.ID);
            column->ParamByName("T").SetAsInteger(c.Table);
            column->ParamByName("S").SetAsInteger(c.SeqNr);
            column->ParamByName("I").SetAsString(c.Identifier);
            column->ParamByName("N").SetAsString(c.Name);
            column->ParamByName("R").SetAsString(c.Required);
            column->ParamByName("D").SetAsInteger(c.Domain);
            column->Execute();
        }
        // These need the columns in place. The order within the list matters too: an index comes
        // before its index column, and foreign key 8062 before the update that enters it in column
        // 8052, since the key and its column refer to each other.
        for (
            const char* sql : {
                "UPDATE Orv$Column SET DisplayHeight = 3, DisplayLength = 30 WHERE ID = 8016",
                "INSERT INTO Orv$Index (ID, Identifier, Orv$Table, Primary_, Unique_) VALUES (8022, "
                "'PK_ORDERS', 8002, 'Y', 'Y')",
                "INSERT INTO Orv$IndexColumn (ID, Orv$Index, Orv$Column, SeqNr) VALUES (8032, 8022, 8015, 1)",
                "INSERT INTO Orv$Index (ID, Identifier, Orv$Table, Primary_, Unique_) VALUES (8023, "
                "'PK_ORDERLINE', 8003, 'Y', 'Y')",
                "INSERT INTO Orv$IndexColumn (ID, Orv$Index, Orv$Column, SeqNr) VALUES (8033, 8023, 8051, 1)",
                "INSERT INTO Orv$ForeignKey (ID, Identifier, Orv$BaseTable, Orv$BaseColumn, Orv$RefTable, "
                "Orv$RefColumn) VALUES (8062, 'FK1_ORDERLINE', 8003, 8052, 8002, 8015)",
                "UPDATE Orv$Column SET Orv$ForeignKey = 8062 WHERE ID = 8052",
            })
            db->ExecSQL(sql);
        auto view = db->Transaction().CreateQry("INSERT INTO Orv$View (ID, Orv$ViewType, Identifier, Name, "
                                                "ViewScript, CodeScript) VALUES (:ID, :T, :I, :I, :S, '')");
        const struct {
            int ID;
            const char *Type, *Identifier, *Script;
        } views[] = {{8501, "FORM", "ORDERFORM", kWebOrderForm},
                     {8502, "WIZA", "NEWORDER", kWebOrderWizard},
                     {8503, "FORM", "TABSFORM", kWebTabsForm}};
        for (const auto& v : views) {
            view->ParamByName("ID").SetAsInteger(v.ID);
            view->ParamByName("T").SetAsString(v.Type);
            view->ParamByName("I").SetAsString(v.Identifier);
            view->ParamByName("S").SetAsString(v.Script);
            view->Execute();
        }
        // Everything so far ran in one transaction. Sessions open their own connections and would
        // not see the metadata without this commit.
        db->Transaction().Commit();
        Ini = Database.Folder() + "/project.ini";
        // The session finds its database through this file: Main points to the file of the
        // embedded database, whose path differs from one application to the next.
        SaveStringAsUTF8("[Common]\nApplicationIdentifier=ORDERAPP\n[Database]\nMain=" + Database.Path() +
                             "\n",
                         Ini, false);
    }
    //! A web session logged in as the first user, with the cache of the metadata.
    std::unique_ptr<TcBaseWebSession> Login() {
        auto session = std::make_unique<TcBaseWebSession>(nullptr, Ini);
        // Set before the login, so that the session's folder is created below the database's
        // folder and not elsewhere.
        session->CacheFolderBase = Database.Folder() + "/cache";
        session->Login(kFirstUserName, "any", "Application");
        // Built only when the login has not supplied one, and after the login because it is built
        // from the session itself.
        if (!session->CacheDB())
            session->SetCacheDB(std::make_unique<TcSessionCacheDB>(BuildSessionCacheDB(*session)));
        return session;
    }
    // Declared below the constructor but initialised before its body runs, so the body can connect
    // at once. It also stands before Ini, whose path lies in its folder.
    PlatformDatabase Database{true};
    std::string Ini;
};

//! Opens the order form through the session's presenter, as an action of the root does.
inline TcwiForm& OpenOrderForm(TcBaseWebSession& aSession, const std::string& aKey = "1",
                               const std::string& aView = "ORDERFORM") {
    TcVariables variables;
    // Selects the record to open: the default "1" is the order with ID 1.
    variables.AddOrUpdate("KeyValue", aKey);
    // The lock has to span both the action and the reading of its result, since the opened screen
    // is fetched from the session and not returned by ShowForm. It ends on return, while the form
    // lives on in the session.
    TcWebSessionLock lock(aSession, nullptr, &aSession.RootWebItem(), &aSession.RootWebItem());
    aSession.Actions().ShowForm(aView, nullptr, {}, &variables, nullptr);
    // The cast gives null both when nothing was opened and when the result is another kind of
    // screen, so either case ends in the exception.
    auto* form = dynamic_cast<TcwiForm*>(aSession.LockResultWebItem());
    if (!form) throw Exception("the form did not open");
    // The session owns the form; the reference holds until the form is closed or the session is
    // finalized.
    return *form;
}

//! Opens the order wizard likewise.
inline TcwiWizard& OpenOrderWizard(TcBaseWebSession& aSession) {
    TcVariables variables;
    // The wizard opens on order 2, not on the order that the form takes by default, so a test
    // using both works on different records.
    variables.AddOrUpdate("KeyValue", "2");
    TcWebSessionLock lock(aSession, nullptr, &aSession.RootWebItem(), &aSession.RootWebItem());
    aSession.Actions().ShowWizard("NEWORDER", nullptr, {}, &variables, nullptr);
    auto* wizard = dynamic_cast<TcwiWizard*>(aSession.LockResultWebItem());
    if (!wizard) throw Exception("the wizard did not open");
    return *wizard;
}

} // namespace vor::test
