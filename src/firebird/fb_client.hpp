// Plain sessions on a Firebird client library chosen by name: the library,
// connections, transactions, statements with text values, and text blobs, as
// the SQL script engine drives them. The statement type and SQL type codes
// the callers switch on are the client's own (isc_info_sql_stmt_*, SQL_*).
// A failing call raises `EIBInterBaseError` with the message as the client
// formats it; a library that cannot be loaded raises a plain vor::Exception.
#pragma once

#include <firebird/Interface.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "firebird/fb_database.hpp"

namespace vor::ib {

//! A loaded client library and its master interface.
class TcIBLibrary {
public:
    enum class Kind { Firebird, InterBase };
    //! Loads the library of that kind; raises when it cannot be loaded.
    explicit TcIBLibrary(Kind aKind);
    ~TcIBLibrary();
    TcIBLibrary(const TcIBLibrary&) = delete;
    TcIBLibrary& operator=(const TcIBLibrary&) = delete;

    Kind LibraryKind() const { return fKind; }
    //! The file name of the loaded library.
    const std::string& FileName() const { return fFileName; }
    Firebird::IMaster* Master() const { return fMaster; }
    Firebird::IUtil* Util() const;
    //! A status on this library; its errors read as the client formats them.
    TcFbStatus Status() const;
    Firebird::IProvider* Provider();

private:
    Kind fKind;
    std::string fFileName;
    void* fHandle = nullptr;
    Firebird::IMaster* fMaster = nullptr;
    Firebird::IProvider* fProvider = nullptr;
};

//! Parameter list of a connection or of creating a database: "name=value" items
//! such as "user_name=SYSDBA", "force_write=0", "page_size=8192".
using TcIBParams = std::vector<std::pair<std::string, std::string>>;

//! Database information counters used by the statistics display.
struct TcIBCounters {
    int64_t Fetches = 0, Marks = 0, Reads = 0, Writes = 0, CurrentMemory = 0;
};

class TcIBDatabase {
public:
    explicit TcIBDatabase(TcIBLibrary& aLibrary) : fLibrary(aLibrary) {}
    ~TcIBDatabase();
    TcIBDatabase(const TcIBDatabase&) = delete;
    TcIBDatabase& operator=(const TcIBDatabase&) = delete;

    void Attach(const std::string& aName, const TcIBParams& aParams);
    void Create(const std::string& aName, const TcIBParams& aParams);
    //! Uses a connection opened by somebody else; it is never detached here.
    void AttachHandle(Firebird::IAttachment* aAttachment);
    void Drop();
    void Detach();
    bool Attached() const { return fAttachment != nullptr; }
    Firebird::IAttachment* Attachment() const { return fAttachment; }
    TcIBLibrary& Library() const { return fLibrary; }
    TcIBCounters ReadCounters();

private:
    TcIBLibrary& fLibrary;
    Firebird::IAttachment* fAttachment = nullptr;
    bool fExternal = false;
};

class TcIBTransaction {
public:
    explicit TcIBTransaction(TcIBDatabase& aDatabase) : fDatabase(aDatabase) {}
    ~TcIBTransaction();
    TcIBTransaction(const TcIBTransaction&) = delete;
    TcIBTransaction& operator=(const TcIBTransaction&) = delete;

    //! Items: "concurrency", "read_committed", "rec_version", "no_rec_version",
    //! "write", "read", "wait", "nowait".
    std::vector<std::string>& Params() { return fParams; }
    void Start();
    void AttachHandle(Firebird::ITransaction* aTransaction);
    void Commit();
    void Rollback();
    //! The transaction was ended by a COMMIT or ROLLBACK statement on the server.
    void Forget();
    bool Active() const { return fTransaction != nullptr; }
    Firebird::ITransaction* Handle() const { return fTransaction; }

private:
    TcIBDatabase& fDatabase;
    std::vector<std::string> fParams;
    Firebird::ITransaction* fTransaction = nullptr;
    bool fExternal = false;
};

//! A value as display text, or null.
struct TcIBValue {
    bool Null = true;
    std::string Text;
};

class TcIBStatement {
public:
    TcIBStatement(TcIBDatabase& aDatabase, TcIBTransaction& aTransaction)
        : fDatabase(aDatabase), fTransaction(aTransaction) {}
    ~TcIBStatement();
    TcIBStatement(const TcIBStatement&) = delete;
    TcIBStatement& operator=(const TcIBStatement&) = delete;

    void Prepare(const std::string& aSQL, unsigned aDialect);
    unsigned StatementType() const { return fType; }
    std::string Plan();
    //! The output columns, each named by its alias.
    const std::vector<TcFbColumn>& Columns() const { return fColumns; }
    //! Text values for the statement's "?" parameters, in order; each is sent
    //! as text in its parameter's character set and converted by the server.
    void SetInputs(std::vector<std::string> aValues) { fInputs = std::move(aValues); }
    //! Runs the statement; a select opens its cursor.
    void Execute();
    //! Fetches the next row of a select, or the output row of a procedure;
    //! false when there is none.
    bool Fetch();
    //! The current row's value of a column as display text.
    TcIBValue Value(size_t aColumn, bool aLastColumn);
    int64_t Count(unsigned char aItem);
    int64_t InsertCount();
    int64_t UpdateCount();
    int64_t DeleteCount();

private:
    TcIBDatabase& fDatabase;
    TcIBTransaction& fTransaction;
    Firebird::IStatement* fStatement = nullptr;
    Firebird::IMessageMetadata* fOutput = nullptr;
    Firebird::IResultSet* fCursor = nullptr;
    std::vector<unsigned char> fBuffer;
    std::vector<TcFbColumn> fColumns;
    std::vector<std::string> fInputs;
    Firebird::IMessageMetadata* fInput = nullptr;
    std::vector<unsigned char> fInputBuffer;
    void BuildInputMessage();
    unsigned fType = 0;
    bool fProcedureRowPending = false;
    std::string ReadTextBlob(const TcFbColumn& aColumn, const unsigned char* aId, bool aComplete);
};

} // namespace vor::ib
