// The exception family every module raises.
//
// `Exception` is the root (it holds the message). `EReraiseable` and its
// children leave a copy of themselves in a per-thread store when constructed,
// so that code which runs a script can raise the last own error again after
// the script engine swallowed it. `EAbort` is the silent abort.
#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "core/format.hpp"

namespace vor {

class Exception : public std::exception {
public:
    explicit Exception(std::string aMessage = {}) : fMessage(std::move(aMessage)) {}
    ~Exception() override = default;
    Exception(const Exception&) = default;
    Exception& operator=(const Exception&) = default;

    const char* what() const noexcept override { return fMessage.c_str(); }
    const std::string& Message() const noexcept { return fMessage; }
    void SetMessage(std::string aMessage) { fMessage = std::move(aMessage); }

    virtual const char* ClassName() const noexcept { return "Exception"; }
    //! A new exception of the same class holding only the message.
    virtual std::unique_ptr<Exception> Clone() const { return std::make_unique<Exception>(fMessage); }
    //! Throws a copy of this object with its dynamic class.
    [[noreturn]] virtual void Throw() const { throw *this; }

private:
    std::string fMessage;
};

// Declares a plain exception class (no per-thread copy).
#define VOR_DECLARE_EXCEPTION(Name, Parent)                                                                  \
    class Name : public Parent {                                                                             \
    public:                                                                                                  \
        explicit Name(std::string aMessage = {}) : Parent(std::move(aMessage)) {}                            \
        static Name CreateFmt(std::string_view aFormat, FormatArgs aArgs) {                                  \
            return Name(::vor::Format(aFormat, aArgs));                                                      \
        }                                                                                                    \
        const char* ClassName() const noexcept override { return #Name; }                                    \
        std::unique_ptr<::vor::Exception> Clone() const override {                                           \
            return std::make_unique<Name>(Message());                                                        \
        }                                                                                                    \
        [[noreturn]] void Throw() const override { throw *this; }                                            \
    }

//! The silent abort: ends an operation without an error being shown.
VOR_DECLARE_EXCEPTION(EAbort, Exception);
//! Conversion failures (format texts, numbers, dates).
VOR_DECLARE_EXCEPTION(EConvertError, Exception);
//! Short reads and failed writes of streams.
VOR_DECLARE_EXCEPTION(EReadError, Exception);
VOR_DECLARE_EXCEPTION(EWriteError, Exception);
//! Files that cannot be opened or created.
VOR_DECLARE_EXCEPTION(EFOpenError, Exception);
//! A variant value that cannot be converted to the asked kind.
VOR_DECLARE_EXCEPTION(EVariantError, Exception);

class EReraiseable : public Exception {
public:
    explicit EReraiseable(std::string aMessage = {}) : Exception(std::move(aMessage)) { StoreCopy(); }
    static EReraiseable CreateFmt(std::string_view aFormat, FormatArgs aArgs) {
        return EReraiseable(Format(aFormat, aArgs));
    }
    const char* ClassName() const noexcept override { return "EReraiseable"; }
    std::unique_ptr<Exception> Clone() const override {
        return std::unique_ptr<Exception>(new EReraiseable(Message(), NoStore{}));
    }
    [[noreturn]] void Throw() const override { throw *this; }

protected:
    struct NoStore {};
    EReraiseable(std::string aMessage, NoStore) : Exception(std::move(aMessage)) {}
    //! Leaves a copy of this exception (its class and message) in the calling
    //! thread's record; called by the constructor of the most derived class.
    void StoreCopy();
};

// Declares a child of the re-raiseable family: its public constructor stores
// the per-thread copy; the protected one is used by its own children.
#define VOR_DECLARE_RERAISEABLE(Name, Parent)                                                                \
    class Name : public Parent {                                                                             \
    public:                                                                                                  \
        explicit Name(std::string aMessage = {}) : Parent(std::move(aMessage), NoStore{}) { StoreCopy(); }   \
        static Name CreateFmt(std::string_view aFormat, FormatArgs aArgs) {                                  \
            return Name(::vor::Format(aFormat, aArgs));                                                      \
        }                                                                                                    \
        const char* ClassName() const noexcept override { return #Name; }                                    \
        std::unique_ptr<::vor::Exception> Clone() const override {                                           \
            return std::unique_ptr<::vor::Exception>(new Name(Message(), NoStore{}));                        \
        }                                                                                                    \
        [[noreturn]] void Throw() const override { throw *this; }                                            \
                                                                                                             \
    protected:                                                                                               \
        Name(std::string aMessage, NoStore aTag) : Parent(std::move(aMessage), aTag) {}                      \
    }

VOR_DECLARE_RERAISEABLE(EScriptAbort, EReraiseable);
VOR_DECLARE_RERAISEABLE(EUser, EReraiseable);
VOR_DECLARE_RERAISEABLE(EDeveloper, EReraiseable);
VOR_DECLARE_RERAISEABLE(EInternal, EReraiseable);
VOR_DECLARE_RERAISEABLE(EcList, EInternal);
VOR_DECLARE_RERAISEABLE(EcList_CapacityError, EcList);
VOR_DECLARE_RERAISEABLE(EcList_IndexOutOfBounds, EcList);
VOR_DECLARE_RERAISEABLE(EcList_ObjectNotInList, EcList);
VOR_DECLARE_RERAISEABLE(EcList_CannotChangeDuplicatesState, EcList);
VOR_DECLARE_RERAISEABLE(EcList_AttemptToInsertDuplicateObject, EcList);

//! Removes trailing CR LF pairs and ends a non-empty text with a full stop.
std::string NormalizeErrorText(std::string_view aText);

[[noreturn]] void RaiseUserError(std::string_view aText);
[[noreturn]] void RaiseUserErrorFmt(std::string_view aText, FormatArgs aArgs);
[[noreturn]] void RaiseDeveloperError(std::string_view aText);
[[noreturn]] void RaiseDeveloperErrorFmt(std::string_view aText, FormatArgs aArgs);
[[noreturn]] void RaiseInternalError(std::string_view aLocation, std::string_view aText);
[[noreturn]] void RaiseInternalErrorFmt(std::string_view aLocation, std::string_view aText, FormatArgs aArgs);
[[noreturn]] void RaiseListCapacityError();
[[noreturn]] void RaiseListIndexOutOfBounds();
[[noreturn]] void RaiseObjectNotInList();
[[noreturn]] void RaiseCannotChangeDuplicatesState();
[[noreturn]] void RaiseDuplicateObject();

// The per-thread store of the last re-raiseable exception.

//! True when the calling thread has a record (with or without a copy).
bool HasLastException();
//! Removes and frees the calling thread's record.
void ClearLastException();
//! Raises the calling thread's stored copy again (an `EScriptAbort` becomes
//! `EAbort`); does nothing without a record or without a copy.
void ReraiseLastException();
//! Number of records in the store (all threads).
int ExceptionObjectCount();
//! Replaces the clock the store uses to sweep idle records (tests); an empty
//! function restores the real clock.
void SetExceptionStoreClock(std::function<double()> aNow);

} // namespace vor
