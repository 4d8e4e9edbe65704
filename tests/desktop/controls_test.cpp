// The edit controls on a real embedded database: the factory's choice of
// control per column and the record view's layout, editing every kind of
// control and posting, the refusals that stop a post with the field's
// message and post nothing, and the facade's per-class behaviour.
#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>

#include "core/date_time.hpp"
#include "core/exceptions.hpp"
#include "desktop/controls/calculator.hpp"
#include "desktop/controls/column_info_win.hpp"
#include "desktop/controls/edit_controls.hpp"
#include "desktop/controls/lookup_controls.hpp"
#include "desktop/controls/picture_mask.hpp"
#include "desktop/controls_fixture.hpp"
#include "desktop/desktop_test_support.hpp"
#include "desktop/desktop_texts.hpp"
#include "desktop/quick_find.hpp"

namespace vor {
namespace {

// Adds the two steps these tests repeat: entering text in a one-line edit through key events, and
// reading a product row back with SQL to see what really reached the database.
class ControlsTest : public test::ControlsFixture {
protected:
    //! Replaces the text of a one-line edit as a user would.
    static void Retype(QLineEdit& aEdit, const QString& aText) {
        // The old text goes by a Delete key on the selection, so the change arrives as user input
        // rather than as a program's setText. With an empty aText no further key is sent, and
        // Delete alone leaves the field empty; the refusal case for NAME depends on that.
        aEdit.setFocus();
        aEdit.selectAll();
        QTest::keyClick(&aEdit, Qt::Key_Delete);
        QTest::keyClicks(&aEdit, aText);
    }
    // Joins four columns into one string, so a single comparison covers them. COALESCE is needed
    // because one null in an SQL concatenation makes the whole result null. The ID must exist, as
    // front() is taken without a check.
    std::string Product(int aID) {
        return Rows("SELECT Code || '|' || Name || '|' || Price || '|' || COALESCE(Notes, '-') FROM Product "
                    "WHERE ID = " +
                    std::to_string(aID))
            .front();
    }
};

TEST_F(ControlsTest, EachColumnGetsItsControlAndTheVerticalViewStacksThem) {
    auto lProducts = Products();
    ShowRecordView(*lProducts);
    // A decimal edit also passes as a TmiEdit, which is how the refusal test fetches PRICE, so
    // only the second check shows that ID has a plain edit.
    EXPECT_NE(dynamic_cast<TmiEdit*>(&EditOf<TmiGenericEdit>(*lProducts, "ID")), nullptr);
    EXPECT_EQ(dynamic_cast<TmiDecimalEdit*>(&EditOf<TmiGenericEdit>(*lProducts, "ID")), nullptr);
    EXPECT_NE(dynamic_cast<TmiDecimalEdit*>(&EditOf<TmiGenericEdit>(*lProducts, "PRICE")), nullptr);
    EXPECT_NE(dynamic_cast<TmiMemo*>(&EditOf<TmiGenericEdit>(*lProducts, "NOTES")), nullptr);
    EXPECT_EQ(EditOf<TmiEdit>(*lProducts, "CODE").PictureMask(), "&*3#");
    // Labels in one column, each edit 4 pixels above its label, rows at
    // least 24 + 4 pixels apart; the edits start 12 pixels after the widest label.
    int lLastLabelY = -1;
    int lEditX = -1;
    for (const auto& lColumn : lProducts->Columns()) {
        auto& lWin = dynamic_cast<TcColumnInfoWin&>(*lColumn);
        ASSERT_EQ(lWin.DisplayLabels().size(), 1U) << lColumn->Fieldname;
        const TmiLabel& lLabel = *lWin.FirstDisplayLabel();
        const QWidget& lEdit = lWin.FirstEdit()->Widget();
        EXPECT_EQ(lLabel.text(), QStr(lColumn->Name + ":"));
        EXPECT_EQ(lEdit.y(), lLabel.y() - 4);
        if (lLastLabelY >= 0) {
            EXPECT_GE(lLabel.y() - lLastLabelY, 28);
        }
        if (lEditX >= 0) {
            EXPECT_EQ(lEdit.x(), lEditX);
        }
        // As the edits share one x, this also makes the labels end at the same x whatever their
        // text: a label at 10 that is 80 wide puts its edit at 102.
        EXPECT_EQ(lEdit.x(), lLabel.x() + lLabel.width() + 12);
        lLastLabelY = lLabel.y();
        lEditX = lEdit.x();
    }
}

// Product 1 is changed by plain, decimal and memo edits, order 2 by the date edit. The rows are
// read back with SQL, so the checks do not rest on what the controls show.
TEST_F(ControlsTest, EditingEveryKindOfControlAndPostingWritesTheRow) {
    auto lProducts = Products();
    ShowRecordView(*lProducts);
    lProducts->Open();
    ASSERT_TRUE(lProducts->LocateKey("1"));
    fWindow.grab().save(QStringLiteral(QT_TESTCASE_BUILDDIR "/record_view.png"));
    EXPECT_EQ(EditOf<TmiEdit>(*lProducts, "NAME").text(), "Bolt M6");
    EXPECT_EQ(EditOf<TmiMemo>(*lProducts, "NOTES").toPlainText(), "Zinc plated, sold per piece.");

    Retype(EditOf<TmiEdit>(*lProducts, "CODE"), "Q101");
    EXPECT_EQ(lProducts->State(), dsEdit) << "typing puts the dataset into edit mode";
    Retype(EditOf<TmiEdit>(*lProducts, "NAME"), "Bolt M8 zinc");
    Retype(EditOf<TmiDecimalEdit>(*lProducts, "PRICE"), "12.5");
    TmiMemo& lNotes = EditOf<TmiMemo>(*lProducts, "NOTES");
    lNotes.setFocus();
    lNotes.selectAll();
    QTest::keyClicks(&lNotes, "Hot dip");
    lProducts->Post();
    EXPECT_EQ(lProducts->State(), dsBrowse);
    lProducts->CT().Commit();
    EXPECT_EQ(Product(1), "Q101|Bolt M8 zinc|12.50|Hot dip");

    // A row change shows the other row; the date edit takes today on the space bar.
    lProducts->Open();
    ASSERT_TRUE(lProducts->LocateKey("2"));
    EXPECT_EQ(EditOf<TmiEdit>(*lProducts, "NAME").text(), "Nut M6");
    EXPECT_EQ(EditOf<TmiMemo>(*lProducts, "NOTES").toPlainText(), "");

    auto lOrders = FormDataset("Orders", "SELECT ID, Customer, OrderDate, Remark FROM Orders");
    QWidget lOrderWindow;
    int lDx = 0;
    int lDy = 0;
    lOrders->CreateFieldView(lOrderWindow, lDx, lDy);
    lOrderWindow.show();
    lOrders->Open();
    ASSERT_TRUE(lOrders->LocateKey("2"));
    auto& lDate = EditOf<TmiDateTimeEdit>(*lOrders, "ORDERDATE");
    EXPECT_EQ(lDate.Value(), EncodeDate(2026, 2, 10));
    lDate.setFocus();
    QTest::keyClick(&lDate, Qt::Key_Space);
    EXPECT_EQ(lDate.Value(), Date());
    lOrders->Post();
    lOrders->CT().Commit();
    EXPECT_EQ(Rows("SELECT OrderDate FROM Orders WHERE ID = 2").front(),
              FormatDateTime("dd-mm-yyyy", Date()));
}

// A value the column cannot take stops the post with the field's message:
// the dataset stays in edit mode, the field's control has the focus and the
// database keeps the row as it was.
TEST_F(ControlsTest, RefusedValuesStopThePostWithTheFieldsMessage) {
    struct TCase {
        const char* fField;
        const char* fText;
        const char* fMessage;
    };
    // 1234.5 is a number but outside the column's range, while 12x is no number at all, so PRICE
    // has two different messages. P1 has too few digits for the mask and 1234 lacks the leading
    // letter; both give the same format message.
    const TCase cCases[] = {
        {"NAME", "", "A value has to be entered for field Name."},
        {"PRICE", "1234.5", "The value of field Price is out of range."},
        {"PRICE", "12x", "The value of field Price is not a valid number."},
        {"CODE", "P1", "The value of field Code does not match its format &*3#."},
        {"CODE", "1234", "The value of field Code does not match its format &*3#."},
    };
    for (const TCase& lCase : cCases) {
        SCOPED_TRACE(std::string(lCase.fField) + " = '" + lCase.fText + "'");
        auto lProducts = Products();
        ShowRecordView(*lProducts);
        lProducts->Open();
        ASSERT_TRUE(lProducts->LocateKey("4"));
        TmiEdit& lEdit = EditOf<TmiEdit>(*lProducts, lCase.fField);
        Retype(lEdit, QString::fromUtf8(lCase.fText));
        // The focus is moved away first; otherwise the focus check after the refused post would
        // pass without the post having done anything.
        EditOf<TmiEdit>(*lProducts, "ID").setFocus();
        try {
            lProducts->Post();
            ADD_FAILURE() << "the post went through";
        } catch (const EUser& e) {
            EXPECT_EQ(std::string(e.what()), lCase.fMessage);
        }
        EXPECT_EQ(lProducts->State(), dsEdit);
        EXPECT_EQ(QApplication::focusWidget(), &lEdit);
        lProducts->Cancel();
        lProducts->CT().Commit();
        EXPECT_EQ(Product(4), "P400|Toolbox|24.95|-");
        // The next case builds a new record view in the same window, so this one's controls are
        // removed. Direct children are enough, since a QWidget deletes its own children.
        for (QWidget* lChild : fWindow.findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            delete lChild;
    }
}

// Sends the same key twice, first while browsing and then in edit mode, and only the second opens
// the dialog. No row is located, so the test relies on the row current after Open having the price
// 0.15.
TEST_F(ControlsTest, AltDownInADecimalFieldBeingEditedOpensTheCalculator) {
    auto lProducts = Products();
    ShowRecordView(*lProducts);
    lProducts->Open();
    TmiDecimalEdit& lPrice = EditOf<TmiDecimalEdit>(*lProducts, "PRICE");
    lPrice.setFocus();
    // Browsing: the key goes to the edit itself, no calculator.
    QTest::keyClick(&lPrice, Qt::Key_Down, Qt::AltModifier);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    lProducts->Edit();
    std::string lStart;
    // The action is registered before the key is sent, because the dialog runs its own event loop
    // inside keyClick. The call returns only when the dialog has ended, so lStart is filled by
    // then.
    test::WhenModal([&lStart](QWidget& aDialog) {
        auto& lCalculator = dynamic_cast<TfCalculator&>(aDialog);
        lStart = lCalculator.Display();
        // The calculator starts with the field's value: 0.15 * 4 = 0.6. Ctrl+Enter then closes it
        // and puts the result into the field.
        for (char c : std::string("*4="))
            lCalculator.FormKeyPress(c);
        QTest::keyClick(&lCalculator, Qt::Key_Return, Qt::ControlModifier);
    });
    QTest::keyClick(&lPrice, Qt::Key_Down, Qt::AltModifier);
    EXPECT_EQ(lStart, "0.15");
    EXPECT_EQ(lProducts->FieldByName("PRICE").AsString(), "0.6");
    lProducts->Cancel();
}

// Changes the customer of order 2 by quick find, by double click and by the arrow key, then fires
// the add. The combo shows names but passes keys on: AsString, the field and the stored row hold a
// key such as 5 where the combo shows Five.
TEST_F(ControlsTest, ALookupIsChosenByQuickFindAndPosted) {
    auto lOrders = FormDataset("Orders", "SELECT ID, Customer, OrderDate, Remark FROM Orders");
    ShowRecordView(*lOrders);
    lOrders->Open();
    ASSERT_TRUE(lOrders->LocateKey("2"));
    auto& lCustomer = EditOf<TmiLookupCombo>(*lOrders, "CUSTOMER");
    // The names in the lookup's order; the field's key shows as its name.
    ASSERT_EQ(lCustomer.count(), 5);
    EXPECT_EQ(lCustomer.itemText(0), QString::fromUtf8("Anders & Co"));
    EXPECT_EQ(lCustomer.currentText(), QString::fromUtf8("Anders & Co"));
    EXPECT_EQ(lCustomer.AsString(), "1");
    EXPECT_EQ(lCustomer.maxVisibleItems(), 20);
    std::vector<std::string> lOffered;
    test::WhenModal([&lOffered](QWidget& aDialog) {
        auto& lFind = dynamic_cast<TfQuickFindSelection&>(aDialog);
        lFind.eSelection()->setText(QStringLiteral("Fiv"));
        lFind.Filter();
        lOffered.push_back(StdStr(lFind.lbSelection()->currentIndex().data().toString()));
        // Enter in the list confirms the entry (in the filter edit it filters again).
        QTest::keyClick(lFind.lbSelection(), Qt::Key_Return);
        // Ends the dialog if Enter did not, so that a failure shows up in the checks below instead
        // of leaving the modal loop running.
        if (lFind.isVisible()) lFind.reject();
    });
    lCustomer.setFocus();
    QTest::keyClick(&lCustomer, Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(lOffered, std::vector<std::string>{"Five"});
    EXPECT_EQ(lOrders->State(), dsEdit);
    EXPECT_EQ(lOrders->FieldByName("CUSTOMER").AsString(), "5");
    EXPECT_EQ(lCustomer.currentText(), "Five");
    lOrders->Post();
    lOrders->CT().Commit();
    EXPECT_EQ(Rows("SELECT Customer FROM Orders WHERE ID = 2").front(), "5");
    // A double click in edit mode moves on to the next name, after the last to the first.
    lOrders->Open();
    ASSERT_TRUE(lOrders->LocateKey("2"));
    lOrders->Edit();
    // Index 4 is the last of the five names asserted above, so the double click has to wrap round
    // to index 0.
    lCustomer.setCurrentIndex(4);
    QTest::mouseDClick(&lCustomer, Qt::LeftButton);
    EXPECT_EQ(lCustomer.currentIndex(), 0);
    // Choosing in the combo itself: the next name's key is posted.
    QTest::keyClick(&lCustomer, Qt::Key_Down);
    EXPECT_EQ(lCustomer.currentText(), QString::fromUtf8("B\u00e4ckerei M\u00fcller"));
    EXPECT_EQ(lCustomer.AsString(), "2");
    lOrders->Post();
    lOrders->CT().Commit();
    EXPECT_EQ(Rows("SELECT Customer FROM Orders WHERE ID = 2").front(), "2");
    // The lookup allows adding: its add button and Ctrl+Shift+Enter fire the add, with the combo.
    auto& lAdd = EditOf<TmiLookupComboAdd>(*lOrders, "CUSTOMER");
    int lAdds = 0;
    // The handler only counts and checks the sender; nothing is added and no field changes, which
    // is why the dataset is still browsing at the end.
    lAdd.OnAddDlg = [&lAdds, &lAdd](TmiLookupComboAdd& aSender) {
        EXPECT_EQ(&aSender, &lAdd);
        ++lAdds;
    };
    lAdd.AddButton().click();
    QTest::keyClick(&lAdd, Qt::Key_Return, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(lAdds, 2);
    EXPECT_EQ(lOrders->State(), dsBrowse);
}

// Delete depends on the dataset's state: while browsing it must not start an edit, while editing
// it sets the field to null.
TEST_F(ControlsTest, AForeignKeyIsClearedByDeleteOnlyWhileEditedAndSearchedByItsButton) {
    auto lLines = FormDataset("OrderLine", "SELECT ID, Product FROM OrderLine");
    ShowRecordView(*lLines);
    lLines->Open();
    ASSERT_TRUE(lLines->LocateKey("4"));
    auto& lProduct = EditOf<TmiForeignKey>(*lLines, "PRODUCT");
    EXPECT_EQ(lProduct.AsString(), "4");
    int lSearches = 0;
    lProduct.OnCustomDlg = [&lSearches, &lProduct](TmiForeignKey& aSender) {
        EXPECT_EQ(&aSender, &lProduct);
        ++lSearches;
    };
    lProduct.SearchButton().click();
    EXPECT_EQ(lSearches, 1);
    // In browse state Delete leaves the field as it is.
    lProduct.setFocus();
    QTest::keyClick(&lProduct, Qt::Key_Delete);
    EXPECT_EQ(lLines->State(), dsBrowse);
    EXPECT_EQ(lLines->FieldByName("PRODUCT").AsString(), "4");
    EXPECT_EQ(lProduct.AsString(), "4");
    // Being edited, Delete clears it.
    lLines->Edit();
    QTest::keyClick(&lProduct, Qt::Key_Delete);
    // Cleared means null in the dataset; the control shows the null as an empty string, and Cancel
    // brings the old key back into it.
    EXPECT_TRUE(lLines->FieldByName("PRODUCT").IsNull());
    EXPECT_EQ(lProduct.AsString(), "");
    lLines->Cancel();
    EXPECT_EQ(lProduct.AsString(), "4");
}

TEST_F(ControlsTest, ALiveLookupThatAllowsAddingIsNeverTypedAndCtrlEnterAdds) {
    auto lLines = FormDataset("OrderLine", "SELECT ID, Product, Orders FROM OrderLine");
    ShowRecordView(*lLines);
    lLines->Open();
    ASSERT_TRUE(lLines->LocateKey("4"));
    auto& lOrder = EditOf<TmiForeignKeyAdd>(*lLines, "ORDERS");
    // Read-only here means closed to typing, not to the add: the typed 7 starts no edit, while
    // Ctrl+Enter and the button fire OnAddDlg once each.
    EXPECT_TRUE(lOrder.isReadOnly());
    int lAdds = 0;
    lOrder.OnAddDlg = [&lAdds](TmiForeignKeyAdd&) { ++lAdds; };
    lOrder.setFocus();
    QTest::keyClicks(&lOrder, "7");
    EXPECT_EQ(lLines->State(), dsBrowse);
    QTest::keyClick(&lOrder, Qt::Key_Return, Qt::ControlModifier);
    lOrder.AddButton().click();
    EXPECT_EQ(lAdds, 2);
    // The add button sits left of the search button.
    EXPECT_EQ(lOrder.AddButton().geometry().right() + 1, lOrder.SearchButton().geometry().left());
}

TEST_F(ControlsTest, ASearchForeignKeyKeepsTheChosenKeyApartFromItsTextUntilTheTextIsDeleted) {
    QWidget lHost;
    // Declared after its parent and so destroyed first, taking itself out of lHost's children; in
    // the opposite order lHost would delete an object on the stack.
    TmiSearchForeignKey lSearch(&lHost, nullptr);
    lSearch.SetIsUnboundControl(true);
    lHost.show();
    lSearch.SetValue("4");
    // SetAsString changes only the text shown, while AsString goes on giving the key set by
    // SetValue. Writing and reading by these names therefore do not mirror each other in this
    // class.
    lSearch.SetAsString("Gadget");
    EXPECT_EQ(lSearch.text(), QStringLiteral("Gadget"));
    EXPECT_EQ(lSearch.AsString(), "4");
    lSearch.setFocus();
    QTest::keyClick(&lSearch, Qt::Key_Delete);
    EXPECT_EQ(lSearch.text(), QString());
    EXPECT_EQ(lSearch.AsString(), "");
}

TEST_F(ControlsTest, ReadOnlyStateAndColoursFollowTheColumn) {
    auto lProducts = Products();
    ShowRecordView(*lProducts);
    lProducts->Open();
    const TcStyleGuide& lSG = Session->SG();
    TmiEdit& lName = EditOf<TmiEdit>(*lProducts, "NAME");
    EXPECT_FALSE(lName.ReadOnly());
    EXPECT_EQ(lName.Color(), lSG.FieldRequiredColor());
    EXPECT_EQ(EditOf<TmiMemo>(*lProducts, "NOTES").Color(), lSG.FieldNormalColor());
    lProducts->SetFieldReadonly("NAME", true);
    EXPECT_TRUE(lName.ReadOnly());
    EXPECT_EQ(lName.Color(), lSG.FieldReadOnlyColor());
    // A read-only control takes no typing and leaves the dataset browsing.
    lName.setFocus();
    QTest::keyClicks(&lName, "xyz");
    EXPECT_EQ(lName.text(), "Bolt M6");
    EXPECT_EQ(lProducts->State(), dsBrowse);
    lProducts->SetFieldReadonly("NAME", false);
    EXPECT_FALSE(lName.ReadOnly());
}

TEST(PictureMask, MasksBecomeAnchoredPatterns) {
    struct TCase {
        const char* fMask;
        const char* fText;
        bool fMatches;
    };
    // In [-]#*[#][{;.,;,}#[#]] the text -12.5 uses the optional sign, a digit, one repeated digit,
    // then the optional group with a point and one decimal; 12.555 fails, as the group allows two
    // decimals at most. In ;#*# the semicolon makes the first # a literal character. The accented
    // letter for @@ is two bytes in UTF-8 but counts as one character.
    const TCase cCases[] = {
        {"&*3#", "P100", true},
        {"&*3#", "p100", true},
        {"&*3#", "P10", false},
        {"&*3#", "P1000", false},
        {"#[#]-##", "1-23", true},
        {"#[#]-##", "12-23", true},
        {"#[#]-##", "123-23", false},
        {"{Y,N}", "Y", true},
        {"{Y,N}", "X", false},
        {"[-]#*[#][{;.,;,}#[#]]", "-12.5", true},
        {"[-]#*[#][{;.,;,}#[#]]", "12,55", true},
        {"[-]#*[#][{;.,;,}#[#]]", "12.555", false},
        {"@@", "a\xC3\xA9", true},
        {";#*#", "#12", true},
        {"*#", "", true},
        {"??", "a1", false},
    };
    for (const TCase& lCase : cCases)
        EXPECT_EQ(TcPictureMask(lCase.fMask).Matches(lCase.fText), lCase.fMatches)
            << lCase.fMask << " on '" << lCase.fText << "' (" << TcPictureMask::ToPattern(lCase.fMask) << ")";
    // Unclosed brackets, a stray closing one, and a repeat or escape with nothing after it are
    // refused. The braces matter: as a statement, TcPictureMask(lBad) would declare a variable
    // named lBad instead of passing the text.
    for (const char* lBad : {"[#", "{a,b", "#]", "*", ";"})
        EXPECT_THROW(TcPictureMask{lBad}, EDeveloper) << lBad;
}

TEST(EditControls, TheFacadeReadsAndWritesEachClass) {
    QWidget lWindow;
    TmiDateTimeEdit lDate(&lWindow, nullptr);
    EXPECT_EQ(lDate.AsString(), "");
    // The text is the number behind the date, in days: .5 is half a day. An empty text sets 0, the
    // value of a control without a date.
    lDate.SetAsString("45000.5");
    EXPECT_EQ(lDate.Value(), 45000.5);
    EXPECT_EQ(lDate.AsString(), "45000.5");
    lDate.SetAsString("");
    EXPECT_EQ(lDate.Value(), 0);
    EXPECT_THROW(lDate.SetAsString("tomorrow"), std::exception);

    TmiCombo lCombo(&lWindow);
    lCombo.addItems({"Open", "Shipped"});
    lCombo.SetAsString("Shipped");
    EXPECT_EQ(lCombo.currentIndex(), 1);
    lCombo.SetAsString("Closed");
    EXPECT_EQ(lCombo.currentIndex(), -1) << "a value not among the items selects none";
    TmiGenericEdit& lFacade = lCombo;
    try {
        lFacade.SetReadOnly(true);
        ADD_FAILURE() << "a combo took a read-only state";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "Non orvelle component used in default form");
        EXPECT_EQ(dynamic_cast<const EReraiseable*>(&e), nullptr);
    }
}

} // namespace
} // namespace vor
