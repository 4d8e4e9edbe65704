// The view tree on a platform database: built from Orv$ViewCategory and
// Orv$View, edited through the maintainer, every change checked by SQL and
// seen by a second session; the edit lock of an open editor.
#include "devtools/view_script_tree.hpp"

#include "devtools_fixture.hpp"
#include "platform/scripts/script.hpp"

namespace vor::test {

namespace {

// Runs the view tree against real rows. SetUp stores categories and views, logs in, sets up a
// transaction of its own from the session's and lets the maintainer build Nodes from the tables.
// The tests then change the tree through the maintainer or a node and read the rows back with SQL,
// so both sides of a change are checked.
class ViewScriptTreeTest : public DevtoolsTest {
protected:
    void SetUp() override {
        DevtoolsTest::SetUp();
        Exec("INSERT INTO Orv$ViewCategory (ID, Identifier, Expand, IsSystem) VALUES (901, 'FORMS', 'Y', "
             "'N')");
        // This identifier differs from that of 901 in case alone, and both show the caption Forms.
        // The stored case matters to AddNewNode, which takes the type from 901 but asks for it
        // under 902.
        Exec("INSERT INTO Orv$ViewCategory (ID, Identifier, Expand, IsSystem) VALUES (902, 'Forms', 'N', "
             "'N')");
        Exec("INSERT INTO Orv$ViewCategory (ID, Identifier, Orv$ViewCategory, Expand, IsSystem) VALUES (903, "
             "'SUB', 901, 'N', 'N')");
        Exec("INSERT INTO Orv$View (ID, Identifier, Name, Orv$ViewType, Orv$ViewCategory, IsSystem, "
             "IsGenerated, "
             "IsHidden, CodeScript) VALUES (951, 'CUSTOMER', 'Customer', 'FORM', 901, 'N', 'N', 'N', 'x')");
        Exec("INSERT INTO Orv$View (ID, Identifier, Name, Orv$ViewType, Orv$ViewCategory, IsSystem, "
             "IsGenerated, "
             "IsHidden) VALUES (952, 'CUSTOMER LIST', 'Customer list', 'FORM', 903, 'N', 'N', 'N')");
        // The hidden view never gets a node, but its row still occupies the identifier GONE for
        // the type FORM.
        Exec("INSERT INTO Orv$View (ID, Identifier, Name, Orv$ViewType, IsSystem, IsGenerated, IsHidden) "
             "VALUES "
             "(953, 'GONE', 'Gone', 'FORM', 'N', 'N', 'Y')");
        LoginFirstUser("Development");
        CT = std::make_unique<TcVorTransaction>(*Session, true);
        CT->Init(Session->CT().TA());
        Maintainer = std::make_unique<TcViewScriptNodeMaintainer>(*CT, Nodes);
        // The rows have to be stored by now, since the tree is read once here. Expanded receives
        // the categories stored with Expand = Y, which here is 901 alone.
        Maintainer->CreateNodes(false, &Expanded);
    }
    void TearDown() override {
        // The maintainer works on CT, and CT was set up from the session, so they are released in
        // that order before the base class takes the session down.
        Maintainer.reset();
        CT.reset();
        DevtoolsTest::TearDown();
    }
    //! Captions by level, in tree order.
    std::vector<std::string> Tree() const {
        std::vector<std::string> list;
        // Two blanks stand for one level, so a view at level 2 such as Customer list is indented
        // by four.
        for (TcTreeNode* node : Nodes.All())
            list.push_back(std::string(size_t(node->Level()) * 2, ' ') + node->Text);
        return list;
    }
    TcTreeNodes Nodes;
    std::vector<TcTreeNode*> Expanded;
    std::unique_ptr<TcVorTransaction> CT;
    std::unique_ptr<TcViewScriptNodeMaintainer> Maintainer;
};

TEST_F(ViewScriptTreeTest, BuildsCategoriesAndViewsWithTheirCaptions) {
    // Within a level the categories come before the views: Sub stands ahead of Customer although C
    // sorts before S. The last Forms is 902, which has nothing below it.
    const std::vector<std::string> expected{"Forms", "  Sub", "    Customer list", "  Customer", "Forms"};
    EXPECT_EQ(Tree(), expected);
    ASSERT_EQ(Expanded.size(), 1u);
    EXPECT_EQ(Expanded[0]->Data()->ID, 901);
    // the caption shows the identifier, the node keeps the stored name
    TcTreeNode* list = Maintainer->FindViewNode(952);
    ASSERT_TRUE(list);
    EXPECT_EQ(list->Data()->Name, "Customer list");
    EXPECT_FALSE(Maintainer->FindViewNode(953)) << "a hidden view is left out";
    EXPECT_TRUE(list->Data()->CanHaveViewScript() && list->Data()->CanHaveCodeScript());
    EXPECT_EQ(Maintainer->FindViewNode(951)->Data()->CodeScript(), "x");
}

TEST_F(ViewScriptTreeTest, NewRenameMoveDeleteChangeTheRowsAndASecondClientSeesThem) {
    // a category stored as FORMS gives its new views the type FORM without asking
    TcTreeNode* forms = Maintainer->FindCategoryNode(901);
    // Just the name is queued. If the type were asked for as well, the empty queue would cancel
    // that question and no view would be made.
    Dialogs.Answers = {"Invoice"};
    TcTreeNode* created = Maintainer->AddNewNode(forms, forms->Data());
    ASSERT_TRUE(created);
    // The ID is copied out because it is still needed after DeleteNode, when the node must not be
    // touched any more.
    const int32_t id = created->Data()->ID;
    EXPECT_TRUE(created->Data()->IsNewUnedittedScript());
    // The name typed by the user is kept as it is, and the identifier is its upper-case form. Rows
    // joins the columns of a row with a bar.
    EXPECT_EQ(
        Rows(Format("SELECT Identifier, Name, Orv$ViewType, Orv$ViewCategory, IsSystem FROM Orv$View WHERE "
                    "ID = %d",
                    {id})),
        std::vector<std::string>{"INVOICE|Invoice|FORM|901|N"});
    EXPECT_NE(
        Rows(Format("SELECT ViewScript FROM Orv$View WHERE ID = %d", {id}))[0].find("Identifier = Invoice"),
        std::string::npos)
        << "the form template names the view";

    // a category stored in mixed case asks for the type
    TcTreeNode* mixed = Maintainer->FindCategoryNode(902);
    // The first answer is the name and the second the key of the type, in the order the two
    // questions come.
    Dialogs.Answers = {"Board", "STAT"};
    ASSERT_TRUE(Maintainer->AddNewNode(mixed, mixed->Data()));
    EXPECT_EQ(Dialogs.Asked.back(), "Select type");
    EXPECT_EQ(Rows("SELECT Orv$ViewType FROM Orv$View WHERE Identifier = 'BOARD'"),
              std::vector<std::string>{"STAT"});

    // a duplicate is refused and leaves no tree node
    const size_t before = Nodes.All().size();
    // The name becomes CUSTOMER and the category gives the type FORM, the same pair as view 951.
    // The clash is found before a node is added, so the tree keeps its size.
    Dialogs.Answers = {"customer"};
    EXPECT_EQ(ErrorOf([&] { Maintainer->AddNewNode(forms, forms->Data()); }),
              "A view of this type with this name already exists.");
    EXPECT_EQ(Nodes.All().size(), before);

    Dialogs.Answers = {"Invoices"};
    // The rename changes the caption, Identifier and Name together, while the ID stays; that is
    // why the row can still be found by id below.
    ASSERT_TRUE(Maintainer->RenameNode(created, *created->Data()));
    EXPECT_EQ(created->Text, "Invoices");
    Maintainer->MoveNode(created, Maintainer->FindCategoryNode(903));
    EXPECT_EQ(created->Parent()->Data()->ID, 903);
    EXPECT_EQ(Rows(Format("SELECT Identifier, Name, Orv$ViewCategory FROM Orv$View WHERE ID = %d", {id})),
              std::vector<std::string>{"INVOICES|Invoices|903"});

    // a second client, on a session of its own, builds the same tree
    std::unique_ptr<TTestSession> other = MakeSession();
    other->Login(kFirstUserName, "any", "Application");
    {
        // The second tree lives in its own block so that it is gone before the session it reads
        // through is finalised.
        TcTreeNodes otherNodes;
        TcViewScriptNodeMaintainer otherTree(other->CT(), otherNodes);
        otherTree.CreateNodes(false, nullptr);
        TcTreeNode* seen = otherTree.FindViewNode(id);
        ASSERT_TRUE(seen);
        EXPECT_EQ(seen->Text, "Invoices");
        EXPECT_EQ(seen->Parent()->Text, "Sub");
    }

    Maintainer->DeleteNode(created, *created->Data());
    EXPECT_TRUE(Rows(Format("SELECT ID FROM Orv$View WHERE ID = %d", {id})).empty());
    {
        TcTreeNodes otherNodes;
        TcViewScriptNodeMaintainer otherTree(other->CT(), otherNodes);
        // This transaction read the view before it was deleted. Committing ahead of the rebuild
        // lets CreateNodes read the rows as they are now.
        other->CT().Commit(true);
        otherTree.CreateNodes(false, nullptr);
        EXPECT_FALSE(otherTree.FindViewNode(id));
    }
    other->Finalize();
}

TEST_F(ViewScriptTreeTest, ANewViewTakesOverAHiddenOneAndARenameDropsAHiddenTarget) {
    // There is no category to give a type, so FORM is queued as the answer to the second question.
    Dialogs.Answers = {"Gone", "FORM"};
    TcTreeNode* node = Maintainer->AddNewNode(nullptr, nullptr);
    ASSERT_TRUE(node);
    // The name and type match the hidden row 953, so that row is brought back instead of a new one
    // being added. It keeps its ID, loses the hidden mark and gets the category of the new view,
    // here none.
    EXPECT_EQ(node->Data()->ID, 953);
    EXPECT_EQ(Rows("SELECT IsHidden, Orv$ViewCategory FROM Orv$View WHERE ID = 953"),
              std::vector<std::string>{"N|<null>"});

    // This row is added after the tree was built, so the rename has to find it in the table and
    // not among the nodes.
    Exec("INSERT INTO Orv$View (ID, Identifier, Name, Orv$ViewType, IsSystem, IsGenerated, IsHidden) VALUES "
         "(954, 'OLD', 'Old', 'FORM', 'N', 'N', 'Y')");
    Dialogs.Answers = {"Old"};
    ASSERT_TRUE(Maintainer->RenameNode(node, *node->Data()));
    // A visible view with the same name is refused, but a hidden one gives way: 954 is gone and
    // 953 alone holds the identifier.
    EXPECT_EQ(Rows("SELECT ID, Identifier FROM Orv$View WHERE Identifier = 'OLD'"),
              std::vector<std::string>{"953|OLD"});
}

TEST_F(ViewScriptTreeTest, SavingTextsStripsTrailingLinesAndStoresBlankAsNull) {
    TcScriptNode& node = *Maintainer->FindViewNode(951)->Data();
    // Three line breaks follow the last statement and all of them go; the one between begin and
    // end stays.
    node.SetCodeScript("begin\r\nend;\r\n\r\n\r\n");
    EXPECT_EQ(Rows("SELECT CodeScript FROM Orv$View WHERE ID = 951"),
              std::vector<std::string>{"begin\r\nend;"});
    // A text of blanks and line breaks counts as empty and is stored as NULL, which Rows prints as
    // <null>.
    node.SetCodeScript("  \r\n");
    EXPECT_EQ(Rows("SELECT CodeScript FROM Orv$View WHERE ID = 951"), std::vector<std::string>{"<null>"});
    // a view script that does not parse is stored all the same
    node.SetViewScript("Form\r\n  Nonsense = [\r\n");
    // The text is stored unchanged, and even its last line break is kept, unlike in the code
    // script above. Since nothing could be parsed, ViewCodeScript stays NULL and the node has no
    // view definition.
    EXPECT_EQ(Rows("SELECT ViewScript, ViewCodeScript FROM Orv$View WHERE ID = 951"),
              std::vector<std::string>{"Form\r\n  Nonsense = [\r\n|<null>"});
    EXPECT_FALSE(static_cast<TcViewScriptNode&>(node).LastViewDef());
    // The row is removed behind the node's back. An update that hits no row is reported as an
    // error, so a text that was not stored does not go unnoticed.
    Exec("DELETE FROM Orv$View WHERE ID = 951");
    EXPECT_EQ(ErrorOf([&] { node.SetCodeScript("x"); }),
              "TcScriptNode.SetCodeScript - Update of view CUSTOMER (951) did not update any rows.");
}

TEST_F(ViewScriptTreeTest, CategoriesAreCreatedExpandedAndDeleted) {
    // With no parent given the category is made at the top level. The name is the one question
    // asked, and a new category starts out expanded.
    Dialogs.Answers = {"Reports"};
    TcTreeNode* category = Maintainer->AddNewCategory(nullptr, nullptr);
    ASSERT_TRUE(category);
    EXPECT_EQ(category->Text, "Reports");
    const int32_t id = category->Data()->ID;
    EXPECT_EQ(Rows(Format("SELECT Identifier, Expand FROM Orv$ViewCategory WHERE ID = %d", {id})),
              std::vector<std::string>{"REPORTS|Y"});
    Maintainer->UpdateCategoryExpandState(*category->Data(), false);
    EXPECT_EQ(Rows(Format("SELECT Expand FROM Orv$ViewCategory WHERE ID = %d", {id})),
              std::vector<std::string>{"N"});
    Maintainer->DeleteCategory(category, *category->Data());
    EXPECT_TRUE(Rows(Format("SELECT ID FROM Orv$ViewCategory WHERE ID = %d", {id})).empty());
    // The node is looked up by the copied ID, which shows that the deletion reached the tree as
    // well as the table.
    EXPECT_FALSE(Maintainer->FindCategoryNode(id));
}

TEST_F(ViewScriptTreeTest, AnEditorHoldsTheEditLockThatASecondClientIsRefused) {
    TcScriptNode& node = *Maintainer->FindViewNode(951)->Data();
    node.ShowEditor(1, 4, "Customer");
    // The order matters: the page is shown before the line is set, and the word is selected last
    // because it is searched for in the line the caret is on.
    EXPECT_EQ(Forms.Log,
              (std::vector<std::string>{"open CUSTOMER", "page 1", "line 4", "focus", "word Customer"}));
    EXPECT_GT(node.LockID(), 0);
    // the same lock, asked by a second client, is refused
    std::unique_ptr<TTestSession> other = MakeSession();
    other->Login(kFirstUserName, "any", "Application");
    {
        TcTreeNodes otherNodes;
        TcViewScriptNodeMaintainer otherTree(other->CT(), otherNodes);
        otherTree.CreateNodes(false, nullptr);
        // The first editor's entries are cleared, so whatever appears from here on comes from the
        // second client's attempt or from the closing of the first editor.
        Forms.Log.clear();
        // A refused lock raises no error; ShowEditor just returns without asking for a form.
        otherTree.FindViewNode(951)->Data()->ShowEditor(-1, -1, "");
        EXPECT_TRUE(Forms.Log.empty()) << "no editor opens without the lock";
        // once the first editor closes, the second client gets it
        node.SetEditorForm(nullptr);
        EXPECT_EQ(node.LockID(), 0);
        otherTree.FindViewNode(951)->Data()->ShowEditor(-1, -1, "");
        // The log was not cleared again, so the closing of the first editor comes first. With -1
        // for page and line and an empty word, those steps are skipped and the focus is all that
        // follows the opening.
        EXPECT_EQ(Forms.Log, (std::vector<std::string>{"closed", "open CUSTOMER", "focus"}));
    }
    other->Finalize();
}

TEST_F(ViewScriptTreeTest, WithoutEditLocksTwoClientsEditOneView) {
    // The setting has to be in place before an editor is opened, since ShowEditor then takes no
    // lock and LockID stays 0.
    Session->SetRegistryValue("Locking", "DoNotLockViewEdit", "Y");
    Maintainer->FindViewNode(951)->Data()->ShowEditor(-1, -1, "");
    TcTreeNodes second;
    // Both trees run on the same transaction but have nodes of their own, so the second node knows
    // nothing of the first one's editor and opens another.
    TcViewScriptNodeMaintainer secondTree(*CT, second);
    secondTree.CreateNodes(false, nullptr);
    secondTree.FindViewNode(951)->Data()->ShowEditor(-1, -1, "");
    EXPECT_EQ(std::count(Forms.Log.begin(), Forms.Log.end(), "open CUSTOMER"), 2);
    EXPECT_EQ(Maintainer->FindViewNode(951)->Data()->LockID(), 0);
}

TEST_F(ViewScriptTreeTest, ALibraryPreparesACompilerThatFindsTheUnitsItUses) {
    Exec("INSERT INTO Orv$View (ID, Identifier, Name, Orv$ViewType, IsSystem, IsGenerated, IsHidden, "
         "CodeScript) "
         "VALUES (960, 'TOOLS', 'Tools', 'LIBR', 'N', 'N', 'N', 'unit Tools;\ninterface\nfunction Two: "
         "Integer;\nimplementation\nfunction Two: Integer;\nbegin\n  Result := 2;\nend;\nend.')");
    // This script has no unit header and calls Two, which is declared in the interface of Tools.
    // It can be compiled only if the uses clause leads to the code script of view 960.
    Exec(
        "INSERT INTO Orv$View (ID, Identifier, Name, Orv$ViewType, IsSystem, IsGenerated, IsHidden, "
        "CodeScript) "
        "VALUES (961, 'USER', 'User', 'LIBR', 'N', 'N', 'N', 'uses Tools;\nfunction Four: Integer;\nbegin\n  "
        "Result := Two + Two;\nend;')");
    CT->Commit(true);
    // The tree is emptied and read again because the two libraries were added after SetUp built
    // it. Node pointers taken before this, those in Expanded included, must not be used
    // afterwards.
    Maintainer->ClearNodes();
    Maintainer->CreateNodes(false, nullptr);
    TcScriptNode& user = *Maintainer->FindViewNode(961)->Data();
    std::unique_ptr<TcScript> compiler = user.PrepareForCompile();
    ASSERT_TRUE(compiler);
    EXPECT_EQ(compiler->Identifier(), "USER");
    // The script is compiled but not run. Without the unit, Two would be an unknown name and
    // Compile would raise an error.
    EXPECT_NO_THROW(compiler->Compile(user.CodeScript(), "LIBR"));
    // a form whose view script does not parse gives no compiler until it is saved again
    TcScriptNode& form = *Maintainer->FindViewNode(951)->Data();
    form.SetViewScript("Form\r\n  Nonsense = [\r\n");
    // The caller gets a null pointer here and no error, so the result has to be checked before
    // use.
    EXPECT_FALSE(form.PrepareForCompile());
}

TEST(ScriptNodeJumpLists, CodeViewAndTemplateEntries) {
    TcJumpEntries code;
    CodeJumpEntries("unit x;\r\n  procedure Foo;\r\nFUNCTION Bar_2(a: Integer): Boolean;\r\nprocedure;\r\n"
                    "  function (x)\r\n",
                    code);
    ASSERT_EQ(code.size(), 2u);
    EXPECT_EQ(code[0].Caption, "Foo");
    EXPECT_EQ(code[0].Line, 1);
    EXPECT_EQ(code[1].Caption, "Bar_2");

    TcJumpEntries view;
    ViewScriptJumpEntries("Form\r\n  Page\r\n    Caption = Customer\r\n    Caption = Again\r\n  FRAME\r\n"
                          "    Dataset = Orders\r\n  Column\r\n    Width = 3\r\n",
                          view);
    ASSERT_EQ(view.size(), 2u);
    EXPECT_EQ(view[0].Caption, "Customer (page)");
    EXPECT_EQ(view[0].Line, 1);
    EXPECT_EQ(view[1].Caption, "Orders (frame)");
    EXPECT_EQ(view[1].Line, 4);

    TcJumpEntries tags;
    TemplateTagJumpEntries("<head>\n<title><#title></title><#body>\n<p><#open", tags);
    ASSERT_EQ(tags.size(), 3u);
    EXPECT_EQ(tags[0].Caption, "title");
    EXPECT_EQ(tags[1].Caption, "body");
    EXPECT_EQ(tags[1].Line, 1);
    EXPECT_EQ(tags[2].Caption, "open");
}

} // namespace

} // namespace vor::test
