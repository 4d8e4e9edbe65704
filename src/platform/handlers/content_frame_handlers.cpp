/*
 * Run-time handlers for a view's content frames: text, image, document, log and HTML edit. Except
 * for the image handler, which only checks its columns, the constructors hook callbacks into the
 * rules of the metadataset (the log handler into the view's rules as well), so scrolling or
 * opening the dataset drives the refreshes. The window's part is reached by casting `GetFrame()`
 * to the interface a handler needs; without one the drawing step is skipped and the handler's own
 * state still changes. For documents the path runs from the key field through `LoadDocument`,
 * `ReadDocument` and `SetDocument` to the active page. Queries run on the owner's transaction and
 * nothing here commits, so their changes stand or fall with the screen.
 */
#include "platform/handlers/content_frame_handlers.hpp"

#include <cstdio>

#include "core/exceptions.hpp"
#include "core/streams.hpp"
#include "core/strings.hpp"
#include "db/dataset/data_set.hpp"
#include "db/dataset/fields.hpp"
#include "db/query.hpp"
#include "platform/documents/document_pages.hpp"
#include "platform/metadata/dataset_rules.hpp"
#include "platform/metadata/metadataset.hpp"
#include "platform/rules/rules.hpp"
#include "platform/session/vor_transaction.hpp"
#include "platform/views/action_defs.hpp"
#include "platform/views/form_defs.hpp"
#include "platform/views/frame_defs.hpp"

namespace vor {

namespace {

// The first value is taken from `TcBaseFrameDef` and the names up to idxLogBar count up from it,
// so inserting or moving one shifts every later attribute index. idxDirectImageAccess has its own
// fixed value.
enum : int {
    idxLogNewAction = TcBaseFrameDef::idxLogNewAction,
    idxLogEditAction,
    idxLogActionDone,
    idxLogFieldNameType,
    idxLogSubLogAction,
    idxLogTypeNote,
    idxLogNewNote,
    idxLogEditNote,
    idxLogDeleteNote,
    idxLogNewFile,
    idxLogNewCallAction,
    idxLogCallAgainAction,
    idxLogBar,
    idxDirectImageAccess = 65
};

//! Unreserved characters stay, every other byte becomes %XX.
std::string URLEncode(const std::string& aText) {
    std::string result;
    for (unsigned char c : aText) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
            c == '_' || c == '.' || c == '~') {
            result += static_cast<char>(c);
        } else {
            char hex[4];
            // The byte is unsigned, so it gives exactly two digits even above 127: a space becomes
            // %20 and byte 0xC3 becomes %C3. Four characters hold the percent sign, both digits
            // and the terminator.
            std::snprintf(hex, sizeof hex, "%%%02X", c);
            result += hex;
        }
    }
    return result;
}

// Appends to aList without clearing it; `OnSubmitEvent` relies on that to keep the items already
// there.
void SplitInto(const std::string& aText, TStringList& aList) {
    for (const std::string& item : SplitText(aText, '&'))
        aList.Add(item);
}

} // namespace

// ------------------------------------------------------------------ text

TcTextFrameHandler::TcTextFrameHandler(TcBaseHandler& aOwner, TcBaseFrameDef& aBaseFrameDef)
    : TcBaseFrameHandler(aOwner, aBaseFrameDef) {
    // A description without parameters cannot change with the record, so no rule is added. The
    // callback captures this handler, so the rules must not fire it once the handler is gone.
    if (!fMDS || !aBaseFrameDef.DescriptionHasParams()) return;
    fMDS->Rules().Add(drAfterScroll, rpLow, TcEmptyMethod([this] {
                          RefreshDescription();
                          if (GetFrame()) GetFrame()->DescriptionUpdated();
                      }));
}

// Normally the image shows when the definition names one. On a page whose image was assigned by
// default only the position counts: of four pages the first and the last show it and the two
// between do not.
bool TcTextFrameHandler::ImageVisible() const {
    const bool image = !BaseFrameDef().ImageIdentifier().empty();
    const TcPageDef* page = PageDef();
    if (!page || !page->IsDefaultAssignedImage()) return image;
    return Owner().Frames().front().get() == this || !HasNext();
}

// The name from the definition is upper-cased for the lookup. An empty name, an unknown handler or
// a handler of another kind than a string list event is passed over silently.
void TcTextFrameHandler::RunStringListEvent(TRuleType aRuleType, int aAttribute, TStringList& aParams) {
    const std::string name = UpperCase(BaseFrameDef().GetStringAttribute(aAttribute));
    if (name.empty()) return;
    auto* handler =
        dynamic_cast<TcStringListEvent_EventHandler*>(Owner().Rules().FindEventHandler(aRuleType, name));
    if (handler) handler->Run(aParams);
}

void TcTextFrameHandler::OnLinkEvent(const std::string& aParams) {
    TStringList params;
    SplitInto(aParams, params);
    RunStringListEvent(frOnLinkEvent, TcBaseFrameDef::idxOnLinkEvent, params);
}

void TcTextFrameHandler::OnSubmitEvent(TStringList& aParams) {
    const std::string name = BaseFrameDef().GetStringAttribute(TcBaseFrameDef::idxOnSubmitEvent);
    // Checked before aParams is touched, so without a handler the caller's list stays as it was.
    if (name.empty() || !Owner().Rules().FindEventHandler(frOnSubmitEvent, UpperCase(name))) return;
    if (aParams.Count() > 0) {
        // The last item may hold several parameters joined by &, and is replaced by its parts:
        // "a=1", "b=2&c=3" becomes "a=1", "b=2", "c=3". It is copied first because the split needs
        // the text after the item is deleted. An empty last item simply disappears.
        const std::string last = aParams[aParams.Count() - 1];
        aParams.Delete(aParams.Count() - 1);
        SplitInto(last, aParams);
    }
    RunStringListEvent(frOnSubmitEvent, TcBaseFrameDef::idxOnSubmitEvent, aParams);
}

std::string TcTextFrameHandler::GetLinkParams(const TStringList& aParams) {
    std::string result;
    // Each item is HTML-escaped and then percent-encoded, so an & inside an item cannot be taken
    // for a separator; the only bare & characters in the result are those put between items.
    for (const auto& item : aParams)
        result += (result.empty() ? "" : "&") + URLEncode(HTMLEscapeText(item.Str));
    return result;
}

std::string TcTextFrameHandler::GetLink(const std::string& aLinkText, TStringList& aParams) {
    // Only the window's text frame can build a link; without one the result is empty.
    // `GetSubmitOnClickValue` works the same way.
    auto* frame = dynamic_cast<ITextFrame*>(GetFrame());
    return frame ? frame->GetLink(aLinkText, aParams) : std::string();
}

std::string TcTextFrameHandler::GetSubmitOnClickValue(TStringList& aParams) {
    auto* frame = dynamic_cast<ITextFrame*>(GetFrame());
    return frame ? frame->GetSubmitOnClickValue(aParams) : std::string();
}

// ------------------------------------------------------------------ image

TcImageFrameHandler::TcImageFrameHandler(TcBaseHandler& aOwner, TcBaseFrameDef& aBaseFrameDef)
    : TcBaseFrameHandler(aOwner, aBaseFrameDef) {
    // Null entries in the field list are skipped, so the count and the order below concern real
    // columns only: first the blob with the image, then the text field with its data type.
    std::vector<TcColumnInfo*> columns;
    for (TcColumnInfo* column : fFieldList)
        if (column) columns.push_back(column);
    if (columns.size() != 2)
        RaiseDeveloperError("Default Image must have a Image field and a Datatype field.");
    if (columns[0]->Datatype != ldBlob) RaiseDeveloperError("First field must be a blobfield");
    if (!IsTextDatatype(columns[1]->Datatype)) RaiseDeveloperError("Second field must be a stringfield");
    fImageColumn = columns[0];
    fImageTypeColumn = columns[1];
}

bool TcImageFrameHandler::ImageFieldsReadOnly() const {
    // The constructor raises unless both columns are found, so neither pointer is null here. One
    // read-only column is enough to make the pair read-only.
    return fImageColumn->Readonly() || fImageTypeColumn->Readonly();
}

// ------------------------------------------------------------------ document

TcDocumentFrameHandler::TcDocumentFrameHandler(TcBaseHandler& aOwner, TcBaseFrameDef& aBaseFrameDef)
    : TcBaseFrameHandler(aOwner, aBaseFrameDef) {
    fDirectDatabaseImageAccess = aBaseFrameDef.GetYNAttribute(idxDirectImageAccess);
    if (!fMDS) return;
    // Runs on every scroll; `LoadDocument` decides whether the record's document is really read.
    fMDS->Rules().Add(drAfterScroll, rpLow, TcEmptyMethod([this] { LoadDocumentFromField(); }));
    // Opening runs with the controls disabled; the document of the first record is loaded all the same
    // (only a walk over the records with the controls disabled is to leave it alone).
    fMDS->Rules().Add(drAfterOpen, rpLow, TcEmptyMethod([this] {
                          fOpening = true;
                          try {
                              LoadDocumentFromField();
                          } catch (...) {
                              // Reset on an error too; a flag left set would make later walks with
                              // disabled controls read every document they pass.
                              fOpening = false;
                              throw;
                          }
                          fOpening = false;
                      }));
    fMDS->Rules().Add(drAfterClose, rpLow, TcEmptyMethod([this] { ClearDocument(); }));
}

IDocumentFrame* TcDocumentFrameHandler::GetDocumentFrame() const {
    return dynamic_cast<IDocumentFrame*>(GetFrame());
}

void TcDocumentFrameHandler::LoadDocumentFromField() {
    // The first real column of the field list holds the document's ID. An inactive or empty
    // dataset, an unknown field or a null value all mean no document, and the one held is then
    // cleared.
    TcColumnInfo* column = nullptr;
    for (TcColumnInfo* c : fFieldList)
        if (c && !column) column = c;
    TField* field = column && fMDS && fMDS->Active() ? fMDS->FindField(column->Fieldname) : nullptr;
    if (!field || fMDS->RecordCount() == 0 || field->IsNull()) {
        if (fDocument) ClearDocument();
        return;
    }
    LoadDocument(field->AsInteger());
}

// Builds a document in memory without touching the handler's state. When a page raises, the
// half-built document is freed and the one shown before stays in place.
std::unique_ptr<TcDocument> TcDocumentFrameHandler::ReadDocument(int32_t aDocumentID) {
    auto document = std::make_unique<TcDocument>();
    document->fID = aDocumentID;
    auto head = Owner().CT().CreateQry(
        "SELECT D.Description, D.Orv$DocumentType, T.Description FROM Orv$Document D "
        "LEFT JOIN Orv$DocumentType T ON T.Code = D.Orv$DocumentType WHERE D.ID = :ID");
    head->ParamByName("ID").SetAsInteger(aDocumentID);
    head->Open();
    // An unknown ID gives a document with only its ID set and no pages, not null.
    if (head->Eof()) return document;
    document->fDescription = head->Fields(0).AsString();
    document->fDocumentType = Trim(head->Fields(1).AsString());
    document->fDocumentTypeDescription = head->Fields(2).AsString();
    auto pages =
        Owner().CT().CreateQry("SELECT P.ID, L.PageLocationType, L.FileRoot, P.DataType, P.SeqNr, "
                               "P.Orv$PageVersion, P.Filename, P.Data "
                               "FROM Orv$Page P LEFT JOIN Orv$PageLocation L ON L.ID = P.Orv$PageLocation "
                               "WHERE P.Orv$Document = :ID ORDER BY P.SeqNr");
    pages->ParamByName("ID").SetAsInteger(aDocumentID);
    for (pages->Open(); !pages->Eof(); pages->Next()) {
        // Each page must have location type "D" and its data in the row. A page without a location
        // fails as well, since the left join then yields null. One such page refuses the whole
        // document.
        if (Trim(pages->Fields(1).AsString()) != "D" || pages->Fields(7).IsNull())
            RaiseUserError("Image not available");
        auto page = std::make_unique<TcPage>();
        page->fID = pages->Fields(0).AsInteger();
        // Trimmed because `CurrentPageContainsImage` compares the data type exactly.
        page->fDataType = Trim(pages->Fields(3).AsString());
        page->fSeqNr = pages->Fields(4).AsInteger();
        page->fPageVersion = pages->Fields(5).IsNull() ? 0 : pages->Fields(5).AsInteger();
        page->fFileName = pages->Fields(6).AsString();
        page->fData = pages->Fields(7).AsString();
        document->fPages.push_back(std::move(page));
    }
    return document;
}

void TcDocumentFrameHandler::LoadDocument(int32_t aDocumentID) {
    // A document already held is not read again, so pages changed in the database show only after
    // `ClearDocument` or a switch to another ID.
    if (fDocument && fDocument->fID == aDocumentID) return;
    if (!fDirectDatabaseImageAccess) {
        // Without direct access the frame fetches the document itself and fDocument is not set
        // here.
        if (IDocumentFrame* frame = GetDocumentFrame()) frame->LoadDocument(aDocumentID);
        return;
    }
    // Disabled controls mean code is walking over the records, and reading all pages at each step
    // would be wasted work. Opening is the exception, because the first record's document must
    // appear.
    if (!fOpening && fMDS && fMDS->Dataset() && fMDS->Dataset()->ControlsDisabled()) return;
    SetDocument(ReadDocument(aDocumentID));
}

// Takes ownership. fActivePage points into the old document, which the assignment frees, so it is
// reset before anything else runs. The frame gets `PageChanged` from `SetActivePageNr` first and
// `DocumentChanged` after it.
void TcDocumentFrameHandler::SetDocument(std::unique_ptr<TcDocument> aDocument) {
    fDocument = std::move(aDocument);
    fActivePage = nullptr;
    fActivePageNr = -1;
    if (fDocument) {
        SetActivePageNr(0);
        if (IDocumentFrame* frame = GetDocumentFrame()) frame->DocumentChanged();
    } else if (IDocumentFrame* frame = GetDocumentFrame()) {
        frame->ClearDocument();
    }
}

void TcDocumentFrameHandler::ClearDocument() {
    // The frame is told while the document still exists, so it can let go of pages it is showing
    // before they are freed.
    if (IDocumentFrame* frame = GetDocumentFrame()) frame->ClearDocument();
    fDocument.reset();
    fActivePage = nullptr;
    fActivePageNr = -1;
}

// Clamps to the existing pages: with three pages 7 becomes 2 and -5 becomes 0. A document without
// pages gives -1 and no active page; it needs its own branch because the clamp would yield index 0
// in an empty list. The frame is notified in every case, even when the number stays the same.
void TcDocumentFrameHandler::SetActivePageNr(int aValue) {
    if (fDocument) {
        const int count = static_cast<int>(fDocument->fPages.size());
        if (count == 0) {
            fActivePageNr = -1;
            fActivePage = nullptr;
        } else {
            fActivePageNr = std::max(0, std::min(aValue, count - 1));
            fActivePage = fDocument->fPages[static_cast<size_t>(fActivePageNr)].get();
            // The page is read from its start again each time it becomes active.
            fActivePage->fDataPosition = 0;
        }
    }
    if (IDocumentFrame* frame = GetDocumentFrame()) frame->PageChanged();
}

bool TcDocumentFrameHandler::HasNextPage() const {
    // The size is cast before the subtraction; unsigned, an empty document would wrap to a huge
    // number. With no pages the test is -1 < -1, so false; with three pages it is true for pages 0
    // and 1.
    return fDocument && fActivePageNr < static_cast<int>(fDocument->fPages.size()) - 1;
}

bool TcDocumentFrameHandler::CurrentPageContainsImage() const {
    if (!fActivePage) return false;
    // The match is exact and in upper case; a data type stored as "jpg" does not count as an
    // image.
    for (const char* type : {"TIF", "TIFF", "JPG", "JPEG", "GIF", "BMP"})
        if (fActivePage->fDataType == type) return true;
    return false;
}

void TcDocumentFrameHandler::SetImageCentered(bool aCentered) {
    if (IDocumentFrame* frame = GetDocumentFrame()) frame->SetImageCentered(aCentered);
}

void TcDocumentFrameHandler::PrintDocument(const std::string& aPaperCode, bool aCurrentPageOnly) {
    if (IDocumentFrame* frame = GetDocumentFrame()) frame->PrintDocument(aPaperCode, aCurrentPageOnly);
}

void TcDocumentFrameHandler::SaveToPDF(const std::string& aFileName, const std::string& aDocumentCreator,
                                       const std::string& aDocumentProducer,
                                       const std::string& aDocumentAuthor, const std::string& aDocumentTitle,
                                       const std::string& aDocumentSubject) {
    if (IDocumentFrame* frame = GetDocumentFrame())
        frame->SaveToPDF(aFileName, aDocumentCreator, aDocumentProducer, aDocumentAuthor, aDocumentTitle,
                         aDocumentSubject);
}

bool TcDocumentFrameHandler::WaitingForDocument() const {
    IDocumentFrame* frame = GetDocumentFrame();
    return frame && frame->WaitingForDocument();
}

void TcDocumentFrameHandler::StoreTiffImageInOrvPage(TStream& aTiffImageStream, int32_t aDocumentID,
                                                     bool aNeedsUserAttention, int32_t aMaintainer,
                                                     int32_t aPageVersion, int32_t aPageLocation) {
    // The qualifier picks the free function; the bare name would find this method. Mind the order:
    // the free function takes the page location before the version, and the maintainer before the
    // attention flag.
    vor::StoreTiffImageInOrvPage(Owner().CT().TA(), aTiffImageStream, aDocumentID, aPageLocation,
                                 aPageVersion, aMaintainer, aNeedsUserAttention);
}

// ------------------------------------------------------------------ log

TcLogFrameHandler::TcLogFrameHandler(TcBaseHandler& aOwner, TcBaseFrameDef& aBaseFrameDef)
    : TcBaseFrameHandler(aOwner, aBaseFrameDef) {
    // The fields are bound again after each open, before use by methods such as `CanEditNote`.
    if (fMDS) fMDS->Rules().Add(drAfterOpen, rpMeta, TcEmptyMethod([this] { BindColumns(); }));
    // `Rules` raises an error until the owner has made its rules, so they must exist before this
    // frame is created. Views whose rules are not `TcFormRules` get no action definitions this
    // way.
    if (auto* rules = dynamic_cast<TcFormRules*>(&aOwner.Rules()))
        rules->Add(frAfterDatasetActivate, rpNormal, TcEmptyMethod([this] { CreateActionDefs(); }));
    // Entries are trimmed and upper-cased and empty ones dropped: " a,,B" gives "A" and "B".
    // `CanEditNote` normalises the field value the same way.
    for (const std::string& item : SplitText(aBaseFrameDef.GetStringAttribute(idxLogTypeNote), ','))
        if (!Trim(item).empty()) fLogTypesNote.Add(UpperCase(Trim(item)));
}

TcLogFrameHandler::~TcLogFrameHandler() = default;

void TcLogFrameHandler::BindColumns() {
    // ID is bound by reference and must exist. The other three are looked up with `FindField` and
    // may be null, so test them before use. The type field is "TYPE_" unless the definition names
    // another.
    fFldID = &fMDS->FieldByName("ID");
    const std::string type = BaseFrameDef().GetStringAttribute(idxLogFieldNameType);
    fFldType = fMDS->FindField(type.empty() ? "TYPE_" : type);
    fFldDocument = fMDS->FindField("DOCUMENT");
    fFldDateTime_Action = fMDS->FindField("DATUMTIJD_EINDEACTIE");
}

void TcLogFrameHandler::CreateActionDefs() {
    // idxLogFieldNameType and idxLogTypeNote are left out, as they hold a field name and a list of
    // types instead of an action name.
    for (int attribute : {idxLogNewAction, idxLogEditAction, idxLogActionDone, idxLogSubLogAction,
                          idxLogNewNote, idxLogEditNote, idxLogDeleteNote, idxLogNewFile, idxLogNewCallAction,
                          idxLogCallAgainAction, idxLogBar}) {
        const std::string name = BaseFrameDef().GetStringAttribute(attribute);
        // The rule may fire more than once; an attribute that already has its action is skipped,
        // while one whose action was not defined earlier gets another chance.
        if (name.empty() || ActionDef(attribute)) continue;
        // An action counts when either the view's or the dataset's rules define it. The lookup
        // uses upper case, but the definition below keeps the name as written.
        const bool defined = Owner().Rules().ActionDefined(UpperCase(name)) ||
                             (fMDS && fMDS->Rules().ActionDefined(UpperCase(name)));
        if (!defined) continue;
        auto action = std::make_unique<TcActionDef>(nullptr, BaseFrameDef().ViewDef().Version());
        action->SetStringAttribute(TcActionDef::idxType, "ACTION");
        action->SetStringAttribute(TcActionDef::idxIdentifier, name);
        fActionDefs.emplace_back(attribute, std::move(action));
    }
}

// Null when the attribute names no action or the rules do not define it, so callers must test the
// result.
TcActionDef* TcLogFrameHandler::ActionDef(int aLogAttribute) const {
    for (const auto& [attribute, action] : fActionDefs)
        if (attribute == aLogAttribute) return action.get();
    return nullptr;
}

bool TcLogFrameHandler::ActionCarriedOut(const std::string& aKey) {
    auto query = Owner().CT().CreateQry("SELECT DatumTijd_Actie FROM Actie WHERE ID = :ID");
    query->ParamByName("ID").SetAsString(aKey);
    query->Open();
    // A missing row counts as not carried out, just like a row whose date is still empty.
    return !query->Eof() && !query->Fields(0).IsNull();
}

// Clears the date and the user together, so no half postponement remains. An unknown key changes
// nothing.
void TcLogFrameHandler::LiftPostponement(const std::string& aKey) {
    auto query = Owner().CT().CreateQry(
        "UPDATE Actie SET DatumTijd_Uitstel = NULL, Orv$User_Uitstel = NULL WHERE ID = :ID");
    query->ParamByName("ID").SetAsString(aKey);
    query->Execute();
}

void TcLogFrameHandler::DeleteActionWithSubActions(const std::string& aKey) {
    for (const char* statement :
         {"DELETE FROM Actie WHERE Actie = :ID", "DELETE FROM Actie WHERE ID = :ID"}) {
        auto query = Owner().CT().CreateQry(statement);
        query->ParamByName("ID").SetAsString(aKey);
        query->Execute();
    }
    Owner().CT().AddAction(this, "Actie verwijderd");
}

bool TcLogFrameHandler::CanEditNote() const {
    // Judges the dataset's current record. Without a type field, or with no note types in the
    // definition, the answer is false.
    return fFldType && fLogTypesNote.IndexOf(UpperCase(Trim(fFldType->AsString()))) >= 0;
}

// ------------------------------------------------------------------ HTML edit

TcHTMLEditFrameHandler::TcHTMLEditFrameHandler(TcBaseHandler& aOwner, TcBaseFrameDef& aBaseFrameDef)
    : TcBaseFrameHandler(aOwner, aBaseFrameDef) {
    if (!fMDS) return;
    // The first real column is the one edited; later columns are ignored.
    for (TcColumnInfo* column : fFieldList)
        if (column && !fHTMLColumn) fHTMLColumn = column;
    // Besides moving to another record, starting, posting or cancelling an edit also reloads, so
    // the editor follows both the value and the edit state of the dataset.
    for (TRuleType event :
         {drAfterScroll, drAfterOpen, drAfterEdit, drAfterInsert, drAfterPost, drAfterCancel})
        fMDS->Rules().Add(event, rpLow, TcEmptyMethod([this] { Reload(); }));
}

void TcHTMLEditFrameHandler::Reload() {
    if (auto* frame = dynamic_cast<IHTMLEditFrame*>(GetFrame())) frame->ReloadHTML();
}

} // namespace vor
