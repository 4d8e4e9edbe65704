/*
 * Implements the tree of addressable web items and the building blocks that write a page's HTML.
 * An item registers itself with the session under a random identifier and then joins its parent;
 * its destructor undoes both and frees the subtree. Lookups for a form or screen climb the parent
 * links, with the session's lock result item taking precedence where a new screen may have been
 * made. On the output side a generator writes its table objects in order, and an object linked to
 * an item lets that item write instead. Either of the two may be destroyed first, so each clears
 * the other's pointer.
 */
#include "web/app/web_item.hpp"

#include <algorithm>

#include "web/app/base_web_session.hpp"
#include "web/app/edit_controls.hpp"
#include "web/app/web_screens.hpp"
#include "web/web_connection.hpp"

namespace vor {

TcWebItem::TcWebItem(TcWebConnection* aConnection, TcWebItem* aParent, TcBaseWebSession& aSession,
                     TcSpaces* aOwnSpaces)
    : fSession(&aSession), fParent(aParent), fSpaces(aOwnSpaces) {
    // Own spaces win over the parent's. Without either, fSpaces stays null, and Spaces() and
    // Indent() must not be called.
    if (!fSpaces && aParent) fSpaces = aParent->fSpaces;
    if (fSpaces) fIndent = fSpaces->NrOfSpaces();
    if (aConnection) fURL = aConnection->fDocument;
    fWebIdentifier = NewRandomIdentifier();
    aSession.RegisterWebItem(*this); // raises before the item joins the tree
    if (aParent) aParent->fChildren.push_back(this);
}

TcWebItem::~TcWebItem() {
    // The handler runs while the identifier is still registered and the children still exist, but
    // the derived parts of the item are already destroyed.
    if (OnDestroy) OnDestroy(*this);
    if (fParent) {
        auto& siblings = fParent->fChildren;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
    }
    fSession->UnregisterWebItem(*this);
    FreeChildren();
}

void TcWebItem::FreeChildren() {
    // the child made last first: a later item works on an earlier one (a
    // detail on its master, a screen on the one it was opened from);
    // children made while freeing are freed as well
    while (!fChildren.empty()) {
        TcWebItem* child = fChildren.back();
        fChildren.pop_back();
        // With a null parent the child's destructor leaves this list alone.
        child->fParent = nullptr; // gone from the list already
        delete child;
    }
}

TcWebItem* TcWebItem::HandleRequest(TcWebConnection* aConnection, TcWebItem* aRequestingWebItem) {
    (void)aConnection;
    (void)aRequestingWebItem;
    return this;
}

void TcWebItem::GenerateContent(TcWebConnection* aConnection, const std::string& aTagString,
                                std::string& aHTML) {
    (void)aConnection;
    (void)aTagString;
    (void)aHTML;
}

TcwiBaseForm* TcWebItem::GetForm() {
    for (TcWebItem* item = this; item; item = item->fParent)
        if (auto* form = dynamic_cast<TcwiBaseForm*>(item)) return form;
    return nullptr;
}

TcwiScreen* TcWebItem::GetScreen(bool aRedirectToFocussedScreen) {
    if (aRedirectToFocussedScreen && fSession->LockResultWebItem())
        if (auto* screen = dynamic_cast<TcwiScreen*>(fSession->LockResultWebItem())) return screen;
    for (TcWebItem* item = this; item; item = item->fParent)
        if (auto* screen = dynamic_cast<TcwiScreen*>(item)) return screen;
    return nullptr;
}

TcwiScreen* TcWebItem::GetSpawnedScreen(int& aIndex) {
    if (fSession->LockResultWebItem())
        if (auto* screen = dynamic_cast<TcwiScreen*>(fSession->LockResultWebItem())) return screen;
    TcwiScreen* screen = GetScreen(false);
    // Each step goes to the screen of the item that opened the current one and lowers aIndex, so 1
    // gives the direct opener. When the chain ends early, the last screen found is returned and
    // aIndex keeps the steps not taken.
    while (screen && aIndex > 0 && screen->SpawnedFrom()) {
        TcwiScreen* before = screen->SpawnedFrom()->GetScreen(false);
        if (!before) break;
        screen = before;
        --aIndex;
    }
    return screen;
}

TcWebItemTableObject::~TcWebItemTableObject() {
    if (fTableObject) fTableObject->ClearLinkedInterface();
}

// ---- table objects ---------------------------------------------------------

void TcTableObject::Attach(TcTableGenerator* aTC) {
    fTC = aTC;
    // The indentation is fixed at adoption, so later changes to the generator's spaces do not
    // shift this object.
    fIndent = aTC ? aTC->Spaces().NrOfSpaces() : 0;
    if (fLinkedInterface) fLinkedInterface->SetTableObject(this);
}

TcSpaces& TcTableObject::Spaces() const {
    return fTC->Spaces();
}

std::string TcTableObject::Indent() const {
    return fTC ? fTC->Spaces().Text(fIndent) : std::string();
}

void TcTableObject::ClearLinkedInterface() {
    if (!fLinkedInterface) return;
    TITableObject* linked = fLinkedInterface;
    // The pointer is cleared before the call, so a second call, such as the one from the
    // destructor, does nothing.
    fLinkedInterface = nullptr;
    linked->SetTableObject(nullptr);
}

void TcTableObject::ClassNameCell(std::string& aResult) {
    aResult.clear();
    if (fLinkedInterface) fLinkedInterface->ClassNameCell(aResult);
    if (aResult.empty()) aResult = ClassnameCell;
}

bool TcTableObject::OpenClassDiv(std::string& aHTML) {
    std::string cell;
    ClassNameCell(cell);
    if (cell.empty()) return false;
    aHTML += "<div class=\"" + HTMLAttributeEscape(cell) + "\"" + GetStyle() + ">";
    return true;
}

void TcTableObject::GetHTML(std::string& aHTML) {
    if (fLinkedInterface) {
        fLinkedInterface->GetHTML(aHTML);
        return;
    }
    OpenClassDiv(aHTML);
}

std::string TcTableObject::GetStyle() {
    std::string result = Style;
    if (!result.empty()) result += "; ";
    const char* unit = SizeUnit == suPixels ? "px" : "em";
    const double width = GetWidth();
    if (width > 0) result += "width: " + FormatNumberHTML(1, width) + unit + "; ";
    if (fHeight > 0) result += "height: " + FormatNumberHTML(0, fHeight) + unit + "; overflow: auto;";
    // Style "color: red" without sizes has become "color: red; " here and ends as "color: red;".
    while (!result.empty() && result.back() == ' ')
        result.pop_back();
    if (result.empty()) return {};
    return " style=\"" + HTMLAttributeEscape(result) + "\"";
}

void TcTableGenerator::Adopt(std::unique_ptr<TcTableObject> aObject) {
    aObject->Attach(this);
    fObjects.push_back(std::move(aObject));
}

void TcTableGenerator::Clear() {
    // Every item is unlinked before the first object is freed, so no item is left pointing at a
    // freed object.
    for (auto& object : fObjects)
        object->ClearLinkedInterface();
    fObjects.clear();
}

void TcTableGenerator::GetHTML(std::string& aHTML) {
    for (auto& object : fObjects)
        object->GetHTML(aHTML);
}

void TcTableGenerator::AddText(const std::string& aText) {
    Make<TctoText>(std::string(), aText);
}

void TcTableGenerator::Echo(const std::string& aHTML) {
    Make<TctoEcho>(fSpaces->Text() + aHTML);
}

} // namespace vor
