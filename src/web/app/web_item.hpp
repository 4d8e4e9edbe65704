// The web item model: everything a browser user can address on a generated
// page (a screen, a frame, a button, a grid row, a control's update hook) is
// a `TcWebItem` with an identifier of its own in its application session.
// Pages carry identifiers in links ("?WI=" and the identifier) and in posted
// field names; the session finds the item again through its identifier table
// and asks it to handle the request. Items form a tree: a parent owns its
// children and frees them with itself; the root belongs to the session.
//
// HTML is assembled from building blocks: a `TcTableGenerator` keeps table
// objects in output order, each writing one piece of HTML; a table object
// may be linked to a web item (`TITableObject`) that writes it instead.
//
// Identifiers are 128 random bits, not derived from the time or the tree,
// so that a page of one user gives no way to address an item of another.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "web/app/html.hpp"

namespace vor {

class TcWebConnection;
class TcBaseWebSession;
class TcTableObject;
class TcwiScreen;
class TcwiBaseForm;

//! What a web item that writes a table object's HTML offers.
class TITableObject {
public:
    virtual ~TITableObject() = default;
    virtual void GetHTML(std::string& aHTML) = 0;
    virtual void ClassNameCell(std::string& aResult) = 0;
    virtual void SetTableObject(TcTableObject* aTableObject) = 0;
};

//! Keeps the indentation of an item that has its own alive from before the
//! item is made (a base placed before `TcWebItem`).
struct TcOwnSpaces {
    explicit TcOwnSpaces(int aIndent) : fOwnSpaces(aIndent) {}
    TcSpaces fOwnSpaces;
};

class TcWebItem {
public:
    //! Registers the item in aSession under a new identifier, then adds it
    //! to aParent's children (which own it) and takes aParent's indentation
    //! unless it has its own. The request path of aConnection is its URL.
    TcWebItem(TcWebConnection* aConnection, TcWebItem* aParent, TcBaseWebSession& aSession,
              TcSpaces* aOwnSpaces = nullptr);
    //! OnDestroy, out of the parent's list, out of the identifier table,
    //! then the children, first child first.
    virtual ~TcWebItem();
    TcWebItem(const TcWebItem&) = delete;
    TcWebItem& operator=(const TcWebItem&) = delete;

    TcBaseWebSession& Session() const noexcept { return *fSession; }
    TcWebItem* Parent() const noexcept { return fParent; }
    const std::string& WebIdentifier() const noexcept { return fWebIdentifier; }
    const std::string& URL() const noexcept { return fURL; }
    TcSpaces& Spaces() const noexcept { return *fSpaces; }
    const std::vector<TcWebItem*>& Children() const noexcept { return fChildren; }
    //! Blanks of the indentation the item was made at.
    std::string Indent() const { return fSpaces->Text(fIndent); }
    std::function<void(TcWebItem& aSender)> OnDestroy;

    //! The item whose screen the browser shows next; the base: itself.
    virtual TcWebItem* HandleRequest(TcWebConnection* aConnection, TcWebItem* aRequestingWebItem);
    //! Writes the HTML of one page tag; the base writes nothing.
    virtual void GenerateContent(TcWebConnection* aConnection, const std::string& aTagString,
                                 std::string& aHTML);
    //! Writes a download into the connection; the base writes nothing.
    virtual void GenerateDownload(TcWebConnection* aConnection) { (void)aConnection; }
    //! Whether a plain page request (not a post) may address the item:
    //! only screens, which show and re-read; everything else acts on a post.
    virtual bool IsPage() const { return false; }
    //! Whether a link (a plain request naming the item) may run it: pages,
    //! and the items the generated pages address by links (actions, grid
    //! rows and page buttons). The identifier is a per-session secret, so a
    //! link carries as much proof as the form token does.
    virtual bool AnswersLink() const { return IsPage(); }
    //! Whether a post naming the item first puts the posted values into the
    //! screen's datasets being edited (not for cancelling buttons).
    virtual bool TakesPostedValues() const { return true; }

    //! The nearest form among the item and its ancestors.
    TcwiBaseForm* GetForm();
    //! With aRedirectToFocussedScreen the screen a presenter operation made
    //! during this request, when there is one; else the nearest screen.
    TcwiScreen* GetScreen(bool aRedirectToFocussedScreen);
    //! The session's new screen of this request, else aIndex steps back
    //! along the screens' spawned-from links.
    TcwiScreen* GetSpawnedScreen(int& aIndex);
    //! Frees a child (or any descendant's) subtree now.
    void FreeChildren();

private:
    friend class TcBaseWebSession;
    TcBaseWebSession* fSession;
    TcWebItem* fParent;
    std::string fWebIdentifier;
    std::string fURL;
    TcSpaces* fSpaces;
    int fIndent = 0;
    std::vector<TcWebItem*> fChildren;
};

//! Makes an item of class T; its parent owns it (the pointer is not).
template <class T, class... A> T* NewWebItem(A&&... aArgs) {
    return new T(std::forward<A>(aArgs)...);
}

//! A web item that writes the HTML of the table object linked to it.
class TcWebItemTableObject : public TcWebItem, public TITableObject {
public:
    using TcWebItem::TcWebItem;
    //! Unlinks its table object first.
    ~TcWebItemTableObject() override;
    void GetHTML(std::string& aHTML) override { (void)aHTML; }
    void ClassNameCell(std::string& aResult) override { (void)aResult; }
    void SetTableObject(TcTableObject* aTableObject) override { fTableObject = aTableObject; }
    TcTableObject* TableObject() const noexcept { return fTableObject; }

private:
    TcTableObject* fTableObject = nullptr;
};

class TcTableGenerator;

enum TSizeUnit { suEMs, suPixels };

//! One piece of HTML in a generator's output.
class TcTableObject {
public:
    TcTableObject(const std::string& aText = {}, double aHeight = 0, double aWidth = 0)
        : fWidth(aWidth), fHeight(aHeight), fText(aText) {}
    explicit TcTableObject(TITableObject* aLinkedInterface) : fLinkedInterface(aLinkedInterface) {}
    virtual ~TcTableObject() { ClearLinkedInterface(); }
    TcTableObject(const TcTableObject&) = delete;
    TcTableObject& operator=(const TcTableObject&) = delete;

    //! The linked item writes everything; else the opening div of a
    //! non-empty class cell (without line end).
    virtual void GetHTML(std::string& aHTML);
    virtual void ClassNameCell(std::string& aResult);
    virtual double GetWidth() { return fWidth; }
    //! " style=\"...\"" of the style, the width and the height; empty when none.
    std::string GetStyle();
    void ClearLinkedInterface();
    //! The generator adopts the object; done by `TcTableGenerator::Make`.
    void Attach(TcTableGenerator* aTC);

    TcTableGenerator* TC() const noexcept { return fTC; }
    TcSpaces& Spaces() const;
    std::string Indent() const;
    double Height() const noexcept { return fHeight; }
    void SetHeight(double aValue) noexcept { fHeight = aValue; }
    void SetWidth(double aValue) noexcept { fWidth = aValue; }
    const std::string& Text() const noexcept { return fText; }
    void SetText(const std::string& aText) { fText = aText; }
    std::string Style;
    TSizeUnit SizeUnit = suEMs;
    std::string ClassnameCell;

protected:
    //! Writes the div of the class cell; true when one was opened.
    bool OpenClassDiv(std::string& aHTML);

    TcTableGenerator* fTC = nullptr;
    double fWidth;
    double fHeight;
    std::string fText;
    TITableObject* fLinkedInterface = nullptr;
    int fIndent = 0;
};

class TcTableGenerator {
public:
    explicit TcTableGenerator(TcSpaces& aSpaces) : fSpaces(&aSpaces) {}
    ~TcTableGenerator() { Clear(); }
    TcTableGenerator(const TcTableGenerator&) = delete;
    TcTableGenerator& operator=(const TcTableGenerator&) = delete;

    //! Appends a new object of class T, made at the current indentation.
    template <class T, class... A> T& Make(A&&... aArgs) {
        auto object = std::make_unique<T>(std::forward<A>(aArgs)...);
        T& result = *object;
        Adopt(std::move(object));
        return result;
    }
    void Adopt(std::unique_ptr<TcTableObject> aObject);
    //! Unlinks and frees every object.
    void Clear();
    void GetHTML(std::string& aHTML);
    //! A text cell without class.
    void AddText(const std::string& aText);
    //! A fixed text and a line end, at the current indentation; the text is HTML already.
    void Echo(const std::string& aHTML);
    TcSpaces& Spaces() const noexcept { return *fSpaces; }
    const std::vector<std::unique_ptr<TcTableObject>>& Objects() const noexcept { return fObjects; }

private:
    TcSpaces* fSpaces;
    std::vector<std::unique_ptr<TcTableObject>> fObjects;
};

} // namespace vor
