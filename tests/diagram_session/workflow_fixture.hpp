// What the workflow diagram tests share: a workflow (row 100) on the
// session's database, a diagram bound to a handler of the session, dialogs
// that make the rows the real node dialogs would, and helpers to place
// nodes, add connection rows and list lines and connections.
#pragma once

#include <deque>
#include <tuple>

#include "core/exceptions.hpp"
#include "core/format.hpp"
#include "core/variables.hpp"
#include "diagram_session/workflow_shapes.hpp"
#include "platform/handlers/base_handler.hpp"
#include "session_fixture.hpp"

namespace vor::test {

// Gives each workflow test a diagram on workflow row 100 and lets it compare the drawn lines with
// the rows in the database. The handler's transaction is shared by the fixture's own SQL and by
// the diagrams that NewDiagram makes. The replaced form presenter records each form shown and,
// when a test has queued entries in Dialogs, inserts the node row a dialog would have made and
// hands back its key. Place and Con write rows, while Connections and Lines turn rows and drawn
// lines into the same text form.
class WorkflowDiagramTest : public DiagramSessionTest {
protected:
    void SetUp() override {
        DiagramSessionTest::SetUp();
        Handler = std::make_unique<TcBaseDBHandler>(*Session, nullptr, nullptr, nullptr);
        // The row has to exist before NewDiagram binds a diagram to workflow 100. Its Parent is
        // NULL, so queries on Parent = 100 return the workflow's nodes without the workflow
        // itself.
        CT().ExecSQL(
            "INSERT INTO Orv$AC_Node (ID, Type_, Subtype_, Parent, Name) VALUES (100, 2, 0, NULL, 'Order')");
        fKeep = DiagramFormPresenter();
        DiagramFormPresenter() = [this](const std::string& aIdentifier, TcBaseHandler*,
                                        TcVariables& aVariables, TcVorTransaction* aParentCT) {
            Shown = aIdentifier;
            ShownVariables.clear();
            for (int i = 0; i < aVariables.Count(); ++i)
                ShownVariables +=
                    (i ? "|" : "") + aVariables.Variable(i).Name() + "=" + aVariables.Variable(i).AsString();
            // Without AUTOINSERT or a queued dialog the form is only recorded: no row is made and
            // no LastKeyValue is left.
            if (!aVariables.HasVariable("AUTOINSERT") || Dialogs.empty()) return;
            int type = 0;
            // Turns the TYPE text back into its number by trying the codes 1 to 9: "Action"
            // matches at 2. The type stays 0 if nothing matches.
            for (int t = 1; t <= 9; ++t)
                if (NodeTypeToStr(IntToNodeType(t)) == aVariables.FindVariable("TYPE")->AsString()) type = t;
            // Entries are used up in order, one per inserted node, so a test queues them in the
            // order it creates its nodes.
            const auto [name, subType] = Dialogs.front();
            Dialogs.pop_front();
            TcVorTransaction& ct = aParentCT ? *aParentCT : CT();
            auto insert = ct.CreateQry("INSERT INTO Orv$AC_Node (ID, Parent, Type_, Subtype_, Name) "
                                       "VALUES (:ID, :Parent, :Type_, :Subtype_, :Name)");
            insert->ParamByName("Parent").SetAsInteger(aVariables.FindVariable("PARENT")->AsInteger());
            insert->ParamByName("Type_").SetAsInteger(type);
            insert->ParamByName("Subtype_").SetAsInteger(subType);
            insert->ParamByName("Name").SetAsString(name);
            // The new row's ID goes back to the caller as LastKeyValue, the variable from which
            // LaunchSubForm takes its key.
            aVariables.AddOrUpdate("LastKeyValue", std::to_string(insert->GetIDAndExecute("gOrv$AC_Node")));
        };
        d = NewDiagram();
    }
    void TearDown() override {
        DiagramFormPresenter() = fKeep;
        d.reset();
        Handler.reset();
        DiagramSessionTest::TearDown();
    }
    //! The transaction of the diagrams' handler, where the rows are written.
    TcVorTransaction& CT() { return Handler->CT(); }
    // The caller owns the result. Each diagram uses the same Handler, so a second one sees rows
    // that are not yet committed.
    std::unique_ptr<TcdWorkflowDiagram> NewDiagram(TcdScrollBox* aScrollBox = nullptr) {
        auto diagram = std::make_unique<TcdWorkflowDiagram>(aScrollBox);
        diagram->Init(*Handler);
        diagram->SetWorkflow(100);
        return diagram;
    }
    //! A row of the workflow and its node placed at internal (aLeft, aTop).
    TcdActivityNode* Place(int32_t aID, TcActivityNodeType aType, const std::string& aName, int32_t aLeft,
                           int32_t aTop, const std::string& aExtraColumns = "",
                           const std::string& aExtraValues = "", TcdWorkflowDiagram* aDiagram = nullptr) {
        // The extra strings are appended as they are and must start with a comma: ", Subtype_"
        // with ", 2" adds one column and its value.
        CT().ExecSQL(
            Format("INSERT INTO Orv$AC_Node (ID, Parent, Type_, Name%s) VALUES (%d, 100, %d, '%s'%s)",
                   {aExtraColumns, aID, NodeTypeToInt(aType), aName, aExtraValues}));
        TcdWorkflowDiagram& diagram = aDiagram ? *aDiagram : *d;
        TcdActivityNode* node = diagram.CreateNodeOfType(aType);
        // Reads the row inserted above, so the insert must come first. The bounds below then keep
        // the loaded node's own width and height.
        node->LoadFromData(aID);
        node->SetIntBounds(aLeft, aTop, node->IntWidth(), node->IntHeight());
        node->ResetBounds();
        node->Connect();
        return node;
    }
    // Writes only the row; a diagram that is already open shows the line after RefreshFromData.
    // Without a condition the column is left out and stays NULL, which Connections lists as
    // "<null>".
    void Con(int32_t aID, int32_t aFrom, int32_t aTo, const std::string& aCondition = "") {
        if (aCondition.empty())
            CT().ExecSQL(
                Format("INSERT INTO Orv$AC_NodeCon (ID, From_, To_) VALUES (%d, %d, %d)", {aID, aFrom, aTo}));
        else
            CT().ExecSQL(
                Format("INSERT INTO Orv$AC_NodeCon (ID, From_, To_, Condition) VALUES (%d, %d, %d, '%s')",
                       {aID, aFrom, aTo, aCondition}));
    }
    //! "from>to:condition" of the committed connection rows, ordered by source and target.
    std::vector<std::string> Connections() {
        std::vector<std::string> rows;
        for (const std::string& r : Committed("SELECT NC.From_, NC.To_, NC.Condition FROM Orv$AC_NodeCon NC "
                                              "JOIN Orv$AC_Node N ON N.ID = NC.From_ WHERE N.Parent = 100 "
                                              "ORDER BY NC.From_, NC.To_")) {
            std::string s = r;
            // The first replacement uses up the first bar, so the second search finds the next
            // one: "10|11|yes" becomes "10>11|yes" and then "10>11:yes".
            s.replace(s.find('|'), 1, ">");
            s.replace(s.find('|'), 1, ":");
            rows.push_back(s);
        }
        return rows;
    }
    //! "from>to:condition" per line of the diagram, ordered by source and target;
    //! an empty condition reads "<null>" so it compares with Connections().
    std::vector<std::string> Lines() {
        std::vector<std::string> lines = Lines(*d);
        for (std::string& l : lines)
            if (l.back() == ':') l += "<null>";
        return lines;
    }
    // Takes any diagram and leaves an empty condition empty, as in "1>2:", unlike the overload
    // without arguments.
    static std::vector<std::string> Lines(const TcdWorkflowDiagram& aDiagram) {
        std::vector<std::tuple<int32_t, int32_t, std::string>> lines;
        for (TcdObject* o : aDiagram.Components())
            if (auto* l = dynamic_cast<TcdActivityLine*>(o))
                lines.emplace_back(static_cast<TcdActivityNode*>(l->FromObject())->ID(),
                                   static_cast<TcdActivityNode*>(l->ToObject())->ID(), l->CommentStr());
        // Sorted as numbers before the text is built, to match the ORDER BY in Connections: source
        // 2 comes before 10, whereas as text "10" would come first.
        std::sort(lines.begin(), lines.end());
        std::vector<std::string> texts;
        for (const auto& [from, to, comment] : lines)
            texts.push_back(std::to_string(from) + ">" + std::to_string(to) + ":" + comment);
        return texts;
    }
    // The message must match exactly. Only EUser is caught, so an error of an unrelated type
    // leaves this helper and fails the test.
    template <typename F> static void ExpectUserError(F aCall, const std::string& aMessage) {
        try {
            aCall();
            ADD_FAILURE() << "no error, expected: " << aMessage;
        } catch (const EUser& e) {
            EXPECT_EQ(std::string(e.what()), aMessage);
        }
    }

    // Declared before d, so that d is destroyed first even if TearDown did not reset it.
    std::unique_ptr<TcBaseDBHandler> Handler;
    std::unique_ptr<TcdWorkflowDiagram> d;
    // Name and subtype of each node row still to be made by a dialog.
    std::deque<std::pair<std::string, int>> Dialogs;
    std::string Shown, ShownVariables;
    TcdShowForm fKeep;
};

} // namespace vor::test
