/*
 * Runs SQL through a Firebird client library loaded at run time and hands column values back as
 * display text. The library object supplies the master interface; a database attaches through its
 * provider, a transaction starts on that attachment, and a statement uses both. Statement calls go
 * in a fixed order: Prepare describes the columns and sizes the row buffer, Execute sends the
 * inputs and opens a cursor or runs at once, Fetch moves to a row, and Value decodes it. Client
 * calls report into a status object whose check raises, while destructors drop errors. The objects
 * refer to one another, so statements must go before their transaction, and that before its
 * database and library.
 */
#include "firebird/fb_client.hpp"

#include <dlfcn.h>
#include <firebird/Interface.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/date_time.hpp"
#include "core/exceptions.hpp"
#include "core/format.hpp"
#include "core/strings.hpp"
#include "db/sql_split.hpp"
#include "firebird/fb_api.hpp"
#include "firebird/fb_charsets.hpp"

namespace vor::ib {

using namespace Firebird;

namespace {

// Information answers hold integers least significant byte first, in up to eight bytes. The bytes
// 2C 01 give 0x012C = 300; a lone FF has its top bit set and widens to -1. Zero length gives 0,
// and bytes past the eighth are ignored.
int64_t ReadLittleEndian(const unsigned char* aData, unsigned aLength) {
    uint64_t value = 0;
    for (unsigned k = 0; k < aLength && k < 8; ++k) {
        // The byte is widened to 64 bits before the shift, because shifting a promoted int by 32
        // or more would be undefined.
        value |= static_cast<uint64_t>(aData[k]) << (8 * k);
    }
    // Eight bytes already fill the value, and a shift by 64 would be undefined, so only one to
    // seven bytes are extended.
    if (aLength > 0 && aLength < 8 && (aData[aLength - 1] & 0x80) != 0) {
        value |= ~uint64_t(0) << (8 * aLength); // sign-extend
    }
    return static_cast<int64_t>(value);
}

//! Walks an information answer of item, 2-byte length, value triples.
template <typename F> void ForEachInfoItem(const unsigned char* aBuffer, size_t aSize, F&& aOnItem) {
    size_t p = 0;
    // The three header bytes must fit in what is left before they are read.
    while (p + 3 <= aSize) {
        const unsigned char item = aBuffer[p];
        // End, truncation and error markers all stop the walk without an exception; callers keep
        // the items seen so far and their defaults for the rest.
        if (item == isc_info_end || item == isc_info_truncated || item == isc_info_error) {
            return;
        }
        // ReadLittleEndian sign-extends two bytes, so a length of 0x8001 would come back negative;
        // the mask restores 32769.
        const unsigned length = static_cast<unsigned>(ReadLittleEndian(aBuffer + p + 1, 2)) & 0xFFFF;
        // An item whose declared length runs past the buffer is not handed out, which keeps the
        // callback's reads inside the answer.
        if (p + 3 + length > aSize) {
            return;
        }
        aOnItem(item, aBuffer + p + 3, length);
        p += 3 + length;
    }
}

// Adds significant digits, starting at aDigits, until the text parses back to the same double.
// From 15 digits, 0.1 is done at once as "0.1", while the sum 0.1 + 0.2 needs 17 and prints
// 0.30000000000000004. NaN never compares equal, so it runs through to the last try and returns
// that text.
std::string GeneralFloat(double aValue, int aDigits) {
    char text[64];
    for (int digits = aDigits; digits <= 18; ++digits) {
        std::snprintf(text, sizeof(text), "%.*g", digits, aValue);
        if (std::strtod(text, nullptr) == aValue) {
            break;
        }
    }
    return text;
}

//! The exact decimal text of a scaled integer (scale below 0).
std::string ScaledText(int64_t aValue, int aScale) {
    const bool negative = aValue < 0;
    // Negating in unsigned arithmetic gives the right magnitude even for the smallest int64, whose
    // negation does not fit a signed value.
    uint64_t magnitude =
        negative ? uint64_t(0) - static_cast<uint64_t>(aValue) : static_cast<uint64_t>(aValue);
    std::string digits = std::to_string(magnitude);
    const size_t decimals = static_cast<size_t>(-aScale);
    // Zeros are put in front until one digit stands before the point: -5 at scale -2 has the
    // digits "5", which become "005" and then "-0.05". 12345 at the same scale needs none and
    // gives "123.45".
    if (digits.size() <= decimals) {
        digits.insert(0, decimals - digits.size() + 1, '0');
    }
    digits.insert(digits.size() - decimals, ".");
    return negative ? "-" + digits : digits;
}

// Cuts trailing zeros from the exact text, then a point left bare: 1250 at scale -2 goes from
// "12.50" to "12.5", and 1200 ends as "12". The point stops the loop, so zeros of the whole part
// survive, as in 1000 at scale -1, which gives "100".
std::string TrimmedScaled(int64_t aValue, int aScale) {
    std::string text = ScaledText(aValue, aScale);
    while (!text.empty() && text.back() == '0') {
        text.pop_back();
    }
    if (!text.empty() && text.back() == '.') {
        text.pop_back();
    }
    return text == "-0" ? "0" : text;
}

// The client library unpacks its own day number, so no calendar arithmetic is needed here.
TDateTime DateOf(IUtil* aUtil, ISC_DATE aDate) {
    unsigned y = 0, m = 0, d = 0;
    aUtil->decodeDate(aDate, &y, &m, &d);
    return EncodeDate(static_cast<int>(y), static_cast<int>(m), static_cast<int>(d));
}

TDateTime TimeOf(IUtil* aUtil, ISC_TIME aTime) {
    unsigned h = 0, n = 0, s = 0, frac = 0;
    aUtil->decodeTime(aTime, &h, &n, &s, &frac);
    // The client counts fractions in 1/10000 second; dividing by 10 gives milliseconds, so 1234
    // becomes 123 and the last digit is dropped.
    return EncodeTime(static_cast<int>(h), static_cast<int>(n), static_cast<int>(s),
                      static_cast<int>(frac / 10));
}

// Turns name and value pairs into the binary parameter block that attaching and creating need. The
// caller receives the builder, reads its buffer and must dispose of it. Names are matched exactly,
// case included, and an unknown name is skipped without an error.
IXpbBuilder* BuildDpb(TcIBLibrary& aLibrary, TcFbStatus& aStatus, const TcIBParams& aParams) {
    IXpbBuilder* dpb = aLibrary.Util()->getXpbBuilder(aStatus.Get(), IXpbBuilder::DPB, nullptr, 0);
    aStatus.Check();
    // file names are UTF-8 (see TcDatabase_IBX::BuildDPB)
    dpb->insertTag(aStatus.Get(), isc_dpb_utf8_filename);
    for (const auto& [name, value] : aParams) {
        if (name == "user_name") {
            dpb->insertString(aStatus.Get(), isc_dpb_user_name, value.c_str());
        } else if (name == "password") {
            dpb->insertString(aStatus.Get(), isc_dpb_password, value.c_str());
        } else if (name == "sql_role_name") {
            dpb->insertString(aStatus.Get(), isc_dpb_sql_role_name, value.c_str());
        } else if (name == "lc_ctype") {
            dpb->insertString(aStatus.Get(), isc_dpb_lc_ctype, value.c_str());
        } else if (name == "force_write") {
            dpb->insertInt(aStatus.Get(), isc_dpb_force_write, StrToInt(value));
        } else if (name == "page_size") {
            dpb->insertInt(aStatus.Get(), isc_dpb_page_size, StrToInt(value));
        } else if (name == "set_db_charset") {
            dpb->insertString(aStatus.Get(), isc_dpb_set_db_charset, value.c_str());
        } else if (name == "sql_dialect") {
            dpb->insertInt(aStatus.Get(), isc_dpb_sql_dialect, StrToInt(value));
        }
        aStatus.Check();
    }
    return dpb;
}

} // namespace

// --- library ------------------------------------------------------------------

TcIBLibrary::TcIBLibrary(Kind aKind) : fKind(aKind) {
    fFileName = aKind == Kind::Firebird ? "libfbclient.so.2" : "libgds.so";
    // RTLD_NOW resolves the library's symbols here, so a missing dependency fails at loading
    // rather than in some later call. RTLD_GLOBAL makes its symbols available to libraries loaded
    // afterwards.
    fHandle = dlopen(fFileName.c_str(), RTLD_NOW | RTLD_GLOBAL);
    if (fHandle == nullptr) {
        throw Exception(Format("Cannot load the client library %s: %s", {fFileName, dlerror()}));
    }
    using TGetMaster = IMaster* (*)();
    // This is the one symbol looked up by name; the utility and provider interfaces are then
    // reached through the master. A library that loads but lacks it is refused.
    auto getMaster = reinterpret_cast<TGetMaster>(dlsym(fHandle, "fb_get_master_interface"));
    if (getMaster == nullptr) {
        throw Exception(Format("The client library %s has no master interface.", {fFileName}));
    }
    fMaster = getMaster();
}

TcIBLibrary::~TcIBLibrary() {
    // Only a provider that Provider() has fetched needs releasing; the master interface is not
    // reference counted.
    if (fProvider != nullptr) {
        fProvider->release();
    }
    // The library stays mapped: the embedded engine it started keeps threads
    // and handlers that must not lose their code while the process runs.
}

// Each call makes a new status, so operations that take one here share no error state.
TcFbStatus TcIBLibrary::Status() const {
    return TcFbStatus(*fMaster, TcFbStatusText::ClientFormat);
}

IUtil* TcIBLibrary::Util() const {
    return fMaster->getUtilInterface();
}

// The provider is fetched on first use and kept, so one reference serves every database on this
// library. FbUseUtf8FileNames runs before the dispatcher is obtained, and only on that first call.
IProvider* TcIBLibrary::Provider() {
    if (fProvider == nullptr) {
        FbUseUtf8FileNames();
        fProvider = fMaster->getDispatcher();
    }
    return fProvider;
}

// --- database -------------------------------------------------------------------

TcIBDatabase::~TcIBDatabase() {
    if (fAttachment != nullptr) {
        // A borrowed attachment just gives back the reference AttachHandle took; its owner stays
        // connected.
        if (fExternal) {
            fAttachment->release();
        } else {
            TcFbStatus status = fLibrary.Status();
            fAttachment->detach(status.Get());
            // A successful detach consumes the reference, so release is due only after a failure.
            // The error itself is dropped, as a destructor must not raise.
            if (status.Failed()) {
                fAttachment->release();
            }
        }
    }
}

// Expects that no attachment is held yet, because fAttachment is overwritten with the new one. The
// attachment made here belongs to this object, which later detaches it.
void TcIBDatabase::Attach(const std::string& aName, const TcIBParams& aParams) {
    TcFbStatus status = fLibrary.Status();
    IXpbBuilder* dpb = BuildDpb(fLibrary, status, aParams);
    fAttachment = fLibrary.Provider()->attachDatabase(
        status.Get(), aName.c_str(), dpb->getBufferLength(status.Get()), dpb->getBuffer(status.Get()));
    // The builder is disposed of before the status is checked, so a refused connection does not
    // leave it behind.
    dpb->dispose();
    status.Check();
}

// Takes the same path as Attach, but the provider makes a new database and the object stays
// connected to it. Items such as page_size and set_db_charset take effect here.
void TcIBDatabase::Create(const std::string& aName, const TcIBParams& aParams) {
    TcFbStatus status = fLibrary.Status();
    IXpbBuilder* dpb = BuildDpb(fLibrary, status, aParams);
    fAttachment = fLibrary.Provider()->createDatabase(
        status.Get(), aName.c_str(), dpb->getBufferLength(status.Get()), dpb->getBuffer(status.Get()));
    dpb->dispose();
    status.Check();
}

void TcIBDatabase::AttachHandle(IAttachment* aAttachment) {
    // The object takes a reference of its own, so the attachment stays valid here even if its
    // owner releases it. fExternal then makes Detach and the destructor release it instead of
    // detaching.
    aAttachment->addRef();
    fAttachment = aAttachment;
    fExternal = true;
}

void TcIBDatabase::Drop() {
    TcFbStatus status = fLibrary.Status();
    fAttachment->dropDatabase(status.Get());
    // A failed drop raises here with fAttachment still set, so the connection can still be
    // detached. After a successful one the client has consumed the reference, and the pointer is
    // only cleared.
    status.Check();
    fAttachment = nullptr;
}

// Does nothing when no attachment is held, so it may be called twice.
void TcIBDatabase::Detach() {
    if (fAttachment == nullptr) {
        return;
    }
    if (fExternal) {
        fAttachment->release();
        fAttachment = nullptr;
        return;
    }
    TcFbStatus status = fLibrary.Status();
    fAttachment->detach(status.Get());
    // The reference is released and the pointer cleared before the error is raised. The object
    // then counts as detached even after a failure, and the destructor does not try again.
    if (status.Failed()) {
        fAttachment->release();
        fAttachment = nullptr;
        status.Check();
    }
    fAttachment = nullptr;
}

// Asks for all the counters in one request and sorts the answer's items into the fields. A counter
// absent from the answer keeps its 0. Needs an attachment.
TcIBCounters TcIBDatabase::ReadCounters() {
    TcIBCounters counters;
    const unsigned char items[] = {isc_info_fetches, isc_info_marks, isc_info_reads, isc_info_writes,
                                   isc_info_current_memory};
    // Even with eight-byte values, five items take 5 * (3 + 8) = 55 bytes plus the end marker,
    // well within the buffer.
    unsigned char buffer[256];
    TcFbStatus status = fLibrary.Status();
    fAttachment->getInfo(status.Get(), sizeof(items), items, sizeof(buffer), buffer);
    status.Check();
    ForEachInfoItem(buffer, sizeof(buffer),
                    [&](unsigned char aItem, const unsigned char* aData, unsigned aLength) {
                        const int64_t value = ReadLittleEndian(aData, aLength);
                        switch (aItem) {
                        case isc_info_fetches:
                            counters.Fetches = value;
                            break;
                        case isc_info_marks:
                            counters.Marks = value;
                            break;
                        case isc_info_reads:
                            counters.Reads = value;
                            break;
                        case isc_info_writes:
                            counters.Writes = value;
                            break;
                        case isc_info_current_memory:
                            counters.CurrentMemory = value;
                            break;
                        default:
                            break;
                        }
                    });
    return counters;
}

// --- transaction -------------------------------------------------------------------

TcIBTransaction::~TcIBTransaction() {
    if (fTransaction != nullptr) {
        if (fExternal) {
            fTransaction->release();
        } else {
            // A transaction started here and still open is rolled back, so work that was not
            // committed is lost. Release follows only a failed rollback, since a successful one
            // consumes the reference.
            TcFbStatus status = fDatabase.Library().Status();
            fTransaction->rollback(status.Get());
            if (status.Failed()) {
                fTransaction->release();
            }
        }
    }
}

// Encodes the items of fParams in their given order and starts the transaction on the current
// attachment. Params() therefore has to be filled before this call; later changes count only for
// the next start.
void TcIBTransaction::Start() {
    TcFbStatus status = fDatabase.Library().Status();
    IXpbBuilder* tpb = fDatabase.Library().Util()->getXpbBuilder(status.Get(), IXpbBuilder::TPB, nullptr, 0);
    status.Check();
    for (const auto& item : fParams) {
        unsigned char tag = 0;
        if (item == "concurrency")
            tag = isc_tpb_concurrency;
        else if (item == "read_committed")
            tag = isc_tpb_read_committed;
        else if (item == "rec_version")
            tag = isc_tpb_rec_version;
        else if (item == "no_rec_version")
            tag = isc_tpb_no_rec_version;
        else if (item == "write")
            tag = isc_tpb_write;
        else if (item == "read")
            tag = isc_tpb_read;
        else if (item == "wait")
            tag = isc_tpb_wait;
        else if (item == "nowait")
            tag = isc_tpb_nowait;
        // None of the tags used above is zero, so 0 can stand for an unrecognised item, which is
        // left out of the block.
        if (tag != 0) {
            tpb->insertTag(status.Get(), tag);
        }
    }
    fTransaction = fDatabase.Attachment()->startTransaction(status.Get(), tpb->getBufferLength(status.Get()),
                                                            tpb->getBuffer(status.Get()));
    tpb->dispose();
    status.Check();
}

void TcIBTransaction::AttachHandle(ITransaction* aTransaction) {
    // The added reference keeps the borrowed transaction object alive. fExternal makes the
    // destructor release it rather than roll it back, whereas Commit and Rollback still end it for
    // real.
    aTransaction->addRef();
    fTransaction = aTransaction;
    fExternal = true;
}

void TcIBTransaction::Commit() {
    if (fTransaction == nullptr) {
        return;
    }
    TcFbStatus status = fDatabase.Library().Status();
    fTransaction->commit(status.Get());
    // A failed commit raises here with fTransaction still set, so the caller can still roll back.
    status.Check();
    if (fExternal) {
        fTransaction->release();
    }
    fTransaction = nullptr;
}

void TcIBTransaction::Rollback() {
    if (fTransaction == nullptr) {
        return;
    }
    TcFbStatus status = fDatabase.Library().Status();
    fTransaction->rollback(status.Get());
    // Unlike Commit, a failed rollback gives the transaction up: the pointer is cleared before the
    // error is raised, so Active() turns false and the destructor does not try again.
    if (status.Failed()) {
        fTransaction->release();
        fTransaction = nullptr;
        status.Check();
    }
    if (fExternal) {
        fTransaction->release();
    }
    fTransaction = nullptr;
}

void TcIBTransaction::Forget() {
    // No commit or rollback is sent, because the server has already ended the transaction by the
    // time Execute calls this.
    if (fTransaction != nullptr) {
        fTransaction->release();
        fTransaction = nullptr;
    }
}

// --- statement ----------------------------------------------------------------------

TcIBStatement::~TcIBStatement() {
    // The cursor goes first, then the metadata, then the statement they came from. Getting a
    // status needs the database and its library, so both must outlive the statement.
    TcFbStatus status = fDatabase.Library().Status();
    if (fCursor != nullptr) {
        fCursor->close(status.Get());
        // On success, close takes the reference with it, and so does free below; release is due
        // only when they fail.
        if (status.Failed()) {
            fCursor->release();
        }
    }
    if (fOutput != nullptr) {
        fOutput->release();
    }
    if (fInput != nullptr) {
        fInput->release();
    }
    if (fStatement != nullptr) {
        fStatement->free(status.Get());
        if (status.Failed()) {
            fStatement->release();
        }
    }
}

// Compiles the text within the transaction and copies the output description into fColumns, so
// Value can find a field without asking the client again. Prefetching the metadata spares extra
// round trips for it. Use one object per statement text, as fStatement and fOutput are
// overwritten.
void TcIBStatement::Prepare(const std::string& aSQL, unsigned aDialect) {
    TcFbStatus status = fDatabase.Library().Status();
    // The length 0 tells the client to measure the null-terminated text itself.
    fStatement = fDatabase.Attachment()->prepare(status.Get(), fTransaction.Handle(), 0, aSQL.c_str(),
                                                 aDialect, IStatement::PREPARE_PREFETCH_METADATA);
    status.Check();
    fType = fStatement->getType(status.Get());
    status.Check();
    fOutput = fStatement->getOutputMetadata(status.Get());
    status.Check();
    const unsigned count = fOutput->getCount(status.Get());
    status.Check();
    fColumns.clear();
    for (unsigned k = 0; k < count; ++k) {
        TcFbColumn column;
        column.Name = fOutput->getAlias(status.Get(), k);
        column.Type = fOutput->getType(status.Get(), k);
        column.SubType = fOutput->getSubType(status.Get(), k);
        column.Scale = fOutput->getScale(status.Get(), k);
        column.Length = fOutput->getLength(status.Get(), k);
        column.CharSet = fOutput->getCharSet(status.Get(), k);
        column.Offset = fOutput->getOffset(status.Get(), k);
        column.NullOffset = fOutput->getNullOffset(status.Get(), k);
        status.Check();
        fColumns.push_back(std::move(column));
    }
    // One buffer holds one whole row. Fetching from a cursor overwrites it, so Value reads the
    // latest row only.
    fBuffer.assign(fOutput->getMessageLength(status.Get()), 0);
    status.Check();
}

std::string TcIBStatement::Plan() {
    TcFbStatus status = fDatabase.Library().Status();
    // Passing false asks for the short form of the plan rather than the detailed one. A null plan
    // becomes an empty string below.
    const char* plan = fStatement->getPlan(status.Get(), false);
    status.Check();
    return plan == nullptr ? std::string() : TrimStatement(plan);
}

// Starts from the server's description of the parameters and redeclares each one as varying text
// just long enough for its value, leaving its other properties as described. The new metadata
// gives the layout of fInputBuffer, which the second loop fills.
void TcIBStatement::BuildInputMessage() {
    TcFbStatus status = fDatabase.Library().Status();
    IMessageMetadata* described = fStatement->getInputMetadata(status.Get());
    status.Check();
    const unsigned count = described->getCount(status.Get());
    // The description is released on both error paths, and a client error is raised in preference
    // to the count mismatch.
    if (status.Failed() || count != fInputs.size()) {
        described->release();
        status.Check();
        throw Exception(Format("The statement has %d parameters, %d values were given.",
                               {static_cast<int>(count), static_cast<int>(fInputs.size())}));
    }
    IMetadataBuilder* builder = described->getBuilder(status.Get());
    described->release();
    status.Check();
    for (unsigned k = 0; k < count; ++k) {
        builder->setType(status.Get(), k, SQL_VARYING);
        // An empty text still declares one byte, so no field gets a length of zero.
        builder->setLength(status.Get(), k, static_cast<unsigned>(std::max<size_t>(1, fInputs[k].size())));
    }
    fInput = builder->getMetadata(status.Get());
    builder->release();
    status.Check();
    fInputBuffer.assign(fInput->getMessageLength(status.Get()), 0);
    status.Check();
    for (unsigned k = 0; k < count; ++k) {
        // A varying field is a two-byte length in the machine's own order followed by the bytes:
        // "abc" is stored as 03 00 61 62 63 on a little-endian machine.
        unsigned char* data = fInputBuffer.data() + fInput->getOffset(status.Get(), k);
        const auto length = static_cast<unsigned short>(fInputs[k].size());
        std::memcpy(data, &length, sizeof(length));
        std::memcpy(data + sizeof(length), fInputs[k].data(), length);
        // Zero in the null flag means a value is present. Inputs are plain strings, so a null
        // cannot be passed, and an empty one is sent as empty text.
        const short notNull = 0;
        std::memcpy(fInputBuffer.data() + fInput->getNullOffset(status.Get(), k), &notNull, sizeof(notNull));
        status.Check();
    }
}

void TcIBStatement::Execute() {
    TcFbStatus status = fDatabase.Library().Status();
    if (!fInputs.empty() && fInput == nullptr) {
        BuildInputMessage();
    }
    unsigned char* input = fInput == nullptr ? nullptr : fInputBuffer.data();
    // Only selects go through a cursor; their rows arrive one by one in Fetch.
    if (fType == isc_info_sql_stmt_select || fType == isc_info_sql_stmt_select_for_upd) {
        fCursor = fStatement->openCursor(status.Get(), fTransaction.Handle(), fInput, input, fOutput, 0);
        status.Check();
        return;
    }
    // Anything else runs to its end in this call. Output arguments are passed only when there are
    // columns, and the single row, such as that of an executed procedure, lands directly in
    // fBuffer.
    ITransaction* after = fStatement->execute(status.Get(), fTransaction.Handle(), fInput, input,
                                              fColumns.empty() ? nullptr : fOutput,
                                              fColumns.empty() ? nullptr : fBuffer.data());
    status.Check();
    // COMMIT or ROLLBACK sent as SQL ends the transaction on the server. A null result says none
    // is left, so the wrapper must drop its handle or later calls would use an ended transaction.
    if ((fType == isc_info_sql_stmt_commit || fType == isc_info_sql_stmt_rollback) && after == nullptr) {
        fTransaction.Forget();
    }
    fProcedureRowPending = !fColumns.empty();
}

bool TcIBStatement::Fetch() {
    if (fCursor != nullptr) {
        TcFbStatus status = fDatabase.Library().Status();
        // Any result but RESULT_OK, such as the end of the data, makes Fetch return false.
        const int result = fCursor->fetchNext(status.Get(), fBuffer.data());
        status.Check();
        return result == IStatus::RESULT_OK;
    }
    // The row is already in fBuffer from Execute; clearing the flag hands it out once, and the
    // next call returns false.
    if (fProcedureRowPending) {
        fProcedureRowPending = false;
        return true;
    }
    return false;
}

std::string TcIBStatement::ReadTextBlob(const TcFbColumn& aColumn, const unsigned char* aId, bool aComplete) {
    // Outside the last column a text blob shows its first 256 characters;
    // four bytes a character at most are read for them.
    constexpr size_t kShownCharacters = 256;
    TcFbStatus status = fDatabase.Library().Status();
    ISC_QUAD id;
    // Copying the bytes instead of casting the pointer means the id need not be aligned within the
    // row buffer.
    std::memcpy(&id, aId, sizeof(id));
    // The read limit counts bytes and the later cut counts characters: 4 * 256 = 1024 bytes hold
    // 256 characters even at four bytes each. Shorter characters bring in more than 256, which
    // Utf8Prefix then cuts.
    std::string text =
        FbTextToUtf8(aColumn.CharSet, FbReadBlob(status, *fDatabase.Attachment(), *fTransaction.Handle(), id,
                                                 aComplete ? std::string::npos : 4 * kShownCharacters));
    return aComplete ? text : Utf8Prefix(text, kShownCharacters);
}

// Decodes one field of the current row by the layout Prepare recorded; aColumn must be below
// Columns().size(). aLastColumn matters only to text blobs, which are then read whole.
TcIBValue TcIBStatement::Value(size_t aColumn, bool aLastColumn) {
    const TcFbColumn& c = fColumns[aColumn];
    TcIBValue value;
    const unsigned char* data = fBuffer.data() + c.Offset;
    // A non-zero flag means null, and the field's bytes then carry no value. The default result,
    // Null set and Text empty, is returned.
    if (c.Type == SQL_NULL || *reinterpret_cast<const short*>(fBuffer.data() + c.NullOffset) != 0) {
        return value;
    }
    value.Null = false;
    IUtil* util = fDatabase.Library().Util();
    switch (c.Type) {
    case SQL_TEXT:
        // A CHAR field arrives at its full length, padded with blanks, so the text is trimmed
        // after conversion.
        value.Text = TrimRight(
            FbTextToUtf8(c.CharSet, std::string_view(reinterpret_cast<const char*>(data), c.Length)));
        break;
    case SQL_VARYING: {
        // The first two bytes give the length actually used; the rest of the declared field is not
        // part of the text.
        unsigned short length = 0;
        std::memcpy(&length, data, sizeof(length));
        value.Text = TrimRight(
            FbTextToUtf8(c.CharSet, std::string_view(reinterpret_cast<const char*>(data + 2), length)));
        break;
    }
    case SQL_SHORT:
    case SQL_LONG:
    case SQL_INT64:
    case SQL_QUAD: {
        int64_t n = 0;
        if (c.Type == SQL_SHORT) {
            int16_t v;
            std::memcpy(&v, data, sizeof(v));
            n = v;
        } else if (c.Type == SQL_LONG) {
            int32_t v;
            std::memcpy(&v, data, sizeof(v));
            n = v;
        } else {
            std::memcpy(&n, data, sizeof(n));
        }
        // Scaled integers show in two ways. 16- and 32-bit ones with up to four decimals lose
        // trailing zeros, so 1250 at scale -2 reads "12.5"; 64-bit ones, or those with more
        // decimals, keep them all and read "12.50".
        if (c.Scale == 0) {
            value.Text = std::to_string(n);
        } else if (c.Type != SQL_INT64 && c.Type != SQL_QUAD && c.Scale >= -4) {
            value.Text = TrimmedScaled(n, c.Scale);
        } else {
            value.Text = ScaledText(n, c.Scale);
        }
        break;
    }
    case SQL_FLOAT: {
        float v;
        std::memcpy(&v, data, sizeof(v));
        value.Text = GeneralFloat(v, 7);
        break;
    }
    case SQL_DOUBLE:
    case SQL_D_FLOAT: {
        double v;
        std::memcpy(&v, data, sizeof(v));
        // Any decimal of fifteen digits survives the trip through a double, so shorter entries
        // read back as typed; GeneralFloat adds digits only where they are needed.
        value.Text = GeneralFloat(v, 15);
        break;
    }
    case SQL_TIMESTAMP: {
        ISC_TIMESTAMP v;
        std::memcpy(&v, data, sizeof(v));
        // The stamp holds date and time as separate fields; they are decoded apart and added.
        value.Text = DateTimeToStr(DateOf(util, v.timestamp_date) + TimeOf(util, v.timestamp_time));
        break;
    }
    case SQL_TYPE_DATE: {
        ISC_DATE v;
        std::memcpy(&v, data, sizeof(v));
        value.Text = DateToStr(DateOf(util, v));
        break;
    }
    case SQL_TYPE_TIME: {
        ISC_TIME v;
        std::memcpy(&v, data, sizeof(v));
        value.Text = TimeToStr(TimeOf(util, v));
        break;
    }
    case SQL_BLOB:
        // Subtype 1 marks text. Other blobs show a placeholder without being read. The row holds
        // only the blob's id, so reading the text needs the transaction to be still active.
        value.Text = c.SubType == 1 ? ReadTextBlob(c, data, aLastColumn) : "(BLOB)";
        break;
    case SQL_ARRAY:
        value.Text = "<ARRAY>";
        break;
    case SQL_BOOLEAN:
    case 590:
        value.Text = *data != 0 ? "True" : "False";
        break;
    default:
        // A type without a case above gives empty text with Null false, which keeps it distinct
        // from a real null.
        value.Text = "";
        break;
    }
    return value;
}

// Row counts come nested: the records item contains an item list of its own, so the outer walk
// passes its data to a second one. Without a matching item the result stays 0. Call it on a
// prepared statement.
int64_t TcIBStatement::Count(unsigned char aItem) {
    const unsigned char items[] = {isc_info_sql_records};
    unsigned char buffer[128];
    TcFbStatus status = fDatabase.Library().Status();
    fStatement->getInfo(status.Get(), sizeof(items), items, sizeof(buffer), buffer);
    status.Check();
    int64_t result = 0;
    ForEachInfoItem(
        buffer, sizeof(buffer), [&](unsigned char aTop, const unsigned char* aData, unsigned aLength) {
            if (aTop != isc_info_sql_records) {
                return;
            }
            ForEachInfoItem(aData, aLength,
                            [&](unsigned char aSub, const unsigned char* aValue, unsigned aValueLength) {
                                // An inner item with length 4 and the bytes 05 00 00 00 makes the
                                // result 5.
                                if (aSub == aItem) {
                                    result = ReadLittleEndian(aValue, aValueLength);
                                }
                            });
        });
    return result;
}

// This and the two wrappers below differ only in the inner item they look for, and each call makes
// its own request to the client.
int64_t TcIBStatement::InsertCount() {
    return Count(isc_info_req_insert_count);
}

int64_t TcIBStatement::UpdateCount() {
    return Count(isc_info_req_update_count);
}

int64_t TcIBStatement::DeleteCount() {
    return Count(isc_info_req_delete_count);
}

} // namespace vor::ib
