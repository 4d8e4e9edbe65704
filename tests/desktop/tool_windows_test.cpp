// The shell's tool windows on a logged-in session: client information,
// active users, special characters, open windows, history, picture masks,
// user maintenance, the about box and the splash; a screenshot of each goes
// to screenshots/ in the test's build folder.
#include <QBuffer>
#include <QDir>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

#include "core/dialogs.hpp"
#include "core/exceptions.hpp"
#include "core/format.hpp"
#include "db/query.hpp"
#include "desktop/about_splash.hpp"
#include "desktop/desktop_test_support.hpp"
#include "desktop/exchange_lists.hpp"
#include "desktop/panel.hpp"
#include "desktop/sync_task_rule_sets.hpp"
#include "desktop/sync_window.hpp"
#include "desktop/tool_windows.hpp"
#include "desktop/user_maintenance_window.hpp"
#include "platform/cachedb/session_cache_db.hpp"
#include "platform/metadata/metadataset.hpp"
#include "platform/scripts/rule_sets.hpp"
#include "platform/session/base_user.hpp"
#include "platform/session/session_fixture.hpp"
#include "platform/session/vor_transaction.hpp"
#include "support/private_engine_root.hpp"

namespace vor {
namespace {

// The users the maintenance window makes live in a security database of
// this test program's own.
test::PrivateEngineRoot gEngineRoot;

// The folder is made relative to the working directory, and making it again when it exists does no
// harm. A picture that cannot be saved is reported by name through EXPECT, so the calling test
// still runs on to its end.
void Screenshot(QWidget& aWidget, const char* aName) {
    QDir().mkpath(QStringLiteral("screenshots"));
    EXPECT_TRUE(aWidget.grab().save(QStringLiteral("screenshots/") + aName)) << aName;
}

using test::Png;

// Logs in the first user for each test, with whatever pictures a derived fixture asks for already
// in the configuration table.
class ToolWindowsTest : public test::SessionTest {
protected:
    // The order matters: the base class comes first because AddConfig needs its Database, and the
    // pictures go in before the login so that the session starts with them present. LOGIN is made
    // 460 by 300 and any other picture 300 by 300; the about box test counts on the 460.
    void SetUp() override {
        SessionTest::SetUp();
        for (const char* picture : PicturesBeforeLogin())
            AddConfig(picture,
                      Png(std::string(picture) == "LOGIN" ? 460 : 300, 300, QColor(0x90, 0xB0, 0xD0)));
        LoginFirstUser();
    }
    // With no override there are no pictures at all, and the test of the missing login picture at
    // the end relies on that.
    virtual std::vector<const char*> PicturesBeforeLogin() const { return {}; }
    // Stores one picture under its identifier, always typed as png. It works on a connection of
    // its own, apart from the session's, and so has to commit for the session to see the row.
    void AddConfig(const std::string& aIdentifier, const std::string& aBytes) {
        auto db = Database->Connect();
        auto query =
            db->CreateQry("INSERT INTO Orv$Config (Identifier, Data, DataType) VALUES (:I, :D, 'png')");
        query->ParamByName("I").SetAsString(aIdentifier);
        TMemoryStream data(aBytes);
        query->ParamByName("D").LoadFromStream(data);
        query->Execute();
        db->Transaction().Commit();
    }
};

// Only the name and the ID vary between records; the tests tell the records apart by these two and
// may compare the rest with fixed text.
TcClientInfo Client(const char* aName, int32_t aID) {
    TcClientInfo info;
    info.ComputerID = aID;
    info.UserID = 3;
    info.ComputerName = aName;
    info.ApplicationUserName = "ANN";
    info.ComputerUserName = "ann";
    info.IPNumber = "10.0.0.5";
    info.CPU = "Intel Pentium III";
    info.Speed = 800;
    info.Features = "\t- Floating Point Unit on Chip";
    info.Printers = {"Lab", "Office"};
    return info;
}

TEST_F(ToolWindowsTest, ClientInformationListsTheCollectedRecordsAndASecondReplyReplacesThem) {
    TfClientInfo window(nullptr, Session.get());
    TMemoryStream reply;
    Client("PC-ONE", 1).SaveToStream(reply);
    Client("PC-TWO", 2).SaveToStream(reply);
    // Writing left the position at the end of the stream; without going back to 0 the load would
    // find nothing to read.
    reply.SetPosition(0);
    window.LoadCollected(reply);
    ASSERT_EQ(window.Clients().count(), 2);
    window.Clients().setCurrentRow(1);
    // The first three lines are enough to show that row 1 selects the second record. The printers
    // are checked separately, as the tail of the text.
    EXPECT_EQ(window.Client().toPlainText().split('\n').mid(0, 3),
              QStringList({"Computer ID: 2", "User ID: 3", "Computer name: PC-TWO"}));
    EXPECT_TRUE(window.Client().toPlainText().endsWith("Printers:\nLab\nOffice"));
    window.show();
    Screenshot(window, "client_info.png");

    TMemoryStream second;
    Client("PC-THREE", 3).SaveToStream(second);
    second.SetPosition(0);
    window.LoadCollected(second);
    EXPECT_EQ(window.Clients().count(), 1);
    EXPECT_EQ(window.Records().size(), 1u);
    // The new record is listed but not selected, so the text of the client shown before must be
    // gone as well.
    EXPECT_TRUE(window.Client().toPlainText().isEmpty());

    // a damaged reply changes nothing
    TMemoryStream damaged(std::string("\x01\x00", 2));
    // Two bytes are too few for a record, so the load has to end in a user error and not in a
    // half-filled list.
    EXPECT_THROW(window.LoadCollected(damaged), EUser);
    // A load that emptied the list before it had read the whole reply would fail here.
    EXPECT_EQ(window.Clients().item(0)->text(), "PC-THREE");
}

TEST_F(ToolWindowsTest, ActiveUsersShowTheCountMarkAndPickOne) {
    TfCEUsers window(nullptr, Session.get());
    // The first line is a heading and not a user: four lines come in and three users are listed.
    // Lines end in CR LF here and in a bare LF for the marks below, and both must be split
    // properly.
    window.SetUserList("users\r\nbob\r\nann\r\ncarl\r\n");
    EXPECT_EQ(window.List().count(), 3);
    EXPECT_EQ(window.Panel().TitleStrRight(), "3");
    EXPECT_EQ(window.List().item(0)->text(), "ann") << "sorted";
    window.SetUserMarks("marks\nbob\nzed\n");
    EXPECT_TRUE(window.IsMarked("bob"));
    EXPECT_FALSE(window.IsMarked("zed")) << "a user not in the list is no mark";
    EXPECT_FALSE(window.SelectButton().isEnabled());
    // Selecting is possible only with a current row. The users came as bob, ann, carl and are
    // sorted to ann, bob, carl, so row 2 is carl.
    window.List().setCurrentRow(2);
    EXPECT_TRUE(window.SelectButton().isEnabled());
    window.show();
    Screenshot(window, "active_users.png");
    // The click both records the chosen name and ends the window with mrOk; a caller needs the two
    // together.
    QTest::mouseClick(&window.SelectButton(), Qt::LeftButton);
    EXPECT_EQ(window.SelectedUser(), "carl");
    EXPECT_EQ(window.ModalResult(), mrOk);
}

TEST_F(ToolWindowsTest, SpecialCharactersShowTheirAltCodes) {
    // The language is set before the window is made, and the Dutch title and column heading
    // checked below depend on it.
    Session->SetLanguage(lNL);
    TfAsciiChart window(nullptr, Session.get());
    EXPECT_EQ(window.windowTitle(), "Speciale tekens");
    EXPECT_EQ(window.size(), QSize(565, 490));
    EXPECT_EQ(window.Grid(0).rowCount(), 16);
    EXPECT_EQ(window.Grid(3).rowCount(), 6);
    // Column 0 holds the Alt code and column 1 the character. Code 0128 is the euro sign in the
    // Windows-1252 code page but U+20AC in Unicode, so code and character cannot simply be the
    // same number.
    EXPECT_EQ(window.Grid(0).item(1, 0)->text(), "0128");
    EXPECT_EQ(window.Grid(0).item(1, 1)->text(), QString::fromUtf8("\u20ac"));
    EXPECT_EQ(window.Grid(0).item(2, 1)->text(), QString::fromUtf8("\u00b0"));
    // An empty row has no item in the cell, so code that walks the grid must expect a null pointer
    // there.
    EXPECT_EQ(window.Grid(0).item(7, 0), nullptr) << "a group's empty row";
    EXPECT_EQ(window.Grid(1).horizontalHeaderItem(1)->text(), "Teken");
    window.show();
    Screenshot(window, "special_characters.png");
}

TEST_F(ToolWindowsTest, OpenWindowsBringsAMinimisedOneBackRestored) {
    QMdiArea area;
    area.resize(600, 400);
    area.show();
    for (const char* title : {"Customers", "Orders"}) {
        // The area's subwindow takes ownership of the widget, which is why nothing deletes it
        // here.
        auto* inner = new QWidget;
        inner->setWindowTitle(title);
        area.addSubWindow(inner)->show();
    }
    // The list comes in order of creation by default, so index 1 is Orders, the same position it
    // has in the tool window's list.
    QMdiSubWindow* orders = area.subWindowList().at(1);
    orders->showMinimized();
    TfWindowList window(nullptr, Session.get(), area);
    ASSERT_EQ(window.List().count(), 2);
    // Row 0 is chosen at the start, so the test has to move to row 1 to reach the minimised
    // window.
    EXPECT_EQ(window.List().currentRow(), 0);
    window.List().setCurrentRow(1);
    window.show();
    Screenshot(window, "open_windows.png");
    // Nothing happens to the chosen window until the dialog closes with mrOk; this call stands in
    // for the OK button and does the restoring.
    window.done(mrOk);
    EXPECT_FALSE(orders->isMinimized());
}

TEST_F(ToolWindowsTest, HistoryListsTheNewestFirstAndPictureMasksAreTried) {
    Session->AddToHistory("1", "CUSTOMER", "Customer Five", nullptr);
    Session->AddToHistory("2", "ORDER", "Order 2", nullptr);
    {
        TfViewHistory window(nullptr, *Session);
        ASSERT_EQ(window.List().count(), 2);
        // Order 2 was added last and must come first.
        EXPECT_EQ(window.List().item(0)->text(), "Order 2");
        window.show();
        Screenshot(window, "history.png");
        // Closing with Cancel must not try to open the history entry.
        EXPECT_NO_THROW(window.done(mrCancel));
    }
    TfPictureMaskTest mask(nullptr, Session.get());
    EXPECT_EQ(mask.Valid().text(), "Text is valid") << "before anything is typed";
    // Each # stands for one digit: 12a fails on its third character and 123 passes. The verdict is
    // renewed on every change of the text, without a button.
    mask.Picture().setText("###");
    mask.Edit().setText("12a");
    EXPECT_EQ(mask.Valid().text(), "Text is not valid");
    mask.Edit().setText("123");
    EXPECT_EQ(mask.Valid().text(), "Text is valid");
    mask.show();
    Screenshot(mask, "picture_mask_test.png");
}

TEST_F(ToolWindowsTest, UserMaintenanceMakesAUserWhoLogsInAndDeactivatesHim) {
    // Making users needs a security database that belongs to this program alone. Without the
    // private configuration the test is skipped, so that it does not touch another engine's users.
    if (gEngineRoot.Root.empty()) GTEST_SKIP() << "no private engine configuration";
    gEngineRoot.MakeSecurityDatabase();
    TfUserMaintenance window(nullptr, *Session);
    EXPECT_EQ(window.windowTitle(), "User maintenance");
    // The button stays off until user name, password, full name and the administrator's password
    // are all filled in; the checks below go through the last step of that.
    EXPECT_FALSE(window.CreateButton().isEnabled());
    window.UserName().setText("KEES");
    window.Password().setText("Kees-Pw-1");
    window.NameEdit().setText("Kees Jansen");
    EXPECT_FALSE(window.CreateButton().isEnabled()) << "the administrator's password is missing";
    window.SysDBAPassword().setText("Admin-Pw-9");
    EXPECT_TRUE(window.CreateButton().isEnabled());
    EXPECT_FALSE(window.DeleteButton().isEnabled());
    window.show();
    Screenshot(window, "user_maintenance.png");
    QTest::mouseClick(&window.CreateButton(), Qt::LeftButton);
    ASSERT_FALSE(Presenter.Messages.empty());
    // rfind with position 0 tests for a prefix: the result is 0 only when the message begins with
    // this text. The ID after it varies and is left out.
    EXPECT_EQ(Presenter.Messages.back().rfind("User KEES created, ID ", 0), 0u) << Presenter.Messages.back();
    // A fresh session proves that the user really exists in the engine with this password, which
    // the message alone does not. It is dropped before the user is deactivated.
    auto kees = MakeSession();
    EXPECT_NO_THROW(kees->Login("KEES", "Kees-Pw-1", "Application"));
    kees.reset();

    // The list shows the full name and not the login name, hence the search for Kees Jansen.
    const int index = window.Users().findText("Kees Jansen");
    ASSERT_GE(index, 0);
    window.Users().setCurrentIndex(index);
    EXPECT_TRUE(window.DeleteButton().isEnabled());
    QTest::mouseClick(&window.DeleteButton(), Qt::LeftButton);
    EXPECT_EQ(Presenter.Messages.back(), "User deactivated.");
    EXPECT_EQ(window.Users().findText("Kees Jansen"), -1);
    // The same name and password that worked above are now refused, so deactivating takes away the
    // right to use the application and not just the entry in the list.
    kees = MakeSession();
    EXPECT_EQ(test::ErrorOf([&] { kees->Login("KEES", "Kees-Pw-1", "Application"); }),
              "User not authorized.");
}

TEST_F(ToolWindowsTest, TheSynchronisationSetUpAddsATableAndTheScriptAnother) {
    Exec("CREATE TABLE CUSTOMER (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(40))");
    Exec("CREATE TABLE NOTES (NR INTEGER NOT NULL PRIMARY KEY, TEXT_ VARCHAR(40))");
    TfSync window(nullptr, *Session);
    // Fetching fills both panels: tables not yet synchronised are offered in the first and those
    // already synchronised in the second. The two tables must exist by now to be found.
    window.FetchAction().trigger();
    const TStringList available = window.SyncPanel().AvailableItems();
    EXPECT_GE(available.IndexOf("CUSTOMER"), 0);
    EXPECT_LT(window.UnSyncPanel().AvailableItems().IndexOf("CUSTOMER"), 0);
    // Moving CUSTOMER by hand means changing both lists, as setting the used items does not take
    // the table out of the available ones here.
    TStringList rest;
    for (int i = 0; i < available.Count(); ++i)
        if (available[i] != "CUSTOMER") rest.Add(available[i]);
    window.SyncPanel().SetAvailableItems(rest);
    window.SyncPanel().SetUsedItems(TStringList{"CUSTOMER"});
    // NOTES is left alone in the panel and comes in through the script only, so one update covers
    // both ways. Its excluded column must end up as the row NOTES.TEXT_ checked at the end.
    window.Script().setPlainText("NOTES: FULL, EXCLUDE:TEXT_\n");
    window.UserName().setText("SYSDBA");
    window.Password().setText("not-checked");
    window.show();
    Screenshot(window, "synchronisation.png");
    // The update runs the set-up and then fetches again by itself; the checks on the second panel
    // below rest on that, with no second trigger of the fetch.
    window.UpdateAction().trigger();
    EXPECT_TRUE(window.Failures().empty());
    ASSERT_FALSE(Presenter.Messages.empty());
    EXPECT_EQ(Presenter.Messages.back(), "Executed without errors.");
    EXPECT_GE(window.UnSyncPanel().AvailableItems().IndexOf("CUSTOMER"), 0) << "refetched: now synced";
    EXPECT_GE(window.UnSyncPanel().AvailableItems().IndexOf("NOTES"), 0);
    EXPECT_EQ(Rows("SELECT TRIM(Table_) || '.' || TRIM(Column_) FROM Orv$SyncExclusionColumn"),
              std::vector<std::string>{"NOTES.TEXT_"});
}

//! Answers the input prompts and the file dialogs in order and keeps what
//! they asked; an exhausted list of answers is a Cancel.
class TPromptAnswers : public THeadlessDialogs {
public:
    // While it lives, this object answers for the whole program's dialogs, and its destructor
    // takes it out again. It must therefore outlive each action that may prompt, and two at once
    // would get in each other's way.
    TPromptAnswers() { SetDialogs(this); }
    ~TPromptAnswers() override { SetDialogs(nullptr); }
    bool InputQuery(std::string_view aCaption, std::string_view aPrompt, std::string& aValue) override {
        // The value is noted before Answer overwrites it, so the third part is the default that
        // the code under test proposed.
        Asked.push_back(std::string(aCaption) + "|" + std::string(aPrompt) + "|" + aValue);
        return Answer(Answers, aValue);
    }
    // Open and save dialogs draw from the same list, Files; the word in front of the title in
    // Asked tells them apart.
    bool PromptForOpenFileName(std::string_view aTitle, std::string_view, std::string_view,
                               std::string_view aFilter, std::string& aFileName) override {
        Asked.push_back("open|" + std::string(aTitle) + "|" + std::string(aFilter));
        return Answer(Files, aFileName);
    }
    bool PromptForSaveFileName(std::string_view aTitle, std::string_view, std::string_view,
                               std::string_view aFilter, std::string& aFileName) override {
        Asked.push_back("save|" + std::string(aTitle) + "|" + std::string(aFilter));
        return Answer(Files, aFileName);
    }
    std::vector<std::string> Answers;
    std::vector<std::string> Files;
    std::vector<std::string> Asked;

private:
    // Takes the first answer out of the list. With none left it returns false and leaves the value
    // as it was, just as a user's Cancel would.
    static bool Answer(std::vector<std::string>& aAnswers, std::string& aValue) {
        if (aAnswers.empty()) return false;
        aValue = aAnswers.front();
        aAnswers.erase(aAnswers.begin());
        return true;
    }
};

//! The task tables of the synchronisation with their record rule sets, for
//! a user granted them (a session made after the grants sees them); the
//! metadata of the two tables whose data the tests edit are in the session's
//! cache database, so that their metadatasets can be edited.
class SyncTasksTest : public ToolWindowsTest {
protected:
    // The tables are granted and described first; only then is a new session made and its cache
    // database built, since both take in what they find at that moment.
    void SetUp() override {
        ToolWindowsTest::SetUp();
        RegisterSynchronizationRuleSet();
        Exec("CREATE TABLE CUSTOMER (ID INTEGER NOT NULL PRIMARY KEY)");
        for (const char* table : {"Orv$SyncClient", "Orv$SyncClientTask", "Orv$SyncTask", "Orv$SyncGenerator",
                                  "Orv$SyncGeneratorPool", "Orv$SyncClientTaskResult", "CUSTOMER"})
            Exec(std::string("GRANT ALL ON ") + table + " TO Application");
        // The IDs are derived so that they cannot clash: the tables become 9101 and 9102, and the
        // columns of 9101 run from 910100 (ID) to 910103 (NAME). The index takes the number of its
        // table.
        int32_t table = 9100;
        for (const auto& [name, columns] : std::vector<std::pair<std::string, std::vector<std::string>>>{
                 {"ORV$SYNCTASK", {"ID", "ORV$SYNCTASKTYPE", "DATA", "NAME"}},
                 {"ORV$SYNCCLIENTTASKRESULT", {"ID", "ORV$SYNCCLIENTTASK", "DATA"}}}) {
            ++table;
            Exec(Format("INSERT INTO Orv$Table (ID, Identifier, Name) VALUES (%d, '%s', '%s')",
                        {table, name, name}));
            // The column ID counts from 0 but SeqNr from 1, so the first column of table 9101 has
            // ID 910100 and SeqNr 1.
            for (size_t i = 0; i < columns.size(); ++i)
                Exec(Format("INSERT INTO Orv$Column (ID, Orv$Table, SeqNr, Identifier, Name) VALUES "
                            "(%d, %d, %d, '%s', '%s')",
                            {table * 100 + static_cast<int>(i), table, static_cast<int>(i) + 1, columns[i],
                             columns[i]}));
            Exec(Format("INSERT INTO Orv$Index (ID, Identifier, Orv$Table, Primary_, Unique_) VALUES "
                        "(%d, 'PK_%d', %d, 'Y', 'Y')",
                        {table, table, table}));
            Exec(Format(
                "INSERT INTO Orv$IndexColumn (ID, Orv$Index, Orv$Column, SeqNr) VALUES (%d, %d, %d, 1)",
                {table, table, table * 100}));
        }
        Session = MakeSession();
        LoginFirstUser();
        Session->SetCacheDB(std::make_unique<TcSessionCacheDB>(BuildSessionCacheDB(*Session)));
    }
    //! The table's metadataset, open, with the table's record rule set.
    std::unique_ptr<TcMetadataset> Dataset(const char* aTable, const char* aSQL, bool aRuleSet = true) {
        // The dataset runs in the session's own transaction, so what a test changes through it has
        // to be committed there before it counts as stored. The rules are added, initialised and
        // activated before the dataset opens, so that they are in force from the first record on.
        TcMetadatasetParts parts;
        parts.SQL = aSQL;
        parts.MainTableIdentifier = aTable;
        auto mds = TcMetadataset::CreateIn(Session->CT(), parts);
        RuleSetManager().AddRuleSetToRules(*Session, mds->Rules(), aRuleSet, aTable, "DATA", "ds", mds.get(),
                                           nullptr);
        mds->InitRules();
        mds->ActivateRules();
        mds->Open();
        return mds;
    }
    //! A file of the test's folder with these bytes; its name.
    std::string File(const char* aName, const std::string& aBytes) {
        const std::string name = (std::filesystem::current_path() / aName).string();
        // The temporary stream is closed at the end of this statement, so the bytes are on disk
        // before the name is returned. Binary mode keeps line ends as they are given.
        std::ofstream(name, std::ios::binary) << aBytes;
        return name;
    }
};

TEST_F(SyncTasksTest, TheTaskRuleSetsDistributeATaskAndMakeIDRanges) {
    Exec("INSERT INTO Orv$SyncClient (ID, Name) VALUES (1, 'SERVER')");
    Exec("INSERT INTO Orv$SyncClient (ID, Name) VALUES (2, 'LAPTOP')");
    Exec("INSERT INTO Orv$SyncClient (ID, Name) VALUES (3, 'DESK')");
    Exec("INSERT INTO Orv$SyncTask (ID, Orv$SyncTaskType, Name) VALUES (7, 'EXP', 'Run')");
    Exec("INSERT INTO Orv$SyncGenerator (ID, Generator_, Table_) VALUES (5, 'GCUSTOMER', 'CUSTOMER')");
    auto tasks = Dataset("Orv$SyncTask", "SELECT ID, Orv$SyncTaskType, Data, Name FROM Orv$SyncTask");
    // The action works on the current record, here the only task, 7. It adds a row for clients 2
    // and 3 and passes over client 1, the server.
    tasks->Rules().ExecuteAction("Distribute Task");
    Session->CT().CommitRetaining();
    EXPECT_EQ(Rows("SELECT Orv$SyncClient FROM Orv$SyncClientTask WHERE Orv$SyncTask = 7 ORDER BY 1"),
              (std::vector<std::string>{"2", "3"}))
        << "every client but the server";
    // The dataset is open but Edit was not called, and the action refuses instead of starting an
    // edit by itself.
    EXPECT_EQ(test::ErrorOf([&] { tasks->Rules().ExecuteAction("Edit Data"); }), "Not in edit mode.");

    TPromptAnswers prompts;
    auto generators =
        Dataset("Orv$SyncGenerator", "SELECT ID, Generator_, Table_ FROM Orv$SyncGenerator", false);
    TcMetadatasetParts poolParts;
    poolParts.SQL = "SELECT ID, Orv$SyncGenerator, Start_, End_, Margin FROM Orv$SyncGeneratorPool";
    poolParts.MainTableIdentifier = "Orv$SyncGeneratorPool";
    auto pools = TcMetadataset::CreateIn(Session->CT(), poolParts);
    // The pools hang under the generator dataset, whose current record is generator 5; new ranges
    // belong to that generator.
    pools->SetMasterDataset(*generators, TcRelationInfo{});
    RuleSetManager().AddRuleSetToRules(*Session, pools->Rules(), true, "Orv$SyncGeneratorPool", "DATA", "ds",
                                       pools.get(), nullptr);
    pools->InitRules();
    pools->ActivateRules();
    prompts.Asked.clear();
    // In order: first number, size of a range, margin, number of ranges. Each range ends at start
    // + size - 1 and the next begins one further: 1001 + 100 - 1 = 1100, then 1101 to 1200, then
    // 1201 to 1300.
    prompts.Answers = {"1001", "100", "20", "3"};
    pools->Rules().ExecuteAction("Create range");
    // Index 2 is the third question, and its last part shows that 20 is also the margin proposed
    // by default.
    EXPECT_EQ(prompts.Asked[2], "Pool|Margin when to request a new range|20");
    Session->CT().CommitRetaining();
    EXPECT_EQ(
        Rows("SELECT Start_ || '-' || End_ || '/' || Margin FROM Orv$SyncGeneratorPool ORDER BY Start_"),
        (std::vector<std::string>{"1001-1100/20", "1101-1200/20", "1201-1300/20"}));
    prompts.Answers = {"x", "100", "20", "3"};
    EXPECT_THROW(pools->Rules().ExecuteAction("Create range"), EUser) << "a number that is none";
}

// "Edit Data" asks what the task's type carries and stores it in the task's
// blob (stream strings, a file's bytes, an int32), reads it back as the
// defaults of the next edit and leaves it alone on Cancel; "Save Data"
// writes a client's result to the file chosen.
TEST_F(SyncTasksTest, TaskDataIsEditedByTheTasksTypeAndAResultIsSavedToAFile) {
    // A type that is in the table but unknown to the rule set; task 5 uses it to reach the error
    // further down.
    Exec("INSERT INTO Orv$SyncTaskType (Code, Description) VALUES ('ZZZ', 'of a newer client')");
    for (const char* row : {"1, 'FTS'", "2, 'FTC'", "3, 'EXP'", "4, 'RAR'", "5, 'ZZZ'"})
        Exec(std::string("INSERT INTO Orv$SyncTask (ID, Orv$SyncTaskType) VALUES (") + row + ")");
    auto tasks = Dataset("Orv$SyncTask", "SELECT ID, Orv$SyncTaskType, Data, Name FROM Orv$SyncTask");
    TPromptAnswers prompts;
    // Goes to the task, starts editing unless it already is, runs the action with these answers
    // and returns the blob's content. It does not post: the caller must post or cancel before
    // moving on to another task. Leaving out the files makes a file dialog a Cancel.
    const auto edit = [&](const char* aKey, std::vector<std::string> aAnswers,
                          std::vector<std::string> aFiles = {}) {
        EXPECT_TRUE(tasks->LocateKey(aKey));
        if (!tasks->InEditMode()) tasks->Edit();
        prompts.Asked.clear();
        prompts.Answers = std::move(aAnswers);
        prompts.Files = std::move(aFiles);
        tasks->Rules().ExecuteAction("Edit Data");
        return tasks->FieldByName("Data").AsString();
    };
    // Committing with retaining stores the change and lets the open dataset go on in the same
    // transaction context.
    const auto post = [&] {
        tasks->Post();
        Session->CT().CommitRetaining();
    };
    // Builds the expected blob: each text as a stream string, then the rest as bare bytes without
    // a length, since the rest runs to the end of the blob.
    const auto streamed = [](std::initializer_list<std::string> aTexts, const std::string& aRest) {
        TMemoryStream stream;
        for (const std::string& text : aTexts)
            WriteTextToStream(stream, text);
        stream.WriteBuffer(aRest.data(), aRest.size());
        return stream.ToString();
    };

    // a file to fetch from the client: its remote name
    EXPECT_EQ(edit("1", {"/var/log/client.log"}), "/var/log/client.log");
    EXPECT_EQ(prompts.Asked, std::vector<std::string>{"Get file from client|A remote filename|"});
    EXPECT_EQ(edit("1", {}), "/var/log/client.log") << "Cancel keeps the name";
    post();

    // a file to send: the remote name, then the local file's bytes to the end
    const std::string bytes("first\0second\r\n\xff", 15);
    const std::string local = File("send.bin", bytes);
    EXPECT_EQ(edit("2", {"C:\\in\\send.bin"}, {local}), streamed({"C:\\in\\send.bin"}, bytes));
    EXPECT_EQ(prompts.Asked, (std::vector<std::string>{"Send file to client|A remote filename|",
                                                       "open|Select file|All files|*.*"}));
    post();
    // The new remote name was already typed when the file dialog is cancelled, and it must not be
    // stored on its own: name and bytes change together or not at all.
    EXPECT_EQ(edit("2", {"C:\\in\\other.bin"}), streamed({"C:\\in\\send.bin"}, bytes))
        << "no file chosen: the data stay";
    EXPECT_EQ(prompts.Asked.front(), "Send file to client|A remote filename|C:\\in\\send.bin");
    // Leaves edit mode, so that the next edit can move to another task without a pending change.
    tasks->Cancel();

    // a program to run: path and parameters as stream strings, the time-out an int32
    std::string program = edit("3", {"/usr/bin/rsync", "-a /data host:", "30"});
    EXPECT_EQ(prompts.Asked.back(), "Execute program|Timeout|120") << "the default time-out";
    // The time-out 30 is 0x1E, stored in four bytes with the lowest first: 1E 00 00 00.
    std::string expected = streamed({"/usr/bin/rsync", "-a /data host:"}, std::string("\x1e\0\0\0", 4));
    EXPECT_EQ(program, expected);
    post();
    EXPECT_EQ(edit("3", {"/usr/bin/rsync", "-a /data host:", "30"}), expected) << "read back and kept";
    EXPECT_EQ(prompts.Asked, (std::vector<std::string>{"Execute program|Program path and name|/usr/bin/rsync",
                                                       "Execute program|Program parameters|-a /data host:",
                                                       "Execute program|Timeout|30"}));
    tasks->Cancel();
    // The first two answers are good and differ from what is stored, and the third fails. The
    // check that follows shows that nothing is written until all three have been accepted.
    EXPECT_THROW(edit("3", {"/usr/bin/rsync", "-a", "soon"}), EUser) << "a time-out that is no number";
    EXPECT_EQ(tasks->FieldByName("Data").AsString(), expected);
    tasks->Cancel();

    // nothing to edit; an unknown type is an internal error
    EXPECT_EQ(edit("4", {"never asked"}), "");
    EXPECT_TRUE(prompts.Asked.empty());
    tasks->Cancel();
    EXPECT_NE(test::ErrorOf([&] { edit("5", {}); }).find("Unknown ORVSYNCTASKTYPE."), std::string::npos);
    tasks->Cancel();

    // what the blobs hold in the database
    EXPECT_EQ(
        Rows("SELECT Data FROM Orv$SyncTask WHERE ID IN (1, 2, 3) ORDER BY ID"),
        (std::vector<std::string>{"/var/log/client.log", streamed({"C:\\in\\send.bin"}, bytes), expected}));

    // a client's result, byte for byte, to the file chosen; Cancel writes nothing
    Exec("INSERT INTO Orv$SyncClient (ID, Name) VALUES (2, 'LAPTOP')");
    // The result saved below belongs to client task 9, which joins client 2 to task 2, so these
    // rows come first.
    Exec("INSERT INTO Orv$SyncClientTask (ID, Orv$SyncClient, Orv$SyncTask) VALUES (9, 2, 2)");
    {
        auto connection = Database->Connect();
        auto insert = connection->CreateQry(
            "INSERT INTO Orv$SyncClientTaskResult (ID, Orv$SyncClientTask, Data) VALUES (4, 9, :D)");
        // The bytes go in through a parameter, as a zero byte and 0xFF cannot be written in the
        // SQL text. The commit makes the row visible to the session's dataset opened next.
        TMemoryStream data(bytes);
        insert->ParamByName("D").LoadFromStream(data);
        insert->Execute();
        connection->Transaction().Commit();
    }
    auto results = Dataset("Orv$SyncClientTaskResult",
                           "SELECT ID, Orv$SyncClientTask, Data FROM Orv$SyncClientTaskResult");
    ASSERT_TRUE(results->LocateKey("4"));
    const std::string saved = (std::filesystem::current_path() / "result.bin").string();
    // A file left from an earlier run would make the check after the cancelled save fail.
    std::filesystem::remove(saved);
    prompts.Asked.clear();
    prompts.Files = {};
    results->Rules().ExecuteAction("Save Data");
    EXPECT_FALSE(std::filesystem::exists(saved));
    prompts.Files = {saved};
    results->Rules().ExecuteAction("Save Data");
    EXPECT_EQ(prompts.Asked.back(), "save|Save file|All files|*.*");
    EXPECT_EQ(LoadFileToString(saved), bytes);
}

class BrandingTest : public ToolWindowsTest {
protected:
    // LOGIN sets the size of the about box. VOR_IMG_SPLASH is the platform's picture, used for the
    // splash when there is no IMG_SPLASH.
    std::vector<const char*> PicturesBeforeLogin() const override { return {"LOGIN", "VOR_IMG_SPLASH"}; }
};

TEST_F(BrandingTest, TheAboutBoxStandsOnTheLoginPictureAndTheSplashOnThePlatformsPicture) {
    TfBaseAbout about(nullptr, *Session);
    EXPECT_EQ(about.size(), QSize(460, 300));
    // The frame keeps fixed margins inside the picture: 128 left, 108 above, 27 right and 31
    // below. With 460 by 300 that leaves 305 by 161.
    EXPECT_EQ(about.Border().geometry(), QRect(128, 108, 460 - 128 - 27, 300 - 108 - 31));
    // The text lies one pixel inside the frame on each side, so that the frame's line stays
    // visible.
    EXPECT_EQ(about.HTML().geometry(), about.Border().geometry().adjusted(1, 1, -1, -1));
    EXPECT_NE(about.Page().find("Components and libraries:"), std::string::npos);
    EXPECT_EQ(about.Page().rfind("<html><head><style type=\"text/css\">", 0), 0u);
    about.show();
    Screenshot(about, "about_box.png");
    // The key goes to the text area, which has the focus in use. Down must stay with it for
    // scrolling, while an ordinary key such as A closes the box.
    QTest::keyClick(&about.HTML(), Qt::Key_Down);
    EXPECT_TRUE(about.isVisible()) << "Down scrolls";
    QTest::keyClick(&about.HTML(), Qt::Key_A);
    EXPECT_FALSE(about.isVisible());

    std::unique_ptr<TfBaseSplash> splash = CreateSplash(nullptr, *Session);
    ASSERT_NE(splash, nullptr) << "the platform's picture when the application has none";
    splash->show();
    Screenshot(*splash, "splash.png");
}

// The application's own splash picture goes before the platform's, and the
// splash shows it whole.
TEST_F(BrandingTest, TheSplashShowsTheApplicationsPicture) {
    // Added after the login, next to the platform's picture, and still found by CreateSplash. The
    // sizes differ, 320 by 200 against 300 by 300, so the size check below also tells which of the
    // two was taken.
    AddConfig("IMG_SPLASH", Png(320, 200, QColor(0xC0, 0x30, 0x20)));
    std::unique_ptr<TfBaseSplash> splash = CreateSplash(nullptr, *Session);
    ASSERT_NE(splash, nullptr);
    EXPECT_TRUE(splash->ImageLoaded());
    EXPECT_TRUE(splash->windowFlags() & Qt::FramelessWindowHint);
    splash->show();
    EXPECT_EQ(splash->size(), QSize(320, 200));
    const QImage shown = splash->grab().toImage();
    // Two opposite corners and the middle: (319, 199) is the last pixel of 320 by 200, so a
    // border, a shift or something drawn over these points would show.
    for (const QPoint at : {QPoint(0, 0), QPoint(160, 100), QPoint(319, 199)})
        EXPECT_EQ(shown.pixelColor(at), QColor(0xC0, 0x30, 0x20)) << at.x() << "," << at.y();
    Screenshot(*splash, "splash_application.png");
}

TEST_F(ToolWindowsTest, WithoutTheLoginPictureTheAboutBoxFailsAndNoSplashShows) {
    // The constructor itself must throw, so no about box is ever left half made. The search is for
    // part of the message, so other text may stand around it.
    EXPECT_NE(test::ErrorOf([&] { TfBaseAbout about(nullptr, *Session); }).find("LOGIN not found."),
              std::string::npos);
    // A missing splash picture is no error, unlike a missing login picture: the result is null,
    // and callers must test for it before showing.
    EXPECT_EQ(CreateSplash(nullptr, *Session), nullptr);
}

} // namespace
} // namespace vor
