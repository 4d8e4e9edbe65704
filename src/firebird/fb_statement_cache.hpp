// Prepared statements of one connection, kept by their SQL text so that a
// statement run again (a pooled connection serving the same pages over and
// over) is not prepared again. A statement is taken out while a query uses
// it and put back when the query lets it go; the connection frees them all
// before its attachment ends. Used by one thread at a time, as its
// connection is.
#pragma once

#include <cstddef>
#include <list>
#include <optional>
#include <string>
#include <vector>

#include "firebird/fb_database.hpp"

namespace vor {

//! A prepared statement with what the server told of it.
struct TcFbPrepared {
    std::string SQL;
    Firebird::IStatement* Statement = nullptr;
    Firebird::IMessageMetadata* InMeta = nullptr;
    Firebird::IMessageMetadata* OutMeta = nullptr;
    unsigned StatementType = 0;
    std::vector<TcFbColumn> InColumns; //!< with the parameter names
    std::vector<TcFbColumn> OutColumns;
    size_t InLength = 0;
    size_t OutLength = 0;
};

class TcFbStatementCache {
public:
    explicit TcFbStatementCache(size_t aCapacity) : fCapacity(aCapacity) {}
    ~TcFbStatementCache() { Clear(); }
    TcFbStatementCache(const TcFbStatementCache&) = delete;
    TcFbStatementCache& operator=(const TcFbStatementCache&) = delete;

    //! The statement kinds worth keeping: queries and data changes, not
    //! definitions or transaction control.
    static bool Keeps(unsigned aStatementType) noexcept;

    //! Takes a statement of that text out of the cache; nullopt when none is there.
    std::optional<TcFbPrepared> Take(const std::string& aSQL);
    //! Puts a statement (back); the one unused longest is freed when the cache is full.
    void Put(TcFbPrepared&& aPrepared);
    //! Frees every statement kept.
    void Clear() noexcept;
    size_t Count() const noexcept { return fEntries.size(); }
    size_t Capacity() const noexcept { return fCapacity; }

    //! Frees the handles of a statement.
    static void Free(TcFbPrepared& aPrepared) noexcept;

private:
    size_t fCapacity;
    std::list<TcFbPrepared> fEntries; //!< most recently put first
};

} // namespace vor
