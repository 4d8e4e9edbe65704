// Thin frame kinds whose work is mostly in the front end: TEXT (links and
// form submits in the frame's HTML become script events; whether the
// picture shows), IMAGE (its two columns checked), DOCUMENT (a stored
// document with its pages, the active page, printing and PDF through the
// frame), LOG (the log's columns and the action definitions of its buttons)
// and HTMLEDIT (the frame reloads whenever the record changes).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/strings.hpp"
#include "platform/documents/document_transfer.hpp"
#include "platform/handlers/frame_handler.hpp"

namespace vor {

class TField;
class TStream;

class TcTextFrameHandler : public TcBaseFrameHandler {
public:
    //! A description with field values follows the record: after every
    //! scroll it is made again and the frame shows it.
    TcTextFrameHandler(TcBaseHandler& aOwner, TcBaseFrameDef& aBaseFrameDef);
    //! Form frames: the frame's Image; wizard pages with the wizard's picture: the first and last page only.
    bool ImageVisible() const;
    //! aParams: the link's query, items joined by "&".
    void OnLinkEvent(const std::string& aParams);
    //! The last item carries the pressed button's own "&"-joined parameters.
    void OnSubmitEvent(TStringList& aParams);
    //! Each item HTML-escaped, then URL-encoded, joined by "&".
    static std::string GetLinkParams(const TStringList& aParams);
    std::string GetLink(const std::string& aLinkText, TStringList& aParams);
    std::string GetSubmitOnClickValue(TStringList& aParams);
    bool FrameDisplaysDescription() const override { return true; }

private:
    void RunStringListEvent(TRuleType aRuleType, int aAttribute, TStringList& aParams);
};

class TcImageFrameHandler : public TcBaseFrameHandler {
public:
    //! Exactly two columns: a blob with the picture, a string with its format.
    TcImageFrameHandler(TcBaseHandler& aOwner, TcBaseFrameDef& aBaseFrameDef);
    bool ImageFieldsReadOnly() const;
    TcColumnInfo* ImageColumn() const noexcept { return fImageColumn; }
    TcColumnInfo* ImageTypeColumn() const noexcept { return fImageTypeColumn; }

private:
    TcColumnInfo* fImageColumn = nullptr;
    TcColumnInfo* fImageTypeColumn = nullptr;
};

class TcDocumentFrameHandler : public TcBaseFrameHandler {
public:
    TcDocumentFrameHandler(TcBaseHandler& aOwner, TcBaseFrameDef& aBaseFrameDef);
    IDocumentFrame* GetDocumentFrame() const;
    //! The document of the first column's ID; none clears the view.
    void LoadDocumentFromField();
    //! Nothing when that document is loaded; with direct access read from
    //! Orv$Document and Orv$Page (a page outside the database or without
    //! data: "Image not available", the old document stays), else the frame loads it.
    void LoadDocument(int32_t aDocumentID);
    void ClearDocument();
    void SetDocument(std::unique_ptr<TcDocument> aDocument);
    TcDocument* Document() const noexcept { return fDocument.get(); }
    int ActivePageNr() const noexcept { return fActivePageNr; }
    //! Clamped to the pages; -1 without pages.
    void SetActivePageNr(int aValue);
    TcPage* ActivePage() const noexcept { return fActivePage; }
    bool HasNextPage() const;
    bool HasPriorPage() const { return fActivePageNr > 0; }
    bool CurrentPageContainsImage() const;
    bool DirectDatabaseImageAccess() const noexcept { return fDirectDatabaseImageAccess; }
    // Forwarded to the frame (nothing without one).
    void SetImageCentered(bool aCentered);
    void PrintDocument(const std::string& aPaperCode, bool aCurrentPageOnly);
    void SaveToPDF(const std::string& aFileName, const std::string& aDocumentCreator,
                   const std::string& aDocumentProducer, const std::string& aDocumentAuthor,
                   const std::string& aDocumentTitle, const std::string& aDocumentSubject);
    bool WaitingForDocument() const;
    //! Every frame of the TIFF as a page of the document, in the owner's transaction.
    void StoreTiffImageInOrvPage(TStream& aTiffImageStream, int32_t aDocumentID, bool aNeedsUserAttention,
                                 int32_t aMaintainer, int32_t aPageVersion, int32_t aPageLocation);

private:
    std::unique_ptr<TcDocument> ReadDocument(int32_t aDocumentID);

    std::unique_ptr<TcDocument> fDocument;
    int fActivePageNr = -1;
    TcPage* fActivePage = nullptr;
    bool fDirectDatabaseImageAccess = false;
    //! The dataset is being opened (its controls are disabled meanwhile).
    bool fOpening = false;
};

class TcLogFrameHandler : public TcBaseFrameHandler {
public:
    TcLogFrameHandler(TcBaseHandler& aOwner, TcBaseFrameDef& aBaseFrameDef);
    ~TcLogFrameHandler() override;
    //! The type field's text is one of LogTypeNote (ignoring case).
    bool CanEditNote() const;
    //! The action definition of a log attribute (LogNewAction … LogBar) when
    //! the view defines that action; null otherwise.
    TcActionDef* ActionDef(int aLogAttribute) const;
    TField* TypeField() const noexcept { return fFldType; }
    //! The application's action table `Actie`, by the key of a log line
    //! (passed as a parameter): whether the action was carried out
    //! (`DatumTijd_Actie` set); its postponement lifted; the action with its
    //! sub-actions deleted ("Actie verwijderd" in the transaction's actions).
    bool ActionCarriedOut(const std::string& aKey);
    void LiftPostponement(const std::string& aKey);
    void DeleteActionWithSubActions(const std::string& aKey);

private:
    void BindColumns();
    void CreateActionDefs();

    TField *fFldID = nullptr, *fFldType = nullptr, *fFldDocument = nullptr, *fFldDateTime_Action = nullptr;
    std::vector<std::pair<int, std::unique_ptr<TcActionDef>>> fActionDefs;
    TStringList fLogTypesNote;
};

class TcHTMLEditFrameHandler : public TcBaseFrameHandler {
public:
    //! The frame reloads on every scroll, open and state change of the record.
    TcHTMLEditFrameHandler(TcBaseHandler& aOwner, TcBaseFrameDef& aBaseFrameDef);
    TcColumnInfo* HTMLColumn() const noexcept { return fHTMLColumn; }

private:
    void Reload();
    TcColumnInfo* fHTMLColumn = nullptr;
};

} // namespace vor
