/*
 * Checks how action and menu scripts are turned into definitions, and which of them a user gets to
 * see. Single action lines go straight to the factory methods of TcActionDef; whole scripts go
 * through ParseView, which gives back the definition, the messages with their line numbers and a
 * printed tree. The session passed in carries the permissions, so it is filled before parsing.
 * Actions of a frame are already filtered after ParseView, while a menu keeps its full tree until
 * Init is called. The include test adds a catalog from which other menus are fetched.
 */
#include <gtest/gtest.h>

#include "catalog_fixture.hpp"
#include "core/exceptions.hpp"
#include "platform/views/form_defs.hpp"
#include "platform/views/menu_defs.hpp"
#include "view_blocks_fixture.hpp"

namespace vor::test {
namespace {

TEST(ActionDefs, OneLineFormsOfFramesAndMenus) {
    // The fields are split at commas, except inside quotes: "Open, edit" stays one caption. Types,
    // groups and identifiers come out in upper case, a group of none becomes empty, and modalform
    // becomes FORM_MODAL. A separator gets its identifier and the caption - by itself.
    const struct {
        bool Menu;
        const char* Line;
        const char* Type;
        const char* Group;
        const char* Identifier;
        const char* Caption;
        const char* Extra; // help text (frames) or shortcut|permission|icon (menus)
    } cases[] = {
        {false, "FORM, none, ORDERS, Orders", "FORM", "", "ORDERS", "Orders", ""},
        {false, "modalform, Tasks, orders, \"Open, edit\", Opens the orders", "FORM_MODAL", "TASKS", "ORDERS",
         "Open, edit", "Opens the orders"},
        {false, "ModalWizard, NONE, w, Go", "WIZARD_MODAL", "", "W", "Go", ""},
        {true, "separator", "SEPARATOR", "", "SEPARATOR", "-", "||"},
        {true, "Separator, admin", "SEPARATOR", "", "SEPARATOR", "-", "|ADMIN|"},
        {true, "form, orders", "FORM", "", "ORDERS", "", "||"},
        {true, "form, orders, Orders, Ctrl+O, see_orders, ICO_ORDERS", "FORM", "", "ORDERS", "Orders",
         "Ctrl+O|SEE_ORDERS|ICO_ORDERS"},
    };
    // The trace puts the script line in the failure text, since the checks are shared by all rows
    // of the table.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Line);
        auto a = c.Menu ? TcActionDef::CreateMenuAction(nullptr, c.Line, 5)
                        : TcActionDef::CreateAction(nullptr, c.Line, 5);
        EXPECT_EQ(a->Type_(), c.Type);
        EXPECT_EQ(a->Group(), c.Group);
        EXPECT_EQ(a->Identifier(), c.Identifier);
        EXPECT_EQ(a->Caption(), c.Caption);
        // Extra is read in two ways: as the help text of a frame action, or as three menu fields
        // joined by bars. So || means that a menu action has no shortcut, permission or icon.
        EXPECT_EQ(c.Menu ? a->ShortCut() + "|" + a->Permission() + "|" + a->Icon() : a->HelpText(), c.Extra);
    }
    // A frame action needs its caption as fourth field, so three fields are too few. A menu form
    // needs at least an identifier, while the separator above does with its type alone. The
    // message repeats the line as it was given.
    const struct {
        bool Menu;
        const char* Line;
        const char* Message;
    } errors[] = {
        {false, "FORM, none, ORDERS", "Invalid number of params for action FORM, none, ORDERS."},
        {true, "", "Invalid number of params for menu action ."},
        {true, "form", "Invalid number of params for menu action form."},
        {false, "PAINT, none, X, Paint", "Invalid value PAINT for property Type."},
    };
    for (const auto& e : errors) {
        try {
            e.Menu ? TcActionDef::CreateMenuAction(nullptr, e.Line, 5)
                   : TcActionDef::CreateAction(nullptr, e.Line, 5);
            // Reached only when no exception came; it records the failure and lets the remaining
            // lines be tried.
            ADD_FAILURE() << e.Line;
        } catch (const EDeveloper& ex) {
            EXPECT_EQ(ex.Message(), e.Message);
        }
    }
}

TEST(ActionDefs, BlockChecksAndDefaults) {
    TcSimpleViewSession session;
    // The expected messages count lines from Version as 1. The Nameless block runs from 13 to 16,
    // the Run block from 17 to 22 and the Print block from 23 to 26, so a line added to the script
    // shifts these numbers.
    ParsedView p =
        ParseView("Version = 5\nForm\n  Dataset\n    Identifier = Orders\n  End\n"
                  "  Frame\n    Dataset = Orders\n    Location = 1\n"
                  "    Action\n      Type = Indicator\n      Identifier = Late\n    End\n"
                  "    Action\n      Type = Action\n      Caption = Nameless\n    End\n"
                  "    Action\n      Type = Action\n      Identifier = Run\n      LockKeyValue = Y\n"
                  "      DetailLinkField = ID\n    End\n"
                  "    Action\n      Identifier = Print\n      GridAction = Y\n    End\n"
                  "    Caption = Still read\n"
                  "  End\nEnd\n",
                  &session);
    ASSERT_TRUE(p.Def);
    // Each block reports at its END line, and the frame goes on.
    EXPECT_EQ(p.Messages, "16: error: Action.Identifier required.\n"
                          "22: deprecated: DetailLinkField is deprecated.\n"
                          "22: error: Action.Caption required.\n"
                          "22: error: Action.LockKeyValue, unsupported type.\n"
                          "26: error: Action.Type required.\n");
    // A cast to a reference throws std::bad_cast when the definition is not a form, so a wrong
    // type ends the test here.
    TcFrameDef& frame = *dynamic_cast<TcFormDef&>(*p.Def).FrameDefs().at(0);
    EXPECT_EQ(frame.Caption(), "Still read");
    // All four blocks are kept, also the three that gave errors.
    ASSERT_EQ(frame.ActionDefs().Count(), 4);
    TcActionDef& indicator = frame.ActionDefs().GetObject(0);
    // The block names no link field, so the indicator takes its own identifier, Late, in upper
    // case.
    EXPECT_EQ(indicator.LinkField(), "LATE");
    EXPECT_TRUE(indicator.ReadOnlyIsDefaultValue());
    // The addresses are compared: the lookup ignores case and gives the stored object, not a copy.
    EXPECT_EQ(frame.ActionDefs().ByIdentifier("late"), &indicator);
    auto clone = indicator.Clone();
    EXPECT_EQ(clone->Identifier(), "LATE");
    EXPECT_EQ(clone->Type_(), "INDICATOR");
    // The block with GridAction = Y is the frame's grid action.
    ASSERT_TRUE(frame.GridActionDef());
    EXPECT_EQ(frame.GridActionDef()->Identifier(), "PRINT");
    // Run goes and three actions are left; the grid action is not touched by this.
    frame.DeleteActionDefByIdentifier("run");
    EXPECT_EQ(frame.ActionDefs().Count(), 3);
    frame.DeleteActionDefByIdentifier("Print");
    // Print is both in the list and the frame's grid action, so deleting it must clear the second
    // reference too.
    EXPECT_EQ(frame.GridActionDef(), nullptr);
    try {
        // Run was deleted above, so the second attempt has to throw. The message keeps the lower
        // case of the argument.
        frame.DeleteActionDefByIdentifier("run");
        FAIL();
    } catch (const EDeveloper& e) {
        EXPECT_EQ(e.Message(), "ActionDef run not found.");
    }
}

TEST(ActionDefs, UsersSeeOnlyTheActionsTheirPermissionsAllow) {
    // USERS asks for no permission, PURGE and DONE ask for one each, and BROKEN has a value that
    // is no plain permission name. Spare is declared but used by no action. Tasks is the reverse:
    // not declared, only named by Done.
    const std::string script =
        "Version = 5\nStatusview\n  Dataset\n    Identifier = Orders\n  End\n"
        "  Frame\n    Type = StatusView\n    Dataset = Orders\n"
        "    ActionGroup = Admin, Administration, Only for some\n    ActionGroup = Spare, Nobody uses it\n"
        "    Action = form, Admin, USERS, Users\n"
        "    Action\n      Type = Form\n      Identifier = Purge\n      Caption = Purge\n"
        "      Group = Admin\n      Permission = Purge_Orders\n    End\n"
        "    Action\n      Type = Action\n      Identifier = Done\n      Caption = Done\n"
        "      Group = Tasks\n      Permission = Close_Orders\n    End\n"
        "    Action\n      Type = Action\n      Identifier = Broken\n      Caption = Broken\n"
        "      Permission = Close_Orders=1\n    End\n"
        "    Option = STATUS, Y, N, Closed, Only closed orders\n"
        "  End\nEnd\n";
    // The groups follow from the visible actions. With CLOSE_ORDERS, DONE appears and brings TASKS
    // with it; without it the group is absent. Spare has no actions and so does not show up, even
    // for a super user.
    const struct {
        const char* Permission;
        bool SuperUser;
        const char* Actions;
        const char* Groups;
    } cases[] = {
        {"", false, "USERS", "ADMIN"},
        {"PURGE_ORDERS", false, "USERS PURGE", "ADMIN"},
        {"CLOSE_ORDERS", false, "USERS DONE", "ADMIN TASKS"},
        // A malformed permission hides its action only; a super user sees it.
        {"", true, "USERS PURGE DONE BROKEN", "ADMIN TASKS"},
    };
    for (const auto& c : cases) {
        TcSimpleViewSession session;
        // An empty string in the table means no permission at all. Permission and super user are
        // set before ParseView because the actions are compared right after it.
        if (*c.Permission) session.AddPermission(c.Permission);
        session.fSuperUser = c.SuperUser;
        ParsedView p = ParseView(script, &session);
        ASSERT_TRUE(p.Def);
        // Hidden actions are no errors: neither a lacking permission nor the malformed one gives a
        // message.
        EXPECT_EQ(p.Messages, "");
        TcFrameDef& frame = *dynamic_cast<TcFormDef&>(*p.Def).FrameDefs().at(0);
        std::string actions, groups;
        // Joins the identifiers with blanks in the order of the list, so the comparison also fixes
        // the order.
        for (const auto& a : frame.ActionDefs())
            actions += (actions.empty() ? "" : " ") + a->Identifier();
        for (const auto& g : frame.ActionGroupDefs())
            groups += (groups.empty() ? "" : " ") + g->Identifier();
        EXPECT_EQ(actions, c.Actions) << c.Permission << c.SuperUser;
        EXPECT_EQ(groups, c.Groups) << c.Permission << c.SuperUser;
        // The option does not depend on the permissions. Its fourth field gives the title and its
        // fifth the description.
        ASSERT_EQ(frame.OptionDefs().size(), 1u);
        EXPECT_EQ(frame.OptionDefs()[0]->Title(), "Closed");
        EXPECT_EQ(frame.OptionDefs()[0]->Description(), "Only closed orders");
    }
}

const char* const kMenuScript = R"(Version = 5
Menu
  Caption = Main
  Menu
    Caption = Orders
    Icon = ICO_ORDERS
    Action = form, orders, Orders, Ctrl+O
    Action = separator, see_reports
    Menu
      Identifier = Reports
      Identifier = Again
      Caption = Reports
      Action
        Type = report
        Identifier = Order_List
        Caption = Order list
        Permission = See_Reports
      End
      Action = action, count_them, Count
    End
  End
  Action
    Type = action
    Identifier = Run_It
    Caption = Run
  End
  Action = wizard, new_order, New order
End
)";

// Parses the same script for two users: one without SEE_REPORTS, whose menu shrinks at Init, and
// one with it, whose menu stays whole.
TEST(MenuDefs, NestedMenusGiveTheirTreeAndUsersSeeWhatTheyMay) {
    TcSimpleViewSession session;
    ParsedView p = ParseView(kMenuScript, &session, nullptr, false, "MAIN");
    ASSERT_TRUE(p.Def);
    EXPECT_EQ(p.Type, vtMenu);
    EXPECT_EQ(p.Messages,
              "11: error: Do not specify the identifier clause in the top most menu.\n"
              "22: error: The 'wrapper' menu will not be displayed, therefore no actions are allowed.\n");
    // The tree shows what was read rather than what is allowed: this user lacks SEE_REPORTS, yet
    // the separator and the report are in it. The sub-menu keeps its first identifier, REPORTS,
    // not Again, and the actions of the outer menu are there in spite of the error. The name MAIN
    // comes from the ParseView call, not from the script.
    const char* const full = "VERSION 5\n"
                             "MENU\n"
                             "  Rulesets = [MAIN]\n"
                             "  Identifier = MAIN\n"
                             "  Name = MAIN\n"
                             "  Caption = Main\n"
                             "  MENU\n"
                             "    Caption = Orders\n"
                             "    Icon = ICO_ORDERS\n"
                             "    ACTION\n"
                             "      Type = FORM\n"
                             "      Identifier = ORDERS\n"
                             "      Caption = Orders\n"
                             "      Shortcut = Ctrl+O\n"
                             "    END\n"
                             "    ACTION\n"
                             "      Type = SEPARATOR\n"
                             "      Identifier = SEPARATOR\n"
                             "      Caption = -\n"
                             "      Permission = SEE_REPORTS\n"
                             "    END\n"
                             "    MENU\n"
                             "      Rulesets = [REPORTS]\n"
                             "      Identifier = REPORTS\n"
                             "      Name = REPORTS\n"
                             "      Caption = Reports\n"
                             "      ACTION\n"
                             "        Type = REPORT\n"
                             "        Identifier = ORDER_LIST\n"
                             "        Caption = Order list\n"
                             "        Permission = SEE_REPORTS\n"
                             "      END\n"
                             "      ACTION\n"
                             "        Type = ACTION\n"
                             "        Identifier = COUNT_THEM\n"
                             "        Caption = Count\n"
                             "      END\n"
                             "    END\n"
                             "  END\n"
                             "  ACTION\n"
                             "    Type = ACTION\n"
                             "    Identifier = RUN_IT\n"
                             "    Caption = Run\n"
                             "  END\n"
                             "  ACTION\n"
                             "    Type = WIZARD\n"
                             "    Identifier = NEW_ORDER\n"
                             "    Caption = New order\n"
                             "  END\n"
                             "END\n";
    EXPECT_EQ(p.Tree, full);
    // A sub-menu's code lines come before the menu's own.
    EXPECT_EQ(p.Def->ViewCodeScript(),
              "\r\nprocedure InternalRegisterHandlers;\r\nbegin\r\n"
              "  RegisterHandlerWithPriority(rAction, 'COUNT_THEM', 'COUNT_THEM', rpNormal);\r\n"
              "  RegisterHandlerWithPriority(rAction, 'RUN_IT', 'RUN_IT', rpNormal);\r\nend;");

    // Without SEE_REPORTS the separator and the report are gone once the menu is built.
    p.Def->Init();
    // Init changes the definition; Tree is text made earlier, so it has to be printed again before
    // it is compared.
    p.Print();
    // The expected text is the full tree with two blocks cut out. The pieces must match it to the
    // blank, so a change in the indentation above has to be made here as well.
    std::string pruned = full;
    for (const char* gone :
         {"    ACTION\n      Type = SEPARATOR\n      Identifier = SEPARATOR\n      Caption = -\n"
          "      Permission = SEE_REPORTS\n    END\n",
          "      ACTION\n        Type = REPORT\n        Identifier = ORDER_LIST\n"
          "        Caption = Order list\n        Permission = SEE_REPORTS\n      END\n"}) {
        const size_t at = pruned.find(gone);
        // Stops the test when a piece is not found, as erase would throw std::out_of_range for
        // that position.
        ASSERT_NE(at, std::string::npos);
        pruned.erase(at, std::string(gone).size());
    }
    EXPECT_EQ(p.Tree, pruned);

    TcSimpleViewSession reporter;
    reporter.AddPermission("SEE_REPORTS");
    // A second parse with its own session, because the first definition has already lost its
    // items.
    ParsedView q = ParseView(kMenuScript, &reporter, nullptr, false, "MAIN");
    q.Def->Init();
    q.Print();
    // With the permission Init removes nothing, so the tree equals the one right after parsing.
    EXPECT_EQ(q.Tree, full);
}

using MenuIncludeTest = CatalogTest;

TEST_F(MenuIncludeTest, IncludedMenusBringTheirItems) {
    // The included script has an outer menu round the Tools menu; only the inner one is expected
    // in the result.
    AddView("MENU", "TOOLS",
            "Version = 5\nMenu\n  Menu\n    Caption = Tools\n"
            "    Action = action, clean_up, Clean up\n  End\nEnd\n");
    // This menu includes itself, which must neither go on without end nor bring in Sales twice.
    AddView("MENU", "SALES_APP",
            "Version = 5\nMenu\n  Menu\n    Caption = Sales\n  End\n"
            "  Include = Sales_App\nEnd\n");
    // %Application% in the script below stands for this identifier, so it leads to the SALES_APP
    // menu. It is set before ParseView, which resolves the includes.
    fSession.fApplicationIdentifier = "SALES_APP";
    ParsedView p = ParseView("Version = 5\nMenu\n  Include = Tools\n  Include = Nothing_Like_It\n"
                             "  Include = %Application%\nEnd\n",
                             &fSession, fCatalog.get(), true, "MAIN");
    ASSERT_TRUE(p.Def);
    // A missing menu includes nothing and says nothing; a menu that includes
    // itself comes in once.
    EXPECT_EQ(p.Messages, "");
    auto& menu = dynamic_cast<TcMenuDef&>(*p.Def);
    // Three includes give two items: Tools, nothing for the unknown name, and Sales. They stand in
    // the order of the Include lines, and both are sub-menus, as MenuDefs has the same count.
    ASSERT_EQ(menu.Items().size(), 2u);
    ASSERT_EQ(menu.MenuDefs().size(), 2u);
    EXPECT_EQ(menu.MenuDefs()[0]->Caption(), "Tools");
    EXPECT_EQ(menu.MenuDefs()[0]->ActionDefs().GetObject(0).Identifier(), "CLEAN_UP");
    EXPECT_EQ(menu.MenuDefs()[1]->Caption(), "Sales");
}

} // namespace
} // namespace vor::test
