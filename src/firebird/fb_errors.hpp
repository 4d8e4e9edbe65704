// Errors of the Firebird binding: a server error keeps the SQL code and the
// first error code of the status vector; its message is the server's lines
// joined by CR LF ("lock conflict on no wait transaction\r\n...").
#pragma once

#include <cstdint>
#include <vector>

#include "db/db_errors.hpp"

namespace vor {

class EIBError : public EDatabaseError {
public:
    EIBError(std::string aMessage, int32_t aSQLCode, int64_t aIBErrorCode)
        : EDatabaseError(std::move(aMessage)), fSQLCode(aSQLCode), fIBErrorCode(aIBErrorCode) {}
    int32_t SQLCode() const noexcept { return fSQLCode; }
    //! The first error code of the status vector (the client error code for
    //! `EIBClientError`).
    int64_t IBErrorCode() const noexcept { return fIBErrorCode; }
    const char* ClassName() const noexcept override { return "EIBError"; }
    std::unique_ptr<Exception> Clone() const override { return std::make_unique<EIBError>(*this); }
    [[noreturn]] void Throw() const override { throw *this; }

private:
    int32_t fSQLCode;
    int64_t fIBErrorCode;
};

//! An error reported by the server or the engine; `Codes` holds every error
//! code of the status vector in order.
class EIBInterBaseError : public EIBError {
public:
    EIBInterBaseError(std::string aMessage, int32_t aSQLCode, std::vector<int64_t> aCodes)
        : EIBError(std::move(aMessage), aSQLCode, aCodes.empty() ? 0 : aCodes.front()),
          fCodes(std::move(aCodes)) {}
    const std::vector<int64_t>& Codes() const noexcept { return fCodes; }
    bool HasCode(int64_t aCode) const noexcept;
    const char* ClassName() const noexcept override { return "EIBInterBaseError"; }
    std::unique_ptr<Exception> Clone() const override { return std::make_unique<EIBInterBaseError>(*this); }
    [[noreturn]] void Throw() const override { throw *this; }

private:
    std::vector<int64_t> fCodes;
};

//! An error of the binding itself (no server involved).
class EIBClientError : public EIBError {
public:
    EIBClientError(std::string aMessage, int64_t aClientCode)
        : EIBError(std::move(aMessage), 0, aClientCode) {}
    const char* ClassName() const noexcept override { return "EIBClientError"; }
    std::unique_ptr<Exception> Clone() const override { return std::make_unique<EIBClientError>(*this); }
    [[noreturn]] void Throw() const override { throw *this; }
};

//! Client error codes of the binding.
enum TIBClientErrorCode : int64_t {
    ibxeNotConnected = 1,
    ibxeConversion = 2,
    ibxeStringTooLong = 3,
    //! An update, insert or delete affected a number of rows other than one.
    ibxeUpdateFailed = 70,
};

} // namespace vor
