// What the user does on the second-generation class diagram: the mouse on
// classes, groups and attribute rows, the class menu and the background's
// "New &Class", the collapse toggle, and the queue that links each changed
// class once at the end of a change block.
#include <QAction>
#include <QMenu>
#include <algorithm>

#include "classdiagramex/class_diagram_ex.hpp"
#include "core/exceptions.hpp"
#include "core/format.hpp"
#include "diagram/scroll_box.hpp"
#include "diagram/selection.hpp"

namespace vor::cdclassex {

// ---- reading and linking one class

void TcdComplexClass::LoadFromData(int32_t aSyncID) {
    TcdClassDiagramEx& d = Diagram();
    // Without a transaction this returns quietly and the class keeps what it had.
    if (!d.CT()) return;
    // The collapsed state goes into the read itself, so fCollapsed must have its new value before
    // this call, as SetCollapsed arranges.
    const drv::TDRVObjectType type = drv::ReadObjectType(*d.CT(), d.DiagramType(), d.LaagID(), aSyncID,
                                                         d.HasHistoriePatroonField(), fCollapsed);
    // Raised before the class is touched, so an object type that is not found leaves the old
    // groups, attributes and rules in place.
    if (!type.Found) RaiseUserErrorFmt("Objecttype %d not found in this layer", {aSyncID});
    // The namespace must be spelled out: inside this class the plain name finds the member that
    // takes a sync ID and hides the free function.
    cdclassex::LoadFromData(*this, type);
}

void TcdComplexClass::Link() {
    TcdClassDiagramEx& d = Diagram();
    if (d.CT()) LinkPlacedClass(*this, *d.CT());
}

// Inside a change block the class joins the queue and is linked when the block ends; outside one,
// QueueLink links it at once.
void TcdComplexClass::NotifyChanged() {
    TcdBaseClass::NotifyChanged();
    Diagram().QueueLink(this);
}

void TcdComplexClass::SetCollapsed(bool aValue) {
    fCollapsed = aValue;
    // During a running change just the flag is stored; the content is not read again here.
    if (fDiagram->IsChanging()) return;
    fDiagram->BeginChange();
    try {
        // Content first, then lines, then size: Link works from the attributes and rules that the
        // load has just replaced.
        LoadFromData(fSyncID);
        Link();
        ResetBounds();
    } catch (...) {
        // The change block must be closed on the failing path too, or the diagram would stay in
        // its changing state and the queue would never be worked off.
        fDiagram->EndChange();
        throw;
    }
    fDiagram->EndChange();
    fDiagram->Invalidate();
}

void TcdClassDiagramEx::QueueLink(TcdComplexClass* aClass) {
    if (!IsChanging()) {
        aClass->Link();
        return;
    }
    // A class changed several times in one block is queued once, at the place of its first change.
    if (std::find(fToLinkClasses.begin(), fToLinkClasses.end(), aClass) == fToLinkClasses.end())
        fToLinkClasses.push_back(aClass);
}

void TcdClassDiagramEx::ForgetLink(TcdComplexClass* aClass) {
    fToLinkClasses.erase(std::remove(fToLinkClasses.begin(), fToLinkClasses.end(), aClass),
                         fToLinkClasses.end());
}

void TcdClassDiagramEx::Changed() {
    TcdDiagram::Changed();
    // Nested blocks end here without linking; the queue waits until no change is running.
    if (IsChanging() || fToLinkClasses.empty()) return;
    // Linking runs in a block of its own, so a class that reports a change meanwhile is queued
    // instead of linked recursively. The loop tests the queue again after each class and picks up
    // such late arrivals.
    BeginChange();
    try {
        // a class freed while linking another leaves the queue through ForgetLink
        while (!fToLinkClasses.empty()) {
            TcdComplexClass* c = fToLinkClasses.front();
            // Taken out before linking, so that a new change to the same class can queue it again
            // and no reference to it stays behind if it is freed.
            fToLinkClasses.erase(fToLinkClasses.begin());
            c->Link();
        }
    } catch (...) {
        // After a failure the remaining classes are dropped, not retried at the next change.
        fToLinkClasses.clear();
        EndChange();
        throw;
    }
    EndChange();
}

// ---- mouse

void TcdComplexClass::MouseDown(const TcdMouse& aMouse) {
    TcdClassDiagramEx& d = Diagram();
    if (aMouse.Button == Qt::RightButton) {
        if (d.Selection().Count() > 1) {
            d.DoSelectionPopupMenu(aMouse.Pos.x(), aMouse.Pos.y(), this);
        } else {
            // The menu is rebuilt at each right click, so its items follow the current view-only
            // state.
            d.BuildObjectPopupMenu(this);
            d.DoPopupMenu(d.ObjectPopupMenu(), aMouse.Pos.x(), aMouse.Pos.y(), this);
        }
        return;
    }
    if (aMouse.DoubleClick && aMouse.Button == Qt::LeftButton) {
        // In a view-only diagram or without a host the double click is still consumed and does not
        // start a drag.
        if (d.Host && !d.ViewOnly()) d.Host->EditComplexClass(fSyncID);
        return;
    }
    TcdDragObject::MouseDown(aMouse);
}

namespace {

//! The mouse on a row or group as its class takes it: in the class's client coordinates.
TcdMouse ForClass(const TcdObject& aChild, const TcdComplexClass& aClass, const TcdMouse& aMouse) {
    // A row at left 120 in a class at left 100 turns a mouse x of 5 into 25. The caller's event
    // stays unchanged, as this is a copy.
    TcdMouse m = aMouse;
    m.Pos += QPoint(aChild.Left() - aClass.Left(), aChild.Top() - aClass.Top());
    return m;
}

} // namespace

void TcdGroup::MouseDown(const TcdMouse& aMouse) {
    fComplexClass->MouseDown(ForClass(*this, *fComplexClass, aMouse));
}

void TcdGroup::MouseMove(const TcdMouse& aMouse) {
    fComplexClass->MouseMove(ForClass(*this, *fComplexClass, aMouse));
}

void TcdGroup::MouseUp(const TcdMouse& aMouse) {
    fComplexClass->MouseUp(ForClass(*this, *fComplexClass, aMouse));
}

void TcdAttribute::MouseDown(const TcdMouse& aMouse) {
    TcdClassDiagramEx& d = *static_cast<TcdClassDiagramEx*>(fDiagram);
    if (aMouse.Button == Qt::RightButton) {
        // the attribute's menu is its class's
        if (d.Selection().Count() > 1) {
            d.DoSelectionPopupMenu(aMouse.Pos.x(), aMouse.Pos.y(), this);
        } else {
            d.BuildObjectPopupMenu(fComplexClass);
            // The row itself is passed as the popup's object, not its class;
            // GetComplexClassFromPopupMenuItem leads back from the row to the class.
            d.DoPopupMenu(d.ObjectPopupMenu(), aMouse.Pos.x(), aMouse.Pos.y(), this);
        }
        return;
    }
    if (aMouse.Button != Qt::LeftButton) {
        fComplexClass->MouseDown(ForClass(*this, *fComplexClass, aMouse));
        return;
    }
    if (aMouse.DoubleClick) {
        fComplexClass->MouseDown(ForClass(*this, *fComplexClass, aMouse));
        return;
    }
    // a click picks the row; the class is dragged through its own handling
    const TcdStyle& s = d.Style();
    // Each bit of the key must be held, so a key of two bits needs both. A key of zero switches
    // multiple selection off.
    const bool multi = s.MultiSelectKey() && (aMouse.Shift & s.MultiSelectKey()) == s.MultiSelectKey();
    TcdSelection& selection = d.Selection();
    if (multi) {
        selection.Toggle(this);
    } else if (!fSelected) {
        // Reached just for a row that is not yet selected; a plain click on a selected row leaves
        // a multiple selection intact.
        selection.Clear();
        selection.Add(this);
    }
    if (fScrollbox) fScrollbox->SetMouseDownPosition(aMouse.Pos + QPoint(Left(), Top()));
}

void TcdAttribute::MouseMove(const TcdMouse& aMouse) {
    fComplexClass->MouseMove(ForClass(*this, *fComplexClass, aMouse));
}

void TcdAttribute::MouseUp(const TcdMouse& aMouse) {
    fComplexClass->MouseUp(ForClass(*this, *fComplexClass, aMouse));
}

// ---- menus

TcdComplexClass* TcdClassDiagramEx::GetComplexClassFromPopupMenuItem(QAction* aSender) const {
    TcdObject* o = GetPopupComponentFromMenuItem(aSender);
    if (auto* c = dynamic_cast<TcdComplexClass*>(o)) return c;
    if (auto* a = dynamic_cast<TcdAttribute*>(o)) return a->ComplexClass();
    // Also reached when no object belongs to the menu item, since both casts then give null.
    RaiseInternalError("TcdClassDiagramEx.GetComplexClassFromPopupMenuItem", "Unexpected sender");
}

// The class argument is unused: each action looks up its class when it is triggered, so the items
// are the same for every class.
void TcdClassDiagramEx::BuildObjectPopupMenu(TcdComplexClass*) {
    QMenu& menu = ObjectPopupMenu();
    menu.clear();
    if (!fViewOnly)
        CreateMenuItem(menu, "&Edit", 0, [this](QAction* a) {
            if (Host) Host->EditComplexClass(GetComplexClassFromPopupMenuItem(a)->SyncID());
        });
    // Offered in view-only diagrams as well, because it deletes the diagram object and does not
    // call the host.
    CreateMenuItem(menu, "&Remove from diagram", 0,
                   [this](QAction* a) { delete GetComplexClassFromPopupMenuItem(a); });
    if (!fViewOnly)
        CreateMenuItem(menu, "&Delete from model", 0, [this](QAction* a) {
            if (!Host) return;
            // The ID is read before the question is put, so the deletion afterwards needs neither
            // the menu item nor the class object.
            const int32_t id = GetComplexClassFromPopupMenuItem(a)->SyncID();
            if (Host->Confirm(Format("Weet u zeker dat u het objecttype '%s' wilt verwijderen?",
                                     {Host->SessionVariable("Modeler.ComplexClass.Name")})))
                Host->DeleteComplexClass(id);
        });
    CreateMenuItem(menu, "&Toggle collapse", 0, [this](QAction* a) {
        TcdComplexClass* c = GetComplexClassFromPopupMenuItem(a);
        c->SetCollapsed(!c->Collapsed());
    });
}

void TcdClassDiagramEx::CreateDiagramPopupMenu() {
    TcdDiagram::CreateDiagramPopupMenu();
    // The item is left out as soon as anything is selected.
    if (fViewOnly || !Selection().Empty()) return;
    CreateMenuItem(ObjectPopupMenu(), "New &Class", 0, [this](QAction* a) { NewClassAt(GetPopupPoint(a)); });
}

void TcdClassDiagramEx::NewClassAt(QPoint aPoint) {
    if (!Host) return;
    const int32_t syncID = Host->NewComplexClass();
    // Zero or a negative ID means there is no new class to place.
    if (syncID <= 0) return;
    auto* c = new TcdComplexClass(this, GetNewInstanceID());
    try {
        // Loaded before it is added, so a failed read can simply delete the object without the
        // diagram having received it.
        c->LoadFromData(syncID);
    } catch (...) {
        delete c;
        throw;
    }
    Add(c, aPoint.x(), aPoint.y(), true);
    // Linking comes after Add, because the nearest copy is chosen by the position and plane of the
    // class.
    c->Link();
}

} // namespace vor::cdclassex
