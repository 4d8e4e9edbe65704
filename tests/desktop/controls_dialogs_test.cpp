// The dialogs behind the edit controls on a real embedded database: a
// foreign key set through its search (the search dialog played by a user
// who types a condition), the add buttons of the foreign-key and lookup
// controls with the link form, the memo editor on its keys and on a grid's
// double click, and the blob control's load and save.
#include <QApplication>
#include <QTest>
#include <filesystem>
#include <gtest/gtest.h>

#include "core/exceptions.hpp"
#include "core/streams.hpp"
#include "core/variables.hpp"
#include "desktop/base_windows.hpp"
#include "desktop/controls/column_info_win.hpp"
#include "desktop/controls/db_grid.hpp"
#include "desktop/controls/edit_controls.hpp"
#include "desktop/controls/lookup_controls.hpp"
#include "desktop/controls/memo_edit_dialog.hpp"
#include "desktop/controls_fixture.hpp"
#include "desktop/desktop_test_support.hpp"
#include "desktop/dialog_box.hpp"
#include "platform/cachedb/table_info.hpp"
#include "platform/metadata/dataset_rules.hpp"
#include "platform/search/filter_definitions.hpp"
#include "platform/search/search.hpp"

namespace vor {
namespace {

//! The search dialog as a user answers it: `User` gets the search with its
//! conditions made and returns what the dialog would.
class TUserSearch : public TcHeadlessSearch {
public:
    using TcHeadlessSearch::TcHeadlessSearch;
    // The code under test creates the search object itself, so a test never holds it; these
    // statics are the way to pass an answer in and read what happened. They outlive a single test:
    // SetUp resets Opened and Table, TearDown removes User.
    static inline std::function<TSearchDialogResult(TUserSearch&)> User;
    static inline int Opened = 0;
    static inline std::string Table;
    static inline int32_t Filter = -1;

    // Table and filter id are recorded before the answer runs, because a temporary definition may
    // be gone once the search has ended. Without a User the headless search runs as usual.
    TSearchDialogResult SearchKey() override {
        ++Opened;
        CreateSearchDialog();
        // The empty check comes first, since front() on an empty list is undefined.
        Table = Definition().FilterDefs.empty() ? "" : Definition().FilterDefs.front().TableIdentifier;
        Filter = FilterID();
        return User ? User(*this) : TcHeadlessSearch::SearchKey();
    }
    //! Types aValue into the condition on aField and searches.
    TSearchDialogResult Type(const std::string& aField, const std::string& aValue) {
        // No condition on aField means that nothing is typed and the search still runs. A
        // condition on the field that is not a text condition makes the reference cast throw
        // std::bad_cast, which shows up as an error instead of a silent mismatch.
        for (const auto& lCondition : SearchInfos())
            if (SameText(lCondition->ColumnInfo().Fieldname, aField)) {
                auto& lText = dynamic_cast<TcSearchInfoText&>(*lCondition);
                lText.SetOperator(soEqual);
                lText.SetValues(aValue);
            }
        // The qualified call matters: a plain SearchKey() would enter the override above, call
        // User again and recurse without end.
        return TcHeadlessSearch::SearchKey();
    }
};

//! The memo editor that is shown, made the active window (under a loaded
//! machine the window system may not have activated it yet, and its keys
//! are shortcuts of the active window).
TfMemoEditDialog& ActiveEditor(QWidget& aDialog) {
    QApplication::setActiveWindow(&aDialog);
    // Casting to a reference throws std::bad_cast if another kind of dialog is open, so a test
    // cannot go on typing into the wrong window.
    return dynamic_cast<TfMemoEditDialog&>(aDialog);
}

// Adds three things to the controls fixture: metadata for an Attachment table, the scripted search
// in place of the headless one, and a handler that collects the messages of exceptions reaching
// the application.
class ControlsDialogsTest : public test::ControlsFixture {
protected:
    // These rows describe Attachment in the metadata and do not create the table itself; the blob
    // test does that before it opens a dataset on it. ExtraRows of the base fixture appends them
    // to its own rows.
    std::vector<std::string> BigTableRows() const override {
        return {
            // Attachment: a name and a blob.
            "INSERT INTO Orv$Domain (ID, Identifier, Name, Datatype) VALUES (8047, 'CONTENT', 'Content', "
            "'BLB')",
            "INSERT INTO Orv$Table (ID, Identifier, Name, PluralName) VALUES (8006, 'ATTACHMENT', "
            "'Attachment', "
            "'Attachments')",
            "INSERT INTO Orv$Column (ID, Orv$Table, SeqNr, Identifier, Name) VALUES (8111, 8006, 1, 'ID', "
            "'Id')",
            "INSERT INTO Orv$Column (ID, Orv$Table, SeqNr, Identifier, Name) VALUES (8112, 8006, 2, 'NAME', "
            "'Name')",
            "INSERT INTO Orv$Column (ID, Orv$Table, SeqNr, Identifier, Name, Orv$Domain) VALUES (8113, 8006, "
            "3, "
            "'CONTENT', 'Content', 8047)",
            "INSERT INTO Orv$Index (ID, Identifier, Orv$Table, Primary_, Unique_) VALUES (8114, "
            "'PK_ATTACHMENT', "
            "8006, 'Y', 'Y')",
            "INSERT INTO Orv$IndexColumn (ID, Orv$Index, Orv$Column, SeqNr) VALUES (8115, 8114, 8111, 1)",
        };
    }
    void SetUp() override {
        test::ControlsFixture::SetUp();
        // Installed once for the program; without a user it searches as the headless one.
        SearchClasses().Search.ResolveClassOverride<TUserSearch>();
        TUserSearch::Opened = 0;
        TUserSearch::Table.clear();
        // The handler captures this fixture and stores the messages, so a test can check an
        // exception raised behind a button click after the click has returned.
        SetApplicationExceptionHandler([this](const std::exception& e) { fErrors.push_back(e.what()); });
    }
    // The hooks are global while their lambdas capture this fixture or locals of a finished test.
    // Clearing them here keeps a later test from calling into objects that no longer exist.
    void TearDown() override {
        TUserSearch::User = nullptr;
        SetApplicationExceptionHandler(nullptr);
        TcFormMetaDataset::SetShowLinkForm(nullptr);
        test::ControlsFixture::TearDown();
    }
    // The query must return at least one row, as front() is taken unchecked. The tests commit
    // before they call it to compare the stored value.
    std::string Value(const std::string& aSQL) { return Rows(aSQL).front(); }

    std::vector<std::string> fErrors;
};

TEST_F(ControlsDialogsTest, AForeignKeySetThroughItsSearchIsPostedAndReadBack) {
    auto lLines = FormDataset("OrderLine", "SELECT ID, Product FROM OrderLine");
    ShowRecordView(*lLines);
    lLines->Open();
    ASSERT_TRUE(lLines->LocateKey("4"));
    auto& lProduct = EditOf<TmiForeignKey>(*lLines, "PRODUCT");
    // The code P300 belongs to the product with key 3, which is the value expected in the field,
    // in the control and, after the commit, in the table.
    TUserSearch::User = [](TUserSearch& aSearch) { return aSearch.Type("CODE", "P300"); };
    // In browse state the search does not open.
    lProduct.SearchButton().click();
    EXPECT_EQ(TUserSearch::Opened, 0);
    lLines->Edit();
    lProduct.SearchButton().click();
    ASSERT_EQ(TUserSearch::Opened, 1);
    // The product table has no search definition: a temporary one served and is gone.
    EXPECT_EQ(TUserSearch::Table, "PRODUCT");
    // The id was noted while the search was open; asking for it now shows whether the definition
    // was removed when the search ended.
    EXPECT_FALSE(IsTempFilterDefinition(lLines->CT(), TUserSearch::Filter));
    EXPECT_EQ(lLines->FieldByName("PRODUCT").AsString(), "3");
    EXPECT_EQ(lProduct.AsString(), "3");
    EXPECT_TRUE(fErrors.empty());
    lLines->Post();
    lLines->CT().Commit();
    EXPECT_EQ(Value("SELECT Product FROM OrderLine WHERE ID = 4"), "3");
}

TEST_F(ControlsDialogsTest, AForeignKeySearchThatEndsWithoutOneRowChangesNothing) {
    auto lLines = FormDataset("OrderLine", "SELECT ID, Product FROM OrderLine");
    ShowRecordView(*lLines);
    lLines->Open();
    ASSERT_TRUE(lLines->LocateKey("4"));
    lLines->Edit();
    auto& lProduct = EditOf<TmiForeignKey>(*lLines, "PRODUCT");
    // Nothing found and the search not repeated: a developer's error.
    TUserSearch::User = [](TUserSearch& aSearch) { return aSearch.Type("CODE", "NONE"); };
    lProduct.SearchButton().click();
    // The exception ends up in fErrors through the handler from SetUp, and the field still has its
    // old key 4, as checked below.
    EXPECT_EQ(fErrors, std::vector<std::string>{"Invalid number of key values returned."});
    // Cancelled: silently nothing.
    TUserSearch::User = [](TUserSearch&) { return sdrCancelled; };
    lProduct.SearchButton().click();
    // The count stays at one, so cancelling added no message to the one from the failed search.
    EXPECT_EQ(fErrors.size(), 1U);
    EXPECT_EQ(lLines->FieldByName("PRODUCT").AsString(), "4");
    EXPECT_EQ(TUserSearch::Opened, 2);
    // A search rule of the column's own replaces the dialog.
    lLines->Rules().Add(crOnForeignKeySearch, "PRODUCT", rpNormal,
                        TcFieldNotifyMethod([](TField& aField) { aField.SetAsInteger(5); }));
    // Opened stays at 2 after this click, which shows that the rule ran in place of the dialog,
    // and the 5 it set is in the field.
    lProduct.SearchButton().click();
    EXPECT_EQ(TUserSearch::Opened, 2);
    EXPECT_EQ(lLines->FieldByName("PRODUCT").AsString(), "5");
    // Drops the 5 set by the rule, so nothing of this test is posted to the table.
    lLines->Cancel();
}

TEST_F(ControlsDialogsTest, ALiveLookupShowsTheTextOfTheKeyItsSearchChoseAndItsAddButtonLinksANewRow) {
    // ORDERS holds the key and FK_ORDERS the text that the control shows for it. The subselect
    // fills that text when the row is read; after a new key is chosen it has to follow before the
    // row is posted, and this test checks that.
    auto lLines = FormDataset("OrderLine",
                              "SELECT L.ID, L.Orders, (SELECT O.Remark FROM Orders O WHERE O.ID = "
                              "L.Orders) AS FK_ORDERS FROM OrderLine L",
                              "L.ID");
    ShowRecordView(*lLines);
    lLines->Open();
    ASSERT_TRUE(lLines->LocateKey("4"));
    auto& lOrder = EditOf<TmiForeignKeyAdd>(*lLines, "ORDERS");
    lLines->Edit();
    TUserSearch::User = [](TUserSearch& aSearch) { return aSearch.Type("REMARK", "Cancelled by phone"); };
    lOrder.SearchButton().click();
    // The message after << is evaluated when the assertion fails, and then the list has an entry,
    // so front() is valid there.
    ASSERT_TRUE(fErrors.empty()) << fErrors.front();
    EXPECT_EQ(TUserSearch::Table, "ORDERS");
    // Key, looked-up text and displayed text are checked separately, since the field could change
    // while the control still showed the old order.
    EXPECT_EQ(lLines->FieldByName("ORDERS").AsString(), "4");
    EXPECT_EQ(lLines->FieldByName("FK_ORDERS").AsString(), "Cancelled by phone");
    EXPECT_EQ(lOrder.text(), QStringLiteral("Cancelled by phone"));

    // The add button opens the referenced table's form as a link form; the
    // key of the order added there goes into the field.
    std::string lForm;
    // Starts as true, the opposite of what is expected, so the check below also fails if the form
    // callback never ran.
    bool lWithVariables = true;
    // Plays the link form: it inserts order 7 through the transaction it was handed, returns the
    // key in aKeyValue and reports success with true. It does not commit, yet the text of the new
    // order must already be readable when the button click returns.
    TcFormMetaDataset::SetShowLinkForm([&](const std::string& aForm, QWidget*, TcVariables* aVariables,
                                           std::string& aKeyValue, const TcRelationInfo& aRelation,
                                           TcVorTransaction& aCT) {
        lForm = aForm;
        lWithVariables = aVariables != nullptr;
        EXPECT_EQ(aRelation.RefTableIdentifier, "ORDERS");
        aCT.TA().ExecSQL("INSERT INTO Orders (ID, Customer, OrderDate, Remark) VALUES (7, 2, '2026-04-01', "
                         "'Added from the line')");
        aKeyValue = "7";
        return true;
    });
    lOrder.AddButton().click();
    EXPECT_EQ(lForm, "ORDERS");
    // The callback received a null pointer for the variables, so this kind of add passes none to
    // the form.
    EXPECT_FALSE(lWithVariables);
    EXPECT_EQ(lLines->FieldByName("ORDERS").AsString(), "7");
    EXPECT_EQ(lLines->FieldByName("FK_ORDERS").AsString(), "Added from the line");
    EXPECT_EQ(lOrder.text(), QStringLiteral("Added from the line"));
    lLines->Post();
    lLines->CT().Commit();
    // Read after Post and Commit, so it proves that the key of the added order was stored and not
    // just shown.
    EXPECT_EQ(Value("SELECT Orders FROM OrderLine WHERE ID = 4"), "7");
}

TEST_F(ControlsDialogsTest, TheLookupAddButtonEditsTheRowAndTakesTheKeyOfItsFormOrItsRule) {
    auto lOrders = FormDataset("Orders", "SELECT ID, Customer, OrderDate, Remark FROM Orders");
    ShowRecordView(*lOrders);
    lOrders->Open();
    ASSERT_TRUE(lOrders->LocateKey("2"));
    auto& lCustomer = EditOf<TmiLookupComboAdd>(*lOrders, "CUSTOMER");
    // Without an add form and without a relation nothing opens, but the row is edited.
    int lForms = 0;
    // This callback counts calls and leaves the key untouched. The counter must stay at 0, because
    // the column offers no form to open.
    TcFormMetaDataset::SetShowLinkForm([&](const std::string&, QWidget*, TcVariables*, std::string&,
                                           const TcRelationInfo&, TcVorTransaction&) {
        ++lForms;
        return true;
    });
    lCustomer.AddButton().click();
    EXPECT_EQ(lForms, 0);
    // The click moved the dataset from browse to edit state although nothing was added, and the
    // rule below relies on a row that is being edited.
    EXPECT_EQ(lOrders->State(), dsEdit);
    // A rule of the column adds instead.
    lOrders->Rules().Add(crOnLookupAdd, "CUSTOMER", rpNormal,
                         TcFieldNotifyMethod([](TField& aField) { aField.SetAsInteger(4); }));
    // Ctrl+Shift+Enter is the keyboard's way to the same add action as the button. The rule sets
    // customer 4, and the combo must then show that customer's name from the lookup.
    QTest::keyClick(&lCustomer, Qt::Key_Return, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(lOrders->FieldByName("CUSTOMER").AsString(), "4");
    EXPECT_EQ(lCustomer.currentText(), QStringLiteral("Dormant Ltd"));
    lOrders->Post();
    lOrders->CT().Commit();
    EXPECT_EQ(Value("SELECT Customer FROM Orders WHERE ID = 2"), "4");
}

TEST_F(ControlsDialogsTest, CtrlEnterRunsTheColumnsDialogShowRule) {
    auto lProducts = Products();
    ShowRecordView(*lProducts);
    lProducts->Open();
    std::vector<std::string> lShown;
    // CODE is left out on purpose, so that the last key press below meets a column without a rule.
    for (const char* lField : {"NAME", "NOTES"})
        lProducts->Rules().Add(
            crOnDialogShow, lField, rpNormal,
            TcFieldNotifyMethod([&lShown](TField& aField) { lShown.push_back(aField.FieldName); }));
    auto& lName = EditOf<TmiEdit>(*lProducts, "NAME");
    lName.setFocus();
    QTest::keyClick(&lName, Qt::Key_Return, Qt::ControlModifier);
    auto& lNotes = EditOf<TmiMemo>(*lProducts, "NOTES");
    lNotes.setFocus();
    QTest::keyClick(&lNotes, Qt::Key_Return, Qt::ControlModifier);
    // A column without the rule: nothing happens.
    auto& lCode = EditOf<TmiEdit>(*lProducts, "CODE");
    lCode.setFocus();
    QTest::keyClick(&lCode, Qt::Key_Return, Qt::ControlModifier);
    // Comparing the whole list checks the order, one call per key press and that CODE added no
    // entry.
    EXPECT_EQ(lShown, (std::vector<std::string>{"NAME", "NOTES"}));
    // Running the rules from the keyboard must not put the row into edit state.
    EXPECT_EQ(lProducts->State(), dsBrowse);
}

TEST_F(ControlsDialogsTest, TheMemoEditorOnAltDownEditsTheFieldAndIsReadOnlyInBrowseState) {
    auto lProducts = Products();
    ShowRecordView(*lProducts);
    lProducts->Open();
    ASSERT_TRUE(lProducts->LocateKey("1"));
    auto& lNotes = EditOf<TmiMemo>(*lProducts, "NOTES");
    // Browse state: read-only, OK alone where Cancel would be.
    bool lReadOnly = false;
    // Both flags start with the opposite of the expected value, so the test fails if the editor
    // never opened and the callback did not run.
    bool lCancelShown = true;
    QString lCaption;
    // The callback has to be set up before the key press: the modal editor keeps control until it
    // is closed, so code after the key press runs too late to operate it.
    test::WhenModal([&](QWidget& aDialog) {
        auto& lEditor = ActiveEditor(aDialog);
        lReadOnly = lEditor.Memo()->isReadOnly();
        lCancelShown = lEditor.btnCancel()->isVisible();
        lCaption = lEditor.windowTitle();
        EXPECT_EQ(lEditor.Memo()->toPlainText(), QStringLiteral("Zinc plated, sold per piece."));
        QTest::keyClick(lEditor.Memo(), Qt::Key_F3);
    });
    lNotes.setFocus();
    QTest::keyClick(&lNotes, Qt::Key_Down, Qt::AltModifier);
    EXPECT_TRUE(lReadOnly);
    EXPECT_FALSE(lCancelShown);
    EXPECT_EQ(lCaption, QStringLiteral("Notes"));
    EXPECT_EQ(lProducts->State(), dsBrowse);
    // Being edited: the text typed there goes into the field with F3.
    lProducts->Edit();
    test::WhenModal([](QWidget& aDialog) {
        auto& lEditor = ActiveEditor(aDialog);
        EXPECT_FALSE(lEditor.Memo()->isReadOnly());
        // Selecting all makes the typed word replace the old note; without it the text would be
        // added to "Zinc plated, sold per piece.".
        QTest::keyClick(lEditor.Memo(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(lEditor.Memo(), "Stainless");
        QTest::keyClick(lEditor.Memo(), Qt::Key_F3);
    });
    QTest::keyClick(&lNotes, Qt::Key_Down, Qt::AltModifier);
    EXPECT_EQ(lProducts->FieldByName("NOTES").AsString(), "Stainless");
    // Escape keeps the field as it was.
    test::WhenModal([](QWidget& aDialog) {
        auto& lEditor = ActiveEditor(aDialog);
        // If Escape let the typed text through, the field would read "Stainless steel" and the
        // check below would fail.
        QTest::keyClicks(lEditor.Memo(), " steel");
        QTest::keyClick(lEditor.Memo(), Qt::Key_Escape);
    });
    QTest::keyClick(&lNotes, Qt::Key_Down, Qt::AltModifier);
    EXPECT_EQ(lProducts->FieldByName("NOTES").AsString(), "Stainless");
    lProducts->Post();
    lProducts->CT().Commit();
    EXPECT_EQ(Value("SELECT Notes FROM Product WHERE ID = 1"), "Stainless");
}

// A null field and an empty text look the same in the editor, so cancelling must restore null
// itself and not write an empty string. The second half covers the overload that edits a plain
// text and returns the result.
TEST_F(ControlsDialogsTest, TheMemoEditorOnAColumnPutsANullFieldBackWhenCancelled) {
    auto lProducts = Products();
    lProducts->Open();
    ASSERT_TRUE(lProducts->LocateKey("2"));
    ASSERT_TRUE(lProducts->FieldByName("NOTES").IsNull());
    // The dataset goes into edit mode by itself (its data source edits automatically).
    TfMemoEditDialog lEditor(nullptr, *Session, nullptr, &lProducts->CT());
    QString lCaption;
    test::WhenModal([&](QWidget&) {
        lCaption = lEditor.windowTitle();
        QTest::keyClicks(lEditor.Memo(), "Brass");
        lEditor.acCancelExecute();
    });
    // Execute opens the editor modally and returns after the callback has cancelled it, so the
    // callback must be registered first.
    EXPECT_EQ(lEditor.Execute(*lProducts->FindColumnByFieldName("NOTES")), mrCancel);
    EXPECT_EQ(lCaption, QStringLiteral("Product - Notes"));
    // Cancelling takes back the text but not the edit state, which is why the row is still posted
    // below.
    EXPECT_EQ(lProducts->State(), dsEdit);
    EXPECT_TRUE(lProducts->FieldByName("NOTES").IsNull());
    lProducts->Post();
    lProducts->CT().Commit();
    // COALESCE returns the word null for a stored NULL; an empty string would come back empty, so
    // the two cases can be told apart.
    EXPECT_EQ(Value("SELECT COALESCE(Notes, 'null') FROM Product WHERE ID = 2"), "null");
    // On a text: OK gives the edited text, Cancel the text given.
    TfMemoEditDialog lText(nullptr, *Session, nullptr, &lProducts->CT());
    test::WhenModal([&lText](QWidget& aDialog) {
        // Called for its activation of the window and its type check; the typing goes through
        // lText, the same editor.
        ActiveEditor(aDialog);
        QTest::keyClicks(lText.Memo(), "!");
        QTest::keyClick(lText.Memo(), Qt::Key_F3);
    });
    // The typed mark lands behind the given text, so "Hello" comes back as "Hello!" after F3.
    EXPECT_EQ(lText.Execute("Remark", "Hello", false, 10), "Hello!");
    TfMemoEditDialog lCancelled(nullptr, *Session, nullptr, &lProducts->CT());
    test::WhenModal([&lCancelled](QWidget& aDialog) {
        ActiveEditor(aDialog);
        QTest::keyClicks(lCancelled.Memo(), "!");
        // F4 cancels here, so the call returns the text it was given and drops the typed mark.
        QTest::keyClick(lCancelled.Memo(), Qt::Key_F4);
    });
    EXPECT_EQ(lCancelled.Execute("Remark", "Hello", false, 10), "Hello");
}

TEST_F(ControlsDialogsTest, AMemoColumnInTheGridIsEditedInTheMemoEditorByF2AndByDoubleClick) {
    auto lProducts = Products();
    QWidget lOwner;
    lOwner.setObjectName(QStringLiteral("fProducts"));
    // Declaration order matters. The grid is a child of lOwner but lives on the stack, so it has
    // to be destroyed first, or its parent would try to delete it. The dataset is declared before
    // both and outlives them.
    TcDBGrid lGrid(&lOwner, lProducts.get(), &lProducts->CT());
    int lDx = 0;
    int lDy = 0;
    lProducts->SetGridProperties(lOwner, lGrid, nullptr, lDx, lDy);
    lProducts->Open();
    // The width comes from the grid's own measure plus a margin, so the last column is in view and
    // its cell can be clicked at its centre.
    lOwner.resize(lDx + 40, 300);
    lGrid.resize(lDx + 30, 280);
    lOwner.show();
    QApplication::setActiveWindow(&lOwner);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&lOwner));
    ASSERT_EQ(lGrid.Titles().back(), "Notes [F2]");
    // A column made read-only is not edited in the grid.
    lProducts->SetFieldEnabled("NAME", false);
    // Model columns follow the query: ID, Code, Name, Price, Notes. Index 2 is therefore the
    // disabled NAME, and index 1 is CODE, which must stay editable.
    EXPECT_FALSE(lGrid.model()->index(0, 2).flags() & Qt::ItemIsEditable);
    EXPECT_TRUE(lGrid.model()->index(0, 1).flags() & Qt::ItemIsEditable);
    // Double click on the memo cell of row 2: the editor, its text into the field.
    ASSERT_TRUE(lProducts->LocateKey("2"));
    // The row is put into edit state first, because in browse state the memo editor opens
    // read-only and the typed text would not arrive.
    lProducts->Edit();
    test::WhenModal([](QWidget& aDialog) {
        auto& lEditor = ActiveEditor(aDialog);
        QTest::keyClicks(lEditor.Memo(), "Hex nut");
        QTest::keyClick(lEditor.Memo(), Qt::Key_F3);
    });
    // Row 1, column 4, both counted from 0: the NOTES cell of the second product, the same row
    // that LocateKey made current.
    const QModelIndex lCell = lGrid.model()->index(1, 4);
    // Qt item views receive mouse events on their viewport, and visualRect gives viewport
    // coordinates, so the click must be sent there and not to the grid.
    QTest::mouseDClick(lGrid.viewport(), Qt::LeftButton, {}, lGrid.visualRect(lCell).center());
    EXPECT_EQ(lProducts->FieldByName("NOTES").AsString(), "Hex nut");
    // F2 in the memo column's one-line editor opens the editor too.
    lGrid.setFocus();
    lGrid.setCurrentIndex(lCell);
    // Two F2 presses are needed. This one, sent to the grid, opens the one-line editor in the
    // cell; the later one goes to that editor's widget and opens the memo editor.
    QTest::keyClick(&lGrid, Qt::Key_F2);
    auto* lColumn = dynamic_cast<TcColumnInfoWin*>(lProducts->FindColumnByFieldName("NOTES"));
    ASSERT_NE(lColumn->FirstGridEdit(), nullptr);
    QWidget& lEditor = lColumn->FirstGridEdit()->Widget();
    ASSERT_TRUE(lEditor.isVisible());
    test::WhenModal([](QWidget& aDialog) {
        auto& lMemo = ActiveEditor(aDialog);
        QTest::keyClicks(lMemo.Memo(), ", brass");
        QTest::keyClick(lMemo.Memo(), Qt::Key_F3);
    });
    QTest::keyClick(&lEditor, Qt::Key_F2);
    // The dialog started from the field's current "Hex nut", and the typed text was added at its
    // end.
    EXPECT_EQ(lProducts->FieldByName("NOTES").AsString(), "Hex nut, brass");
    lProducts->Post();
    lProducts->CT().Commit();
    EXPECT_EQ(Value("SELECT Notes FROM Product WHERE ID = 2"), "Hex nut, brass");
}

TEST_F(ControlsDialogsTest, ABlobLoadsAFileWhileEditedAndSavesItBack) {
    {
        auto lDb = Database->Connect();
        lDb->ExecSQL(
            "CREATE TABLE Attachment (ID INTEGER NOT NULL PRIMARY KEY, Name VARCHAR(40), Content BLOB)");
        lDb->ExecSQL("GRANT ALL ON Attachment TO Application");
        // Table and grant are committed before the row is inserted in a transaction of its own.
        // The block then ends, so this extra connection is given up before the dataset is opened.
        lDb->Transaction().Commit();
        // Content is left out and stays null, which the check that an empty field saves nothing
        // depends on.
        lDb->ExecSQL("INSERT INTO Attachment (ID, Name) VALUES (1, 'Drawing')");
        lDb->Transaction().Commit();
    }
    const std::string lIn = Database->Folder() + "/drawing.bin";
    const std::string lOut = Database->Folder() + "/saved.bin";
    // The length is given because the text contains a zero byte; built from the literal alone, the
    // string would end after "PNG". Counted out: three letters, the zero and three more bytes make
    // 7.
    const std::string lBytes("PNG\0\x01\x02\xff", 7);
    SaveStringToFile(lIn, lBytes);
    std::vector<std::string> lAsked;
    // The file question is a global hook, and its replacement captures locals of this test by
    // reference. The old one is kept here and put back at the end, before those locals go away.
    const TFileNameQuestion lFileDialogs = AskFileName();
    AskFileName() = [&](QWidget&, const std::string& aCaption, const std::string&, const std::string&,
                        bool aSave) {
        lAsked.push_back(aCaption);
        return aSave ? lOut : lIn;
    };
    auto lAttachments = FormDataset("Attachment", "SELECT ID, Name, Content FROM Attachment");
    ShowRecordView(*lAttachments);
    lAttachments->Open();
    auto& lContent = EditOf<TmiBlob>(*lAttachments, "CONTENT");
    // Browse state loads nothing; an empty field saves nothing.
    lContent.LoadButton().click();
    lContent.SaveButton().click();
    // Neither click reached the file question: loading was stopped by the browse state, saving by
    // the null field.
    EXPECT_TRUE(lAsked.empty());
    lAttachments->Edit();
    lContent.LoadButton().click();
    // The control shows the bare file name without the folder it was loaded from.
    EXPECT_EQ(lContent.text(), QStringLiteral("drawing.bin"));
    lAttachments->Post();
    lAttachments->CT().Commit();
    // All 7 bytes are stored, so the value was not cut off at its zero byte.
    EXPECT_EQ(Value("SELECT OCTET_LENGTH(Content) FROM Attachment WHERE ID = 1"), "7");
    lContent.SaveButton().click();
    // Exactly two questions, one for the load and one for the save, which confirms again that the
    // clicks in browse state asked nothing.
    EXPECT_EQ(lAsked, (std::vector<std::string>{"Select file for Content", "Save file Content"}));
    EXPECT_EQ(LoadFileToString(lOut), lBytes);
    AskFileName() = lFileDialogs;
}

} // namespace
} // namespace vor
