/*
 * Turns a template identifier into cached template rows, packs a print-out's state into a stream
 * and stores it as a database row. Init and LoadFromStream both end in InitVariables, which sets
 * the two template pointers from the identifier. StoreInDatabase repeats that lookup, packs the
 * object through the virtual SaveToStream and inserts the result within the print-out's
 * transaction. SaveToStream and LoadFromStream must keep the same field order, because the stream
 * carries no field names.
 */
#include "platform/scripts/report_print_out.hpp"

#include "core/exceptions.hpp"
#include "core/streams.hpp"
#include "core/text_routines.hpp"
#include "db/query.hpp"
#include "memdb/memory_record.hpp"
#include "memdb/memory_table.hpp"
#include "platform/cachedb/cache_db_mapping.hpp"
#include "platform/search/search_cache.hpp"
#include "platform/session/base_session.hpp"
#include "platform/session/base_user.hpp"
#include "platform/session/vor_transaction.hpp"

namespace vor {

namespace {

constexpr const char* kInitVariables = "TcBaseReportPrintOut.InitVariables";
constexpr size_t kNameLength = 60;

//! The row of a template table with aIdentifier in its identifier key, as
//! written or in upper case (identifiers are kept in upper case).
TcmRecord* FindTemplate(TcmTable& aTable, int32_t aIndexNr, const std::string& aIdentifier) {
    if (aIdentifier.empty()) return nullptr;
    TcmRecord* row = aTable.Find(aIndexNr, aIdentifier);
    return row ? row : aTable.Find(aIndexNr, UpperCase(aIdentifier));
}

//! The first aCount characters of a UTF-8 text (a character is its lead
//! byte with the continuation bytes after it).
std::string FirstCharacters(const std::string& aText, size_t aCount) {
    size_t characters = 0;
    // The count is tested before it is raised, so the cut falls on the lead byte of the first
    // character too many. With aCount 2, the four bytes of "aéb" give counts 1 and 2 at bytes 0
    // and 1, byte 2 is a continuation, and byte 3 cuts to the three bytes of "aé".
    for (size_t i = 0; i < aText.size(); ++i)
        if ((static_cast<unsigned char>(aText[i]) & 0xC0) != 0x80 && characters++ == aCount)
            return aText.substr(0, i);
    return aText;
}

} // namespace

void TcBaseReportPrintOutLogDocument::Log(TcVorTransaction& aCT, TcBaseReportPrintOut& aReportPrintOut) {
    (void)aCT;
    (void)aReportPrintOut;
}

void TcBaseReportPrintOutLogDocument::LoadFromStream(TStream& aStream, int32_t aVersion) {
    (void)aVersion;
    fLogType = ReadInt32FromStream(aStream);
}

void TcBaseReportPrintOutLogDocument::SaveToStream(TStream& aStream) const {
    aStream.WriteInt32(fLogType);
}

TcBaseReportPrintOut::TcBaseReportPrintOut(TcVorTransaction& aCT) : fCT(&aCT) {}

TcBaseReportPrintOut::~TcBaseReportPrintOut() = default;

std::unique_ptr<TcBaseReportPrintOutLogDocument> TcBaseReportPrintOut::CreateLogDocument() {
    return std::make_unique<TcBaseReportPrintOutLogDocument>();
}

void TcBaseReportPrintOut::Init(const std::string& aTemplateIdentifier) {
    fDateTimeCreation = Now();
    fTemplateIdentifier = aTemplateIdentifier;
    InitVariables();
}

void TcBaseReportPrintOut::InitVariables() {
    using namespace search_cache;
    TcCacheDB& cache = CacheOf(*fCT, kInitVariables);
    TcmTable& reportTemplates = CacheTable(cache, tblReportTemplate, kInitVariables);
    fDocumentTemplate = FindTemplate(CacheTable(cache, tblDocumentTemplate, kInitVariables),
                                     idxDocumentTemplate_Identifier, fTemplateIdentifier);
    if (fDocumentTemplate) {
        // A document template that is found decides alone: a null reference becomes -1 and leaves
        // no report template, without a second try by identifier.
        const int32_t id = fDocumentTemplate->Nvl(fldDocumentTemplate_Orv_ReportTemplate, int32_t(-1));
        fBaseReportTemplate = id < 0 ? nullptr : reportTemplates.Find(id);
    } else {
        fBaseReportTemplate =
            FindTemplate(reportTemplates, idxReportTemplate_Identifier, fTemplateIdentifier);
    }
}

void TcBaseReportPrintOut::SaveToStream(TStream& aStream) const {
    aStream.WriteInt32(kStreamVersion);
    WriteStringToStream(aStream, fTemplateIdentifier);
    aStream.WriteDouble(fDateTimeCreation);
    WriteStringlistToStream(aStream, fParams);
    aStream.WriteInt32(static_cast<int32_t>(fDocumentLogs.size()));
    for (const auto& log : fDocumentLogs)
        log->SaveToStream(aStream);
}

int32_t TcBaseReportPrintOut::LoadFromStream(TStream& aStream) {
    const int32_t version = ReadInt32FromStream(aStream);
    fTemplateIdentifier = ReadStringFromStream(aStream);
    if (aStream.Remaining() < 8) RaiseUserError("Error reading stream");
    fDateTimeCreation = aStream.ReadDouble();
    ReadStringlistFromStream(aStream, fParams);
    const int32_t count = ReadInt32FromStream(aStream);
    // A log document takes at least its four bytes.
    if (count < 0 || count > aStream.Remaining() / 4) RaiseUserError("Error reading stream");
    for (int32_t i = 0; i < count; ++i) {
        std::unique_ptr<TcBaseReportPrintOutLogDocument> log = CreateLogDocument();
        // A log document's part has no length in front, so an override must read exactly the bytes
        // its SaveToStream wrote, or the next one starts at the wrong place.
        log->LoadFromStream(aStream, version);
        fDocumentLogs.push_back(std::move(log));
    }
    // The stream holds the identifier only, so the template rows are looked up in the present
    // cache.
    InitVariables();
    return version;
}

void TcBaseReportPrintOut::StoreInDatabase(const std::string& aName) {
    InitVariables();
    if (!fBaseReportTemplate) RaiseDeveloperErrorFmt("ReportTemplate %s not found.", {fTemplateIdentifier});
    // A template name of 50 characters and the 3 of the separator leave 7 for aName.
    const std::string name =
        FirstCharacters(fBaseReportTemplate->Nvl(fldReportTemplate_Name, "") + " - " + aName, kNameLength);
    TMemoryStream data;
    SaveToStream(data);
    // Writing left the position at the end; the parameter has to read from the start.
    data.SetPosition(0);
    std::unique_ptr<TcQuery> insert =
        fCT->CreateQry("INSERT INTO Orv$ReportPrintOut (Orv$User, Name, Data, DeferredPrint) VALUES (" +
                       std::to_string(fCT->Session().User().ID) + ", :Name, :Data, :DeferredPrint)");
    insert->ParamByName("Name").SetAsString(name);
    insert->ParamByName("Data").LoadFromStream(data);
    // The flag is kept in this column alone, as SaveToStream does not write it.
    insert->ParamByName("DeferredPrint").SetAsString(fDeferredPrint ? "Y" : "N");
    insert->Execute();
    fCT->AddAction(this, (fCT->Session().Language() == lNL ? "Printen rapport " : "Printing report ") + name);
    fCT->ReportPrinted = true;
}

} // namespace vor
