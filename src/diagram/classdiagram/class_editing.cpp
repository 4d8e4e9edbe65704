// Editing the information model from the class diagram: the popup menus of
// the background, the classes and the attributes, double clicks, the class
// forms, deleting classes with their dependants, the default form of a
// class's table, and identification, unique, sort and display rules made and
// deleted over the selected attributes. Every write goes through the host's
// transaction.
#include <QAction>
#include <QMenu>
#include <algorithm>

#include "core/exceptions.hpp"
#include "core/format.hpp"
#include "db/query.hpp"
#include "db/transaction.hpp"
#include "diagram/classdiagram/class_diagram.hpp"
#include "diagram/scroll_box.hpp"
#include "diagram/selection.hpp"

namespace vor::cdclass {

namespace {

// Names of session variables whose text gives the user's word for a class in the delete questions
// and in DeleteClass's error message. They are keys for SessionVariable, not captions.
constexpr const char* kSimpleClassName = "Modeler.SimpleClass.Name";
constexpr const char* kComplexClassName = "Modeler.ComplexClass.Name";

// One rule type that the attribute menu handles: Type is the code stored in Orv$Rule.Type_, Word
// the part of the menu caption that stands for it.
struct TRuleEntry {
    const char* Type;
    const char* Word;
};
// The order here is the order of the menu entries. CreateAttributePopupMenu finds the type again
// by searching a caption for Word, so no Word may occur inside another one or in the fixed text
// around it.
constexpr TRuleEntry kRuleEntries[] = {
    {"I", "Identification"}, {"U", "Unique"}, {"S", "Sort"}, {"D", "Display"}};

} // namespace

// ---- mouse

void TcdBaseClass::MouseDown(const TcdMouse& aMouse) {
    // A right click builds the menu afresh for the kind of class, a left double click opens a
    // form, and whatever remains goes to TcdDragObject for selecting and dragging. Both special
    // cases return early, so they start no drag.
    TcdClassDiagram& d = ClassDiagram();
    if (aMouse.Button == Qt::RightButton) {
        if (auto* simple = dynamic_cast<TcdSimpleClass*>(this))
            d.CreateSimpleClassPopupMenu(simple);
        else
            d.CreateComplexClassPopupMenu(static_cast<TcdComplexClass*>(this));
        // The element is passed along so that a menu handler can get it back from its QAction
        // through GetPopupComponentFromMenuItem.
        d.DoPopupMenu(d.ObjectPopupMenu(), aMouse.Pos.x(), aMouse.Pos.y(), this);
        return;
    }
    if (aMouse.DoubleClick && aMouse.Button == Qt::LeftButton) {
        if (!IsComplex())
            d.EditSimpleClass(fSyncID);
        else if (aMouse.Shift & Qt::ControlModifier)
            d.ComplexClass_DefaultForm(fSyncID);
        else
            d.EditComplexClass(fSyncID);
        return;
    }
    TcdDragObject::MouseDown(aMouse);
}

void TcdComplexClassConnectorFrame::MouseDown(const TcdMouse& aMouse) {
    // a click on the frame is a click on its class
    TcdMouse m = aMouse;
    // Mouse positions are relative to the element that was hit, so the click is moved from the
    // frame's origin to the class's. With the frame at Left 90 and the class at Left 100, x = 15
    // on the frame becomes 15 + (90 - 100) = 5 on the class.
    m.Pos += QPoint(Left() - fComplexClass->Left(), Top() - fComplexClass->Top());
    fComplexClass->MouseDown(m);
}

void TcdAttribute::MouseDown(const TcdMouse& aMouse) {
    TcdClassDiagram& d = ClassDiagram();
    // The selection is left as it is here. The menu is built from what was selected before the
    // click, while the clicked attribute is what the handlers get back.
    if (aMouse.Button == Qt::RightButton) {
        d.CreateAttributePopupMenu(this);
        d.DoPopupMenu(d.ObjectPopupMenu(), aMouse.Pos.x(), aMouse.Pos.y(), this);
        if (fScrollbox) fScrollbox->SetMouseDownPosition(aMouse.Pos + QPoint(Left(), Top()));
        return;
    }
    if (aMouse.Button != Qt::LeftButton || (aMouse.Shift & Qt::AltModifier)) return;
    const TcdStyle& s = d.Style();
    // The test for a key of 0 comes first because (Shift & 0) == 0 holds for every click; without
    // it a style that sets no key would act as if the key were held down.
    const bool child = s.ChildSelectKey() && (aMouse.Shift & s.ChildSelectKey()) == s.ChildSelectKey();
    const bool multi = s.MultiSelectKey() && (aMouse.Shift & s.MultiSelectKey()) == s.MultiSelectKey();
    TcdSelection& selection = d.Selection();
    // With the child key the attribute itself is selected, otherwise the click counts for the
    // whole class. Rules are made over attributes, so their menu entries need selections made with
    // the child key.
    TcdObject* target = child ? static_cast<TcdObject*>(this) : fComplexClass;
    // A multi-select click toggles the target. A plain click on a target that is not yet selected
    // replaces the selection; on one already selected it changes nothing, so that a group can be
    // dragged by one of its members.
    if (multi) {
        selection.Toggle(target);
        // The toggle has just deselected this attribute, so a drag mode still set would act on
        // something no longer selected.
        if (child && !Selected() && fScrollbox) fScrollbox->SetDragMode(dmNone);
    } else if (!target->Selected()) {
        selection.Clear();
        selection.Add(target);
    }
    // Only arms a drag: MouseMove turns dmSelecting into dmDragging at the first movement, so a
    // click without movement moves nothing. Clicks with the child key do not arm it.
    if (!child && fScrollbox) fScrollbox->SetDragMode(dmSelecting);
    if (fScrollbox) fScrollbox->SetMouseDownPosition(aMouse.Pos + QPoint(Left(), Top()));
}

void TcdAttribute::MouseMove(const TcdMouse& aMouse) {
    if (!fScrollbox) return;
    if (fScrollbox->DragMode() == dmSelecting) fScrollbox->SetDragMode(dmDragging);
    // The scroll box works with its own coordinates, hence the shift by the attribute's position,
    // as for the mouse-down position in MouseDown. The two must agree or the drag distance would
    // be off.
    TcdMouse m = aMouse;
    m.Pos += QPoint(Left(), Top());
    fScrollbox->DoMouseMove(m);
}

void TcdAttribute::MouseUp(const TcdMouse& aMouse) {
    if (!fScrollbox) return;
    TcdMouse m = aMouse;
    m.Pos += QPoint(Left(), Top());
    fScrollbox->DoMouseUp(m);
}

// ---- menus

void TcdClassDiagram::CreateDiagramPopupMenu() {
    TcdDiagram::CreateDiagramPopupMenu();
    // "New Class" is offered only while nothing is selected.
    if (!Selection().Empty()) return;
    CreateMenuItem(ObjectPopupMenu(), "New &Class", 0,
                   [this](QAction* aSender) { NewComplexClassAt(GetPopupPoint(aSender)); });
}

TcdSimpleClass* TcdClassDiagram::GetSimpleClassFromPopupMenuItem(QAction* aSender) const {
    auto* c = dynamic_cast<TcdSimpleClass*>(GetPopupComponentFromMenuItem(aSender));
    if (!c) RaiseInternalError("TcdClassDiagram.GetSimpleClassFromPopupMenuItem", "Unexpected sender");
    return c;
}

TcdComplexClass* TcdClassDiagram::GetComplexClassFromPopupMenuItem(QAction* aSender) const {
    TcdObject* o = GetPopupComponentFromMenuItem(aSender);
    // The menu of an attribute can hold the class entries too, and then the popup component is the
    // attribute. It stands for the class it belongs to.
    if (auto* a = dynamic_cast<TcdAttribute*>(o)) return a->ComplexClass();
    auto* c = dynamic_cast<TcdComplexClass*>(o);
    if (!c) RaiseInternalError("TcdClassDiagram.GetComplexClassFromPopupMenuItem", "Unexpected sender");
    return c;
}

void TcdClassDiagram::CreateSimpleClassPopupMenu(TcdSimpleClass* aClass) {
    (void)aClass;
    QMenu& menu = ObjectPopupMenu();
    menu.clear();
    CreateMenuItem(menu, "&Edit", 0,
                   [this](QAction* a) { EditSimpleClass(GetSimpleClassFromPopupMenuItem(a)->SyncID()); });
    // Frees the element only; this handler runs no statement on the model tables. The pointer is
    // dead afterwards.
    CreateMenuItem(menu, "&Remove from diagram", 0,
                   [this](QAction* a) { delete GetSimpleClassFromPopupMenuItem(a); });
    CreateMenuItem(menu, "&Delete from model", 0, [this](QAction* a) {
        // The SyncID is taken before the question is asked, so the deletion depends on a number
        // and not on the element still being there after the dialog.
        const int32_t id = GetSimpleClassFromPopupMenuItem(a)->SyncID();
        if (Host().MessageDialogConfirmation(Format("Are you sure you want to delete the %s?",
                                                    {Host().SessionVariable(kSimpleClassName)})))
            DeleteSimpleClass(id);
    });
}

namespace {

// Shared by the class menu and the attribute menu. The handlers keep a reference to the diagram,
// so the menu must not outlive it. A null aFormCaption leaves out the form entry; the separator is
// added either way.
void AddComplexClassEntries(TcdClassDiagram& d, QMenu& aMenu, const char* aFormCaption) {
    d.CreateMenuItem(aMenu, "&Edit", 0, [&d](QAction* a) {
        d.EditComplexClass(d.GetComplexClassFromPopupMenuItem(a)->SyncID());
    });
    d.CreateMenuItem(aMenu, "&Remove from diagram", 0,
                     [&d](QAction* a) { delete d.GetComplexClassFromPopupMenuItem(a); });
    d.CreateMenuItem(aMenu, "&Delete from model", 0, [&d](QAction* a) {
        const int32_t id = d.GetComplexClassFromPopupMenuItem(a)->SyncID();
        if (d.Host().MessageDialogConfirmation(Format("Are you sure you want to delete the %s?",
                                                      {d.Host().SessionVariable(kComplexClassName)})))
            d.DeleteComplexClass(id);
    });
    aMenu.addSeparator();
    if (aFormCaption)
        d.CreateMenuItem(aMenu, aFormCaption, 0, [&d](QAction* a) {
            d.ComplexClass_DefaultForm(d.GetComplexClassFromPopupMenuItem(a)->SyncID());
        });
}

} // namespace

void TcdClassDiagram::CreateComplexClassPopupMenu(TcdComplexClass* aClass) {
    (void)aClass;
    QMenu& menu = ObjectPopupMenu();
    menu.clear();
    AddComplexClassEntries(*this, menu, "Show (default) form");
}

std::vector<TcdAttribute*> TcdClassDiagram::SelectedAttributes() const {
    std::vector<TcdAttribute*> attributes;
    for (TcdObject* o : Selection().Items())
        if (auto* a = dynamic_cast<TcdAttribute*>(o)) attributes.push_back(a);
    return attributes;
}

std::vector<std::string> TcdClassDiagram::RuleMenuEntries() {
    // Entries are offered only if the whole selection consists of attributes of one class. A
    // selected class or line, or an attribute of another class, empties the list, and NewRule
    // relies on this when it takes the owner from the first attribute.
    const std::vector<TcdObject*>& items = Selection().Items();
    auto* first = items.empty() ? nullptr : dynamic_cast<TcdAttribute*>(items.front());
    if (!first) return {};
    const bool allOfOneClass = std::all_of(items.begin(), items.end(), [&](TcdObject* o) {
        auto* a = dynamic_cast<TcdAttribute*>(o);
        return a && a->ComplexClass() == first->ComplexClass();
    });
    if (!allOfOneClass) return {};
    const bool single = items.size() == 1;
    // the rule types that cover the first attribute
    std::string covered;
    auto q = Host().CT().CreateQry("SELECT R.Type_, RA.Attribute_ FROM    Orv$Rule R    LEFT OUTER JOIN "
                                   "Orv$RuleAttribute RA ON RA.Rule_ = R.ID WHERE    R.Class_ = :Class ");
    q->ParamByName("Class").SetAsInteger(first->ComplexClass()->SyncID());
    q->Open();
    for (; !q->Eof(); q->Next())
        if (!q->FieldByName("Attribute_").IsNull() &&
            q->FieldByName("Attribute_").AsInteger() == first->SyncID)
            covered += q->FieldByName("Type_").AsString().substr(0, 1);
    std::vector<std::string> entries;
    for (const TRuleEntry& e : kRuleEntries) {
        // Deleting is offered for a single attribute only. A second identification or display rule
        // is not offered once the attribute has one, while unique and sort rules may be repeated.
        // One attribute covered by "IU" gives: Delete Identification, Delete Unique, New Unique,
        // New Sort, New Display.
        const bool has = covered.find(e.Type) != std::string::npos;
        if (single && has) entries.push_back(std::string("Delete ") + e.Word + " rule");
        const bool offersNew = (e.Type[0] != 'I' && e.Type[0] != 'D') || !has;
        if (offersNew) entries.push_back(std::string("New ") + e.Word + " rule");
    }
    return entries;
}

void TcdClassDiagram::CreateAttributePopupMenu(TcdAttribute* aAttribute) {
    (void)aAttribute;
    QMenu& menu = ObjectPopupMenu();
    menu.clear();
    // The class entries appear when a complex class is the sole selected element. In sketch mode
    // the null caption drops the form entry.
    if (Selection().Count() == 1 && dynamic_cast<TcdComplexClass*>(Selection()[0]))
        AddComplexClassEntries(*this, menu, Host().ModelerSketchmode() ? nullptr : "Show default form");
    for (const std::string& entry : RuleMenuEntries()) {
        const bool create = entry.rfind("New ", 0) == 0;
        // The caption is translated back to its code: "New Unique rule" contains "Unique", which
        // gives "U". Both values are captured by copy, since the loop variables are gone when the
        // entry is chosen.
        std::string type;
        for (const TRuleEntry& e : kRuleEntries)
            if (entry.find(e.Word) != std::string::npos) type = e.Type;
        CreateMenuItem(menu, entry, 0, [this, create, type](QAction*) {
            if (create)
                NewRule(type);
            else
                DeleteRules(type);
        });
    }
}

// ---- classes

int32_t TcdClassDiagram::ClassID(int32_t aClassSyncID) {
    // Translates the SyncID the diagram works with into the ID that the forms and the delete
    // statements take. The answer is 0 when the model has no such class.
    auto q = Host().CT().CreateQry("SELECT ID FROM Orv$Class WHERE SyncID = :SyncID");
    q->ParamByName("SyncID").SetAsInteger(aClassSyncID);
    q->Open();
    return q->Eof() ? 0 : q->FieldByName("ID").AsInteger();
}

int32_t TcdClassDiagram::LaunchClassForm(bool aComplex, bool aModal, const std::string& aVariables) {
    // Sketch mode and class kind together pick one of four generated views; the answer is the key
    // LaunchSubForm returns.
    const bool sketch = Host().ModelerSketchmode();
    const char* view = aComplex ? (sketch ? "Orv$ComplexClassSketch" : "Orv$ComplexClassComplex")
                                : (sketch ? "Orv$SimpleClassSketch" : "Orv$SimpleClassComplex");
    return Host().LaunchSubForm(view, aModal, aVariables);
}

void TcdClassDiagram::EditSimpleClass(int32_t aClassSyncID) {
    // The form is not modal, so its answer carries no key and is ignored; changes reach the
    // diagram through the host once the view is done.
    LaunchClassForm(false, false, "KeyValue=" + std::to_string(ClassID(aClassSyncID)));
}

void TcdClassDiagram::EditComplexClass(int32_t aClassSyncID) {
    LaunchClassForm(true, false, "KeyValue=" + std::to_string(ClassID(aClassSyncID)));
}

int32_t TcdClassDiagram::NewSimpleClass() {
    // Modal, because the key of the new class is needed at once. OnNewClass runs whatever the key
    // is, -1 included, so a listener must not take it as proof of a new class.
    const int32_t key = LaunchClassForm(false, true, "AutoInsert=Y");
    if (OnNewClass) OnNewClass(*this);
    return key;
}

int32_t TcdClassDiagram::NewComplexClass() {
    const int32_t key = LaunchClassForm(true, true, "AutoInsert=Y");
    if (OnNewClass) OnNewClass(*this);
    return key;
}

TcdComplexClass* TcdClassDiagram::NewComplexClassAt(QPoint aPoint) {
    const int32_t key = NewComplexClass();
    // No key means that no class was made, and the diagram stays as it is.
    if (key < 1) return nullptr;
    return static_cast<TcdComplexClass*>(AddClass(true, key, aPoint.x(), aPoint.y(), true));
}

void TcdClassDiagram::DeleteClass(int32_t aClassSyncID, const std::vector<std::string>& aStatements,
                                  const std::string& aNameVariable) {
    IcdClassDiagramHost& host = Host();
    // Commits pending work first, so that the rollback below undoes the deletions and not earlier
    // edits.
    host.Commit(true);
    try {
        const int32_t id = ClassID(aClassSyncID);
        // The statements run in the given order, and each must hold exactly one %d, which receives
        // the class ID.
        for (const std::string& statement : aStatements)
            host.CT().ExecSQL(Format(statement, {id}));
        host.Commit(true);
        // Announced only after the commit, so that whoever reads the tables again finds the class
        // gone.
        host.TableChanged("ORV$CLASS");
        host.InvalidateModeler();
    } catch (const std::exception&) {
        // Takes back the statements that had already succeeded, so a refused deletion does not
        // leave a class stripped of its rules.
        host.Rollback(true);
        // the database's text says which constraint refused; the user reads what it means
        RaiseUserErrorFmt("Cannot delete %s. Still referenced by other constructs.",
                          {host.SessionVariable(aNameVariable)});
    }
}

void TcdClassDiagram::DeleteSimpleClass(int32_t aClassSyncID) {
    // Dependants go first: the values of the rules, the class's own pointer to its value rule, the
    // rules, and the class last.
    DeleteClass(aClassSyncID,
                {"DELETE FROM Orv$RuleValue WHERE Rule_ IN (SELECT ID FROM Orv$Rule WHERE Class_ = %d)",
                 "UPDATE Orv$Class SET ValueRule = NULL WHERE ID = %d",
                 "DELETE FROM Orv$Rule WHERE Class_ = %d", "DELETE FROM Orv$Class WHERE ID = %d"},
                kSimpleClassName);
}

void TcdClassDiagram::DeleteComplexClass(int32_t aClassSyncID) {
    // Display rule pointers are cleared in every class that uses a rule of this one, not just in
    // the class itself. Subtype relations are removed only where this class is the subtype; those
    // where it is the supertype are not touched.
    DeleteClass(
        aClassSyncID,
        {"DELETE FROM Orv$SubTypeRelation WHERE SubType_ = %d",
         "DELETE FROM Orv$RuleValue WHERE Rule_ IN (SELECT ID FROM Orv$Rule WHERE Class_ = %d)",
         "DELETE FROM Orv$RuleAttribute WHERE Rule_ IN (SELECT ID FROM Orv$Rule WHERE Class_ = %d)",
         "UPDATE Orv$Class SET DisplayRule = NULL WHERE DisplayRule IS NOT NULL AND DisplayRule IN (SELECT "
         "ID FROM Orv$Rule WHERE Class_ = %d)",
         "DELETE FROM Orv$Rule WHERE Class_ = %d", "DELETE FROM Orv$Attribute WHERE PartOf = %d",
         "DELETE FROM Orv$Class WHERE ID = %d"},
        kComplexClassName);
}

void TcdClassDiagram::ComplexClass_DefaultForm(int32_t aClassSyncID) {
    auto q = Host().CT().CreateQry("SELECT Identifier, IsVirtual FROM Orv$Table WHERE SyncID = :SyncID");
    q->ParamByName("SyncID").SetAsInteger(aClassSyncID);
    q->Open();
    // The table is looked up by the class's SyncID; without a row in Orv$Table there is no form to
    // show.
    if (q->Eof()) RaiseUserError("The class is not yet available in the CSM.");
    if (q->FieldByName("IsVirtual").AsString() == "Y") RaiseUserError("Cannot show a virtual class.");
    const std::string identifier = q->FieldByName("Identifier").AsString();
    // Closes the query before the form opens; the identifier was copied out beforehand because the
    // query's fields go with it.
    q.reset();
    Host().ShowForm(identifier);
}

// ---- rules

void TcdClassDiagram::NewRule(const std::string& aType) {
    const std::vector<TcdAttribute*> attributes = SelectedAttributes();
    if (attributes.empty()) return;
    // The first attribute decides the class of the rule. No check is made here that the others
    // belong to it; callers must ensure that, as the menu does.
    TcdComplexClass* owner = attributes.front()->ComplexClass();
    IcTransaction& ct = Host().CT();
    int32_t id = 0;
    {
        auto q = ct.ExecQry("SELECT GEN_ID(gOrv$Rule, 1) ID FROM RDB$Database");
        // The ID is drawn before the insert because the member rows, and for a display rule its
        // identifier and the class's pointer, need it too.
        id = q->FieldByName("ID").AsInteger();
    }
    auto insert =
        ct.CreateQry("INSERT INTO Orv$Rule (ID, Model_, Identifier, Type_, Class_)   VALUES(:ID, :Model_, "
                     ":Identifier, :Type_, :Class_)");
    insert->ParamByName("ID").SetAsInteger(id);
    insert->ParamByName("Model_").SetAsInteger(1);
    insert->ParamByName("Type_").SetAsString(aType);
    insert->ParamByName("Class_").SetAsInteger(owner->SyncID());
    if (aType == "D") {
        std::string classIdentifier;
        {
            auto q = ct.ExecQry(Format("SELECT Identifier FROM Orv$Class WHERE ID = %d", {owner->SyncID()}));
            if (!q->Eof()) classIdentifier = q->FieldByName("Identifier").AsString();
        }
        // Only display rules get an identifier, the other types store null. It is cut to 31
        // characters from the end, so the number survives: "ORV$DR" with ID 1234 takes 10, leaving
        // 21 for the class identifier.
        insert->ParamByName("Identifier")
            .SetAsString(("ORV$DR" + std::to_string(id) + classIdentifier).substr(0, 31));
    } else {
        insert->ParamByName("Identifier").Clear();
    }
    insert->Execute();
    // INSERT from SELECT turns the attribute's SyncID into its ID within the statement. If no
    // attribute has the SyncID, no row is added and no error comes from the select.
    auto member = ct.CreateQry("INSERT INTO Orv$Ruleattribute (Rule_, Seqnr, Attribute_)    SELECT "
                               ":Rule_, :Seqnr, ID    FROM Orv$Attribute    "
                               "WHERE SyncID = :SyncID");
    int32_t n = 0;
    for (TcdAttribute* a : attributes) {
        member->ParamByName("Rule_").SetAsInteger(id);
        // Numbers the members from 1 in the order of the selection's items.
        member->ParamByName("Seqnr").SetAsInteger(++n);
        member->ParamByName("SyncID").SetAsInteger(a->SyncID);
        member->Execute();
    }
    if (aType == "D")
        ct.ExecSQL(Format("UPDATE Orv$Class SET DisplayRule = %d WHERE ID = %d", {id, owner->SyncID()}));
    // The commit precedes the refresh, which reads the rules again from the tables. Don't use the
    // attribute pointers collected above after it, as the refresh may replace the elements.
    Host().Commit(true);
    RefreshFromData();
}

void TcdClassDiagram::DeleteRules(const std::string& aType) {
    const std::vector<TcdAttribute*> attributes = SelectedAttributes();
    if (attributes.empty()) return;
    // Only the first selected attribute counts, and a rule that covers it goes as a whole, with
    // its other attributes.
    TcdAttribute* first = attributes.front();
    IcdClassDiagramHost& host = Host();
    try {
        // The IDs are collected and the query is closed before anything is deleted, since the
        // deletions remove the very rows it reads.
        std::vector<int32_t> rules;
        {
            auto q = host.CT().CreateQry(Format("SELECT R.ID FROM    Orv$Rule R    JOIN Orv$RuleAttribute RA "
                                                "ON RA.Rule_ = R.ID WHERE    R.Class_ = "
                                                ":Class_ AND    R.Type_ = :Type AND    EXISTS (SELECT ID "
                                                "FROM Orv$RuleAttribute WHERE Rule_ = R.ID "
                                                "AND Attribute_ = %d)",
                                                {first->SyncID}));
            q->ParamByName("Class_").SetAsInteger(first->ComplexClass()->SyncID());
            q->ParamByName("Type").SetAsString(aType);
            q->Open();
            for (; !q->Eof(); q->Next())
                rules.push_back(q->FieldByName("ID").AsInteger());
        }
        // The join yields one row per rule attribute, so a rule over three attributes is listed
        // three times. The later passes find nothing left to delete.
        for (int32_t r : rules) {
            // Pointers from classes to the rule are cleared before the rule goes. The menu has no
            // entry for "V", so this branch serves direct callers only.
            if (aType == "V")
                host.CT().ExecSQL(Format("UPDATE Orv$Class SET ValueRule = NULL WHERE ValueRule = %d", {r}));
            if (aType == "D")
                host.CT().ExecSQL(
                    Format("UPDATE Orv$Class SET DisplayRule = NULL WHERE DisplayRule = %d", {r}));
            host.CT().ExecSQL(Format("DELETE FROM Orv$RuleValue WHERE Rule_ = %d", {r}));
            host.CT().ExecSQL(Format("DELETE FROM Orv$RuleAttribute WHERE Rule_ = %d", {r}));
            host.CT().ExecSQL(Format("DELETE FROM Orv$Rule WHERE ID = %d", {r}));
        }
    } catch (...) {
        // All the rules go or none: a failure on a later one also restores those already deleted,
        // and the caller gets the original exception.
        host.Rollback(true);
        throw;
    }
    host.Commit(true);
    RefreshFromData();
}

} // namespace vor::cdclass
