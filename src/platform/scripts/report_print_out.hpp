// Report print-outs: the record that a report was produced from a report
// template (or a document template that names one) with its parameters,
// stored as a row of `Orv$ReportPrintOut` to be printed later or again. No
// report engine is built in: `Execute` of the base produces nothing and a
// report engine is a subclass that overrides it, with log documents of its
// own (`CreateLogDocument`).
//
// Stream (integers int32 little-endian, texts stream strings): version 2,
// the template identifier, the creation time (8-byte floating value), the
// parameters (count, then each line), the number of log documents and each
// log document's own part (its log type).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/date_time.hpp"
#include "core/strings.hpp"

namespace vor {

class TStream;
class TcmRecord;
class TcVorTransaction;
class TcBaseReportPrintOut;

//! What is to be logged for a document when its report is printed.
class TcBaseReportPrintOutLogDocument {
public:
    virtual ~TcBaseReportPrintOutLogDocument() = default;
    //! Nothing in the base.
    virtual void Log(TcVorTransaction& aCT, TcBaseReportPrintOut& aReportPrintOut);
    virtual void Init(int32_t aLogType) { fLogType = aLogType; }
    virtual void LoadFromStream(TStream& aStream, int32_t aVersion);
    virtual void SaveToStream(TStream& aStream) const;

    int32_t fLogType = 0;
};

class TcBaseReportPrintOut {
public:
    static constexpr int32_t kStreamVersion = 2;

    explicit TcBaseReportPrintOut(TcVorTransaction& aCT);
    virtual ~TcBaseReportPrintOut();
    TcBaseReportPrintOut(const TcBaseReportPrintOut&) = delete;
    TcBaseReportPrintOut& operator=(const TcBaseReportPrintOut&) = delete;

    virtual std::unique_ptr<TcBaseReportPrintOutLogDocument> CreateLogDocument();
    //! Now as the creation time, the identifier, then `InitVariables`.
    virtual void Init(const std::string& aTemplateIdentifier);
    //! True: the base produces nothing.
    virtual bool Execute() { return true; }
    //! Finds the document template of the identifier and the report
    //! template it names, else the report template of the identifier.
    virtual void InitVariables();
    //! Replaces what the stream holds and answers its version. `EUser`
    //! "Error reading stream" for a stream that ends early, `EDeveloper`
    //! "String size overflow" for a text past its limit.
    virtual int32_t LoadFromStream(TStream& aStream);
    virtual void SaveToStream(TStream& aStream) const;

    //! A row of `Orv$ReportPrintOut` in the print-out's transaction (not
    //! committed) named "<report template's name> - aName" (at most 60
    //! characters). `EDeveloper` "ReportTemplate %s not found." without a template.
    void StoreInDatabase(const std::string& aName);

    TcVorTransaction& CT() const noexcept { return *fCT; }
    TStringList& Params() noexcept { return fParams; }
    TStringList& ReportParams() noexcept { return fReportParams; }
    bool DeferredPrint() const noexcept { return fDeferredPrint; }
    void SetDeferredPrint(bool aValue) noexcept { fDeferredPrint = aValue; }
    bool OutputToScreenOrPrinter() const noexcept { return fOutputToScreenOrPrinter; }
    void SetOutputToScreenOrPrinter(bool aValue) noexcept { fOutputToScreenOrPrinter = aValue; }
    const std::string& TemplateIdentifier() const noexcept { return fTemplateIdentifier; }
    TDateTime DateTimeCreation() const noexcept { return fDateTimeCreation; }
    int32_t DocumentID() const noexcept { return fDocumentID; }
    void SetDocumentID(int32_t aValue) noexcept { fDocumentID = aValue; }
    //! The cache rows found by `InitVariables` (null when none).
    TcmRecord* DocumentTemplate() const noexcept { return fDocumentTemplate; }
    TcmRecord* BaseReportTemplate() const noexcept { return fBaseReportTemplate; }
    std::vector<std::unique_ptr<TcBaseReportPrintOutLogDocument>>& DocumentLogs() noexcept {
        return fDocumentLogs;
    }

private:
    TcVorTransaction* fCT;
    TStringList fParams;
    std::string fTemplateIdentifier;
    TcmRecord* fDocumentTemplate = nullptr;
    int32_t fDocumentID = 0;
    TDateTime fDateTimeCreation = 0;
    std::vector<std::unique_ptr<TcBaseReportPrintOutLogDocument>> fDocumentLogs;
    TStringList fReportParams;
    bool fDeferredPrint = false;
    bool fOutputToScreenOrPrinter = true;
    TcmRecord* fBaseReportTemplate = nullptr;
};

} // namespace vor
