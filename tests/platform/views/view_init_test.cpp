// Initialising and activating a parsed view on a real embedded platform
// database with the sample application, its metadata rows and a logged-in
// session: the datasets become metadatasets with the definitions' settings,
// details of a form stay closed until opened and then follow their master
// (a wizard's open with it), and the datasets that open with the view hold
// the fixture's rows.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/exceptions.hpp"
#include "core/text_routines.hpp"
#include "fixtures/platform_database.hpp"
#include "platform/metadata/metadataset.hpp"
#include "platform/scripts/platform_compiler.hpp"
#include "platform/session/base_session.hpp"
#include "platform/session/session_classes.hpp"
#include "platform/session/vor_transaction.hpp"
#include "platform/views/database_view_catalog.hpp"
#include "platform/views/form_defs.hpp"
#include "platform/views/simple_view_session.hpp"
#include "platform/views/view_handler.hpp"
#include "platform/views/view_parser.hpp"

namespace vor::test {
namespace {

// A login session whose cache folder is chosen by the test. Keeping it under the test database's
// own folder stops one fixture's cached data from reaching another.
class TTestSession : public TcBaseSession {
public:
    // Creates the folder on each call, which does nothing when it already exists, so a caller can
    // write to the returned path at once. CacheFolder has to be filled in before the first call.
    std::string GetCacheFolder() override {
        std::filesystem::create_directories(CacheFolder);
        return CacheFolder;
    }
    std::string CacheFolder;
};

// Holds one database, one logged-in session and one open view per test. Open fills View and
// Handler; the two static helpers then read datasets by moving their cursors, so a test that cares
// about the current row must position it again afterwards.
class ViewInitTest : public ::testing::Test {
protected:
    // The steps depend on each other: the metadata rows are committed first, then the ini file
    // names the database, then the session logs in, and only then can the catalog and the parser's
    // session borrow its transaction.
    void SetUp() override {
        RegisterFirebirdSession();
        RegisterPlatformScriptCompiler(); // the forms' datasets take their rule sets through it
        Database = std::make_unique<PlatformDatabase>(true);
        {
            // This connection serves only to write rows. It goes out of scope with the block,
            // before the session under test opens its own.
            auto db = Database->Connect();
            // Customer (1-5) and Orders described in the metadata, the
            // orders referring to their customer.
            for (const char* sql : {
                     "INSERT INTO Customer (ID, Code, Name, City) VALUES (5, 'C005', 'Five', 'Delft')",
                     "INSERT INTO Orv$Table (ID, Identifier, Name, PluralName) VALUES (8001, 'CUSTOMER', "
                     "'Customer', 'Customers')",
                     "INSERT INTO Orv$Table (ID, Identifier, Name, PluralName) VALUES (8002, 'ORDERS', "
                     "'Order', 'Orders')",
                     "INSERT INTO Orv$Column (ID, Orv$Table, SeqNr, Identifier, Name) VALUES (8011, 8001, 1, "
                     "'ID', 'Id')",
                     "INSERT INTO Orv$Column (ID, Orv$Table, SeqNr, Identifier, Name) VALUES (8012, 8001, 2, "
                     "'CODE', 'Code')",
                     "INSERT INTO Orv$Column (ID, Orv$Table, SeqNr, Identifier, Name) VALUES (8013, 8001, 3, "
                     "'NAME', 'Name')",
                     "INSERT INTO Orv$Column (ID, Orv$Table, SeqNr, Identifier, Name) VALUES (8014, 8001, 4, "
                     "'CITY', 'City')",
                     "INSERT INTO Orv$Column (ID, Orv$Table, SeqNr, Identifier, Name) VALUES (8015, 8002, 1, "
                     "'ID', 'Id')",
                     "INSERT INTO Orv$Column (ID, Orv$Table, SeqNr, Identifier, Name) VALUES (8016, 8002, 2, "
                     "'REMARK', 'Remark')",
                     "INSERT INTO Orv$Column (ID, Orv$Table, SeqNr, Identifier, Name) VALUES (8017, 8002, 3, "
                     "'CUSTOMER', 'Customer')",
                     "INSERT INTO Orv$Index (ID, Identifier, Orv$Table, Primary_, Unique_) VALUES (8021, "
                     "'PK_CUSTOMER', 8001, 'Y', 'Y')",
                     "INSERT INTO Orv$IndexColumn (ID, Orv$Index, Orv$Column, SeqNr) VALUES (8031, 8021, "
                     "8011, 1)",
                     "INSERT INTO Orv$Index (ID, Identifier, Orv$Table, Primary_, Unique_) VALUES (8022, "
                     "'PK_ORDERS', 8002, 'Y', 'Y')",
                     "INSERT INTO Orv$IndexColumn (ID, Orv$Index, Orv$Column, SeqNr) VALUES (8032, 8022, "
                     "8015, 1)",
                     "INSERT INTO Orv$ForeignKey (ID, Identifier, Orv$BaseTable, Orv$BaseColumn, "
                     "Orv$RefTable, Orv$RefColumn) VALUES (8041, 'FK_ORDERS_CUSTOMER', 8002, 8017, 8001, "
                     "8011)",
                 })
                db->ExecSQL(sql);
            // Without the commit the session, which works in a transaction of its own, would not
            // see the metadata, and table names and foreign keys in the scripts would not resolve.
            db->Transaction().Commit();
        }
        // The session learns which database to open from this file, so the path written as Main
        // must be that of the database created above.
        const std::string ini = Database->Folder() + "/project.ini";
        SaveStringAsUTF8("[Common]\nApplicationIdentifier=TESTAPP\n[Database]\nMain=" + Database->Path() +
                             "\n",
                         ini, false);
        Session = std::make_unique<TTestSession>();
        // Set before the ini file is loaded and the login runs, so that a request for the cache
        // folder during either step already gets a usable path.
        Session->CacheFolder = Database->Folder() + "/cache";
        Session->SetIniFileName(ini);
        Session->LoadIniSettings();
        Session->Login(kFirstUserName, "any", "Application");
        // Lets the parser read through the same transaction as the logged-in session. The pointer
        // is borrowed from Session, so ViewSession may be used only while Session exists.
        ViewSession.fTransaction = &Session->CT().TA();
        Catalog = std::make_unique<TcDatabaseViewCatalog>(Session->CT().TA());
    }
    // Releases things before what they lean on: the view and the handler, which was built on the
    // session, then the catalog, which was given the session's transaction, then the session, and
    // last the database it is connected to.
    void TearDown() override {
        View.reset();
        Handler.reset();
        Catalog.reset();
        Session.reset();
        Database.reset();
    }

    //! Parses the script (metadata checks on; no message expected) and
    //! initialises and activates the view through a handler.
    TcDBFormViewDef& Open(const std::string& aScript) {
        TViewType type = vtForm;
        ParseViewScript(&ViewSession, Catalog.get(), aScript, View, true, true, type, true, "", "TEST", 1);
        auto* form = dynamic_cast<TcDBFormViewDef*>(View.get());
        EXPECT_NE(form, nullptr);
        // A parse message does not throw, so it is turned into a test failure here. Printing the
        // line and text shows which setting of the script was rejected.
        for (const auto& m : View->Messages())
            ADD_FAILURE() << m->fLine << ": " << m->fMessage;
        // A second Open in one test reuses View and Handler, so references taken from the first
        // call must not be used after it.
        Handler = std::make_unique<TcViewHandler>(*Session);
        // Init resolves tables, relations and link fields and raises EDeveloper when one cannot be
        // found; Activate opens datasets and therefore has to come second.
        Handler->Init(*form);
        Handler->Activate(*form);
        return *form;
    }
    // Returns the key of each row as text, in the order the dataset delivers them. The walk leaves
    // the dataset at its end; an empty one gives an empty list.
    static std::vector<std::string> Keys(TcMetadataset& aDataset) {
        std::vector<std::string> keys;
        for (aDataset.First(); !aDataset.Eof(); aDataset.Next())
            keys.push_back(aDataset.KeyValue());
        return keys;
    }
    //! The orders each customer shows as its details, customer by customer.
    static std::vector<std::vector<std::string>> DetailsPerMaster(TcMetadataset& aMaster,
                                                                  TcMetadataset& aDetail) {
        // Opens nothing itself: the detail must already be open and linked, because each step of
        // the master is expected to change the rows Keys then reads. The result has one entry per
        // master row, an empty list where a customer has no orders.
        std::vector<std::vector<std::string>> result;
        for (aMaster.First(); !aMaster.Eof(); aMaster.Next())
            result.push_back(Keys(aDetail));
        return result;
    }

    std::unique_ptr<PlatformDatabase> Database;
    std::unique_ptr<TTestSession> Session;
    // The parser's view of a session, separate from the logged-in Session and tied to it only by
    // the transaction pointer set in SetUp.
    TcSimpleViewSession ViewSession;
    std::unique_ptr<TcDatabaseViewCatalog> Catalog;
    std::unique_ptr<TcViewDef> View;
    // Built anew by each Open on the logged-in session; it keeps the list of metadatasets that
    // tests compare with the definitions.
    std::unique_ptr<TcViewHandler> Handler;
};

// Position stands for the customer: customer 1 has orders 1 and 2, customer 2 has order 3,
// customer 3 has order 4, and 4 and 5 have none. Customer 5 is the row added in SetUp. The
// comparison holds only when the master is read in ID order.
const std::vector<std::vector<std::string>> kOrdersPerCustomer = {{"1", "2"}, {"3"}, {"4"}, {}, {}};

TEST_F(ViewInitTest, AFormLoadsInitialisesAndOpensItsDatasetsWithTheirSettings) {
    // A plain setting such as Name = Client belongs to the dataset, while a dotted one belongs to
    // a column: Name.DisplayLength sets the length of the column NAME, and City.Name sets the
    // display name of the column CITY.
    TcDBFormViewDef& form = Open("Version = 5\n"
                                 "Form\n"
                                 "  LogShow = Y\n"
                                 "  LogChanges = Y\n"
                                 "  Dataset\n"
                                 "    Identifier = Customer\n"
                                 "    Name = Client\n"
                                 "    PluralName = Clients\n"
                                 "    OrderBy = ID\n"
                                 "    City.Name = Town\n"
                                 "    RequiredFields = City\n"
                                 "    ReadOnlyFields = Code\n"
                                 "    Name.DisplayLength = 12\n"
                                 "  End\n"
                                 "  Dataset\n"
                                 "    Identifier = Orders\n"
                                 "    SQL = SELECT ID, Customer, Remark FROM Orders\n"
                                 "    OrderBy = ID\n"
                                 "    Relation = FK_Orders_Customer\n"
                                 "  End\n"
                                 "End\n");
    // Fatal on purpose, since the next lines index both definitions.
    ASSERT_EQ(form.DatasetDefs().size(), 2u);
    TcDatasetDef& customerDef = *form.DatasetDefs()[0];
    TcMetadataset* customers = customerDef.Dataset();
    TcMetadataset* orders = form.DatasetDefs()[1]->Dataset();
    ASSERT_TRUE(customers && orders);
    // Nothing in the script calls Customer the master; it is the dataset without a relation, and
    // the one Orders refers to through its foreign key.
    EXPECT_EQ(form.MasterDatasetDef(), &customerDef);
    // Compares pointers, so the handler must hold the very objects the definitions return, in the
    // order of the definitions.
    EXPECT_EQ(Handler->Metadatasets(), (std::vector<TcMetadataset*>{customers, orders}));

    // The default select of the table, the display names of the definition
    // and the caption from them.
    EXPECT_EQ(customers->BaseSQL(), "SELECT ID, CODE, NAME, CITY FROM CUSTOMER");
    // The metadata row says Customers; the definition's PluralName wins, and the form, having no
    // Caption of its own, takes its caption from the result.
    EXPECT_EQ(customers->MainTable()->PluralName, "Clients");
    EXPECT_EQ(form.Caption(), "Clients");
    // The script names no search definition, so the attribute has been filled with the table's
    // identifier in upper case.
    EXPECT_EQ(customerDef.GetStringAttribute(TcDatasetDef::idxSearchDefinition), "CUSTOMER");
    EXPECT_FALSE(customerDef.CustomFilter());
    TcColumnInfo* city = customers->FindColumnByFieldName("CITY");
    EXPECT_EQ(city->Name, "Town");
    EXPECT_TRUE(city->Required());
    EXPECT_TRUE(customers->FindColumnByFieldName("CODE")->Readonly());
    // A counter-check: ReadOnlyFields lists only Code, so its neighbour must stay editable.
    EXPECT_FALSE(customers->FindColumnByFieldName("NAME")->Readonly());
    EXPECT_EQ(customers->FindColumnByFieldName("NAME")->DisplayLength(), 12);
    // The form's LogChanges logs every dataset; LogShow queued the opening.
    EXPECT_TRUE(customers->LogChanges && orders->LogChanges);
    ASSERT_EQ(Session->CT().Logs().size(), 1u);
    // The same 1 that Open passes to ParseViewScript as its last argument.
    EXPECT_EQ(Session->CT().Logs()[0]->ViewID, 1);

    // Activated: the master is open on the fixture's rows; the orders, a
    // detail of a form, stay closed while the master moves until they are
    // opened (as their frame does when it is shown), and then follow it
    // through the foreign key.
    ASSERT_TRUE(customers->Active());
    EXPECT_EQ(orders->MasterDataset(), customers);
    EXPECT_EQ(Keys(*customers), (std::vector<std::string>{"1", "2", "3", "4", "5"}));
    // Checked after Keys has walked the master through its five rows, which shows that moving the
    // master does not open the detail.
    EXPECT_FALSE(orders->Active());
    orders->Open(false);
    EXPECT_EQ(DetailsPerMaster(*customers, *orders), kOrdersPerCustomer);
    // The link column holds the same value in each order shown under one customer, and it is
    // hidden although the dataset's SQL selects it.
    EXPECT_FALSE(orders->FindColumnByFieldName("CUSTOMER")->Visible);
}

// The field settings every column keeps, and the COLUMN blocks, which come
// after them: a column the block makes read-only is read-only.
TEST_F(ViewInitTest, FieldSettingsAndColumnBlocksReachTheColumns) {
    // The operator is read from the database rather than written into the test. If the table has
    // no rows both strings stay empty, and the script line and its check are left out together.
    std::string op, opID;
    {
        // FIRST 1 with ORDER BY ID picks the operator with the lowest ID, so the choice is the
        // same on each run.
        auto q = Session->CT().CreateQry("SELECT FIRST 1 Identifier, ID FROM Orv$FilterOperator ORDER BY ID");
        q->Execute();
        if (!q->Eof()) {
            op = q->Fields(0).AsString();
            opID = q->Fields(1).AsString();
        }
    }
    TcDBFormViewDef& form = Open("Version = 5\n"
                                 "Form\n"
                                 "  Dataset\n"
                                 "    Identifier = Customer\n"
                                 "    OrderBy = ID\n"
                                 "    Name.DisplayHeight = 3\n"
                                 "    Name.DisplayFormat = @@\n"
                                 "    Name.EditFormat = ##\n"
                                 "    ID.Generator = GEN_CUSTOMER\n"
                                 "    ID.UseGenerator = Y\n"
                                 "    Code.SuppressLookup = Y\n" +
                                 (op.empty() ? std::string() : "    Code.SearchOperator = " + op + "\n") +
                                 "    Column\n"
                                 "      Identifier = City\n"
                                 "      Name = Town\n"
                                 "      ReadOnly = Y\n"
                                 "      Visible = N\n"
                                 "      TabStop = N\n"
                                 "      DisplayFormat = !!\n"
                                 "      DisplayLength = 7\n"
                                 "      HelpText = Where they are\n"
                                 "    End\n"
                                 "  End\n"
                                 "End\n");
    TcMetadataset& mds = *form.DatasetDefs()[0]->Dataset();
    // NAME, ID and CODE get their settings from dotted lines in the dataset, whereas CITY gets its
    // settings only from the Column block.
    TcColumnInfo& name = *mds.FindColumnByFieldName("NAME");
    EXPECT_EQ(name.DisplayHeight, 3);
    EXPECT_EQ(name.DisplayFormat, "@@");
    EXPECT_EQ(name.EditFormat, "##");
    TcColumnInfo& id = *mds.FindColumnByFieldName("ID");
    EXPECT_EQ(id.Generator, "GEN_CUSTOMER");
    EXPECT_TRUE(id.UseGenerator);
    TcColumnInfo& code = *mds.FindColumnByFieldName("CODE");
    EXPECT_TRUE(code.SuppressLookup);
    if (!op.empty()) {
        // The script gives the operator's identifier but the column keeps its numeric ID, so the
        // number is turned into text to compare it with the value read above.
        EXPECT_EQ(std::to_string(code.FilterOperator), opID);
    }
    TcColumnInfo& city = *mds.FindColumnByFieldName("CITY");
    EXPECT_EQ(city.Name, "Town");
    EXPECT_TRUE(city.Readonly());
    // ReadOnly in a Column block sets this stronger mark as well as the ordinary read-only state.
    EXPECT_TRUE(city.ForcedReadOnly());
    EXPECT_FALSE(city.Visible);
    EXPECT_FALSE(city.TabStop);
    EXPECT_EQ(city.DisplayFormat, "!!");
    EXPECT_EQ(city.DisplayLength(), 7);
    // HelpText in the script arrives in the column's Description; the names differ between the two
    // sides.
    EXPECT_EQ(city.Description, "Where they are");
}

// Two details of the master on one table: their frames' default captions
// name the column they are linked by; a caption written in the view stays.
TEST_F(ViewInitTest, FramesOfDetailsOnOneTableNameTheirLink) {
    // Others is not a table name, so that dataset needs Table = Orders. It gives the master a
    // second detail on the same table, which is what makes the plain plural name ambiguous as a
    // caption.
    TcDBFormViewDef& form =
        Open("Version = 5\n"
             "Form\n"
             "  Dataset\n    Identifier = Customer\n    OrderBy = ID\n  End\n"
             "  Dataset\n    Identifier = Orders\n    SQL = SELECT ID, Customer, Remark FROM Orders\n"
             "    Relation = FK_Orders_Customer\n  End\n"
             "  Dataset\n    Identifier = Others\n    Table = Orders\n"
             "    SQL = SELECT ID, Customer, Remark FROM Orders\n"
             "    Relation = FK_Orders_Customer\n  End\n"
             "  Frame\n    Identifier = Main\n    Dataset = Customer\n    Location = 1\n  End\n"
             "  Frame\n    Identifier = A\n    Dataset = Orders\n    Location = 2\n  End\n"
             "  Frame\n    Identifier = B\n    Dataset = Others\n    Location = 2\n"
             "    Caption = Written\n  End\n"
             "End\n");
    auto& frames = dynamic_cast<TcFormDef&>(form).FrameDefs();
    ASSERT_EQ(frames.size(), 3u);
    TcMetadataset& orders = *form.DatasetDefs()[1]->Dataset();
    // Read from the column instead of being spelled out, so the expected caption follows the
    // metadata. With the names inserted in SetUp, Orders and Customer, the text would be "Orders
    // (Customer)".
    const std::string link = orders.FindColumnByFieldName("CUSTOMER")->Name;
    // Only one dataset uses the Customer table, so its caption needs no link in brackets.
    EXPECT_EQ(frames[0]->Caption(), form.DatasetDefs()[0]->Dataset()->MainTable()->PluralName);
    EXPECT_EQ(frames[1]->Caption(), orders.MainTable()->PluralName + " (" + link + ")");
    EXPECT_EQ(frames[2]->Caption(), "Written");
}

// The identifier of the window's search definition, once the search code set it.
TEST_F(ViewInitTest, TheFilterIdentifierOnceTheSearchDefinitionIsSet) {
    TcDBFormViewDef& form = Open("Version = 5\nForm\n  Dataset\n    Identifier = Customer\n  End\nEnd\n");
    // Asking too early has to raise an internal error, not give back an empty or guessed
    // identifier. FAIL leaves the test at once if no exception comes.
    try {
        (void)form.GetFilterIdentifier();
        FAIL() << "answered before it was set";
    } catch (const EInternal& e) {
        EXPECT_NE(e.Message().find("Search definition not yet created."), std::string::npos) << e.Message();
    }
    {
        // The row is written over a second connection and committed there, so it exists outside
        // the session's transaction, which was already running.
        auto db = Database->Connect();
        db->ExecSQL("INSERT INTO Orv$Filter (ID, Identifier, Name, FullTableScanAllowed, IsSystem) VALUES "
                    "(8901, 'CUSTOMER_FIND', 'Find', 'Y', 'N')");
        db->Transaction().Commit();
    }
    Session->CT().Commit(true); // a transaction that sees the row
    // Only the number is handed over; the identifier expected below comes from the row with that
    // ID.
    form.SetFilterID(8901);
    EXPECT_EQ(form.GetFilterIdentifier(), "CUSTOMER_FIND");
}

TEST_F(ViewInitTest, DetailsLinkThroughALinkFieldOrAreMadeForEveryReferringTable) {
    // A link field finds the foreign key whose base column it is.
    {
        // The inner block keeps this form's references from being used after the second Open has
        // replaced the view.
        TcDBFormViewDef& form = Open("Version = 5\nForm\n"
                                     "  Dataset\n    Identifier = Customer\n    OrderBy = ID\n  End\n"
                                     "  Dataset\n    Identifier = Orders\n    OrderBy = ID\n"
                                     "    LinkField = Customer\n  End\nEnd\n");
        TcDatasetDef& orders = *form.DatasetDefs()[1];
        // The script gives only LinkField, yet the definition ends up with the relation's name:
        // Init looks it up and stores it, so later code can treat both ways of linking alike.
        EXPECT_EQ(orders.GetStringAttribute(TcDatasetDef::idxRelation), "FK_ORDERS_CUSTOMER");
        orders.Dataset()->Open(false);
        EXPECT_EQ(DetailsPerMaster(*form.DatasetDefs()[0]->Dataset(), *orders.Dataset()), kOrdersPerCustomer);
    }
    // AutoCreateDetails: one dataset and one bottom grid frame per foreign key.
    TcDBFormViewDef& form = Open("Version = 5\nForm\n  AutoCreateDetails = Y\n"
                                 "  Dataset\n    Identifier = Customer\n    OrderBy = ID\n  End\nEnd\n");
    auto& formDef = dynamic_cast<TcFormDef&>(form);
    ASSERT_EQ(form.DatasetDefs().size(), 2u);
    TcDatasetDef& detail = *form.DatasetDefs()[1];
    // Made of the referring table, an underscore and the foreign key: ORDERS and
    // FK_ORDERS_CUSTOMER. With the key in the name, two foreign keys from one table still give
    // different identifiers.
    EXPECT_EQ(detail.Identifier(), "ORDERS_FK_ORDERS_CUSTOMER");
    EXPECT_EQ(Handler->Metadatasets().size(), 2u);
    // The script has no Frame block, so the single frame is the one generated for the detail;
    // AutoCreateDetails adds none for the master.
    ASSERT_EQ(formDef.FrameDefs().size(), 1u);
    EXPECT_EQ(formDef.FrameDefs()[0]->DatasetIdentifier(), "ORDERS_FK_ORDERS_CUSTOMER");
    EXPECT_EQ(formDef.FrameDefs()[0]->GetStringAttribute(TcFrameDef::idxLocation), "2");
    // The generated detail has no ORDER BY of its own: compare as sets.
    detail.Dataset()->Open(false);
    auto perMaster = DetailsPerMaster(*form.DatasetDefs()[0]->Dataset(), *detail.Dataset());
    for (auto& keys : perMaster)
        std::sort(keys.begin(), keys.end());
    EXPECT_EQ(perMaster, kOrdersPerCustomer);
}

TEST_F(ViewInitTest, AWizardOpensOnlyWhatOpensAutomatically) {
    // A detail with a relation opens with its master's row; a master only
    // with AutoOpen.
    const std::string orders = "  Dataset\n    Identifier = Orders\n    OrderBy = ID\n"
                               "    Relation = FK_ORDERS_CUSTOMER\n  End\n";
    // Runs the same wizard without and with AutoOpen on the master. The first character of the
    // string is zero when the line is left out, which the checks below use as the flag.
    for (const char* autoOpen : {"", "    AutoOpen = Y\n"}) {
        TcDBFormViewDef& wizard =
            Open(std::string("Version = 5\nWizard\n  Dataset\n    Identifier = Customer\n") +
                 "    AllowEdit = N\n" + autoOpen + "  End\n" + orders + "End\n");
        TcDatasetDef& customers = *wizard.DatasetDefs()[0];
        TcDatasetDef& detail = *wizard.DatasetDefs()[1];
        EXPECT_EQ(detail.GetStringAttribute(TcDatasetDef::idxAutoOpen), "Y");
        EXPECT_EQ(customers.Dataset()->Active(), *autoOpen != 0) << autoOpen;
        // AllowEdit = N on the master also stops its data source from starting an edit by itself,
        // and the detail keeps its own setting.
        EXPECT_FALSE(customers.DataSourceAutoEdit());
        EXPECT_TRUE(detail.DataSourceAutoEdit());
        if (*autoOpen) {
            // No explicit Open of the detail comes before this, unlike in the form tests: opening
            // the master has opened it.
            EXPECT_EQ(DetailsPerMaster(*customers.Dataset(), *detail.Dataset()), kOrdersPerCustomer);
        }
    }
}

TEST_F(ViewInitTest, SettingsThatCannotBeResolvedRaiseDeveloperErrors) {
    const std::string customers = "  Dataset\n    Identifier = Customer\n  End\n";
    // Datasets is put between the Form and End lines, and Message is the complete text expected.
    // In the LinkField = Remark case the column exists but is not the base column of a foreign
    // key, so the lookup of the relation fails rather than that of the column.
    struct Case {
        std::string Datasets;
        std::string Message;
    } cases[] = {
        {"  Dataset\n    Identifier = Customer\n    Code.DefaultValue = X\n    Nope.FilterValue = 1\n  End\n",
         "Invalid column in FilterValue. (NOPE)."},
        {customers + "  Dataset\n    Identifier = Orders\n    Relation = FK_NOPE\n  End\n",
         "Could not find relation FK_NOPE."},
        {"  Dataset\n    Identifier = Orders\n    Relation = FK_ORDERS_CUSTOMER\n  End\n",
         "Unable to link relation FK_ORDERS_CUSTOMER: masterdataset CUSTOMER not found."},
        {customers + "  Dataset\n    Identifier = Orders\n    LinkField = Remark\n  End\n",
         "Could not find relation for linkfield REMARK."},
        {customers + "  Dataset\n    Identifier = Orders\n    LinkField = Customer\n"
                     "    LinkDataset = Nope\n  End\n",
         "Unable to find LinkDataset NOPE."},
    };
    for (const Case& c : cases) {
        TViewType type = vtForm;
        // Without metadata checks: these faults are Init's to find.
        ParseViewScript(&ViewSession, Catalog.get(), "Version = 5\nForm\n" + c.Datasets + "End\n", View,
                        false, true, type, true, "", "TEST", 1);
        // A local handler, destroyed at the end of each round, so it is gone before the next
        // script replaces the view it was working on.
        TcViewHandler handler(*Session);
        try {
            handler.Init(dynamic_cast<TcDBFormViewDef&>(*View));
            // Non-fatal, so a case that raises nothing is reported and the remaining cases still
            // run.
            ADD_FAILURE() << "no error for " << c.Message;
        } catch (const EDeveloper& e) {
            // Names appear in upper case whatever the script wrote: Nope becomes NOPE.
            EXPECT_EQ(e.Message(), c.Message);
        }
    }
}

} // namespace
} // namespace vor::test
