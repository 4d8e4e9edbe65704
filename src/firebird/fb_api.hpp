// Internal to the Firebird binding: the client library's entry points, the
// status object every call reports through, and the value coding between
// message buffers and variants.
#pragma once

#include <firebird/Interface.h>

#include <cerrno>
#include <string>

#include "core/variant.hpp"
#include "firebird/fb_database.hpp"

namespace vor {

Firebird::IMaster& FbMaster();
Firebird::IUtil& FbUtil();
Firebird::IProvider& FbProvider();
//! The client turns a file name into the system's character set (the
//! locale's LC_CTYPE) before it opens the file. A program that never chose
//! a locale has ASCII there, and the client refuses every name with another
//! letter ("Cannot transliterate character"). File names here are UTF-8, as
//! the file system's are: before the client's first call, a character type
//! other than UTF-8 becomes C.UTF-8 (LC_CTYPE only).
void FbUseUtf8FileNames();

//! How a status words its error: the server's lines as they are, or in the
//! client's own format, where each further line starts with "-".
enum class TcFbStatusText { Lines, ClientFormat };

//! One status object and its wrapper; a database and everything on it use
//! its status (one thread at a time).
class TcFbStatus {
public:
    TcFbStatus();
    //! A status of the client library whose master interface aMaster is.
    explicit TcFbStatus(Firebird::IMaster& aMaster, TcFbStatusText aText = TcFbStatusText::Lines);
    ~TcFbStatus();
    TcFbStatus(const TcFbStatus&) = delete;
    TcFbStatus& operator=(const TcFbStatus&) = delete;

    Firebird::CheckStatusWrapper* operator->() noexcept { return &fWrapper; }
    //! The status for a call into the client; every call passes it, so this
    //! also clears the thread's errno right before the call. The embedded
    //! engine retries an fstat of its shared files (lock and monitoring
    //! tables) for as long as errno says EINTR, without looking at the
    //! fstat's result: an EINTR left from an earlier call of the thread that
    //! was interrupted and retried (sigwait after the process was stopped and
    //! continued, a debugger's attach) made an attach or detach spin for ever.
    Firebird::CheckStatusWrapper* Get() noexcept {
        errno = 0;
        return &fWrapper;
    }
    bool Failed() const noexcept { return (fWrapper.getState() & Firebird::IStatus::STATE_ERRORS) != 0; }
    //! Raises the reported error as `EIBInterBaseError` when the last call failed.
    void Check() {
        if (Failed()) Raise();
    }
    [[noreturn]] void Raise();

private:
    Firebird::IMaster& fMaster;
    TcFbStatusText fText;
    Firebird::IStatus* fStatus;
    Firebird::CheckStatusWrapper fWrapper;
};

//! The server's lines of a status vector joined by CR LF.
std::string FbStatusText(const intptr_t* aVector);

//! Reads a whole blob, or its first aMaxBytes bytes.
std::string FbReadBlob(TcFbStatus& aStatus, Firebird::IAttachment& aAttachment,
                       Firebird::ITransaction& aTransaction, const ISC_QUAD& aBlobId,
                       size_t aMaxBytes = std::string::npos);
//! Writes a new blob and answers its id.
ISC_QUAD FbWriteBlob(TcFbStatus& aStatus, Firebird::IAttachment& aAttachment,
                     Firebird::ITransaction& aTransaction, std::string_view aBytes);

//! Where values are read and written: a column of a message buffer, with
//! the attachment and transaction that blobs need.
struct TcFbValueContext {
    TcFbStatus& Status;
    Firebird::IAttachment& Attachment;
    Firebird::ITransaction& Transaction;
};

bool FbIsNull(const TcFbColumn& aColumn, const unsigned char* aMessage) noexcept;
Variant FbDecodeValue(const TcFbColumn& aColumn, const unsigned char* aMessage, TcFbValueContext* aContext);
//! The exact text of a value (scaled numbers keep all their digits).
std::string FbDecodeText(const TcFbColumn& aColumn, const unsigned char* aMessage,
                         TcFbValueContext* aContext);
//! Writes aValue into the column; raises `EIBClientError` when it does not fit.
void FbEncodeValue(const TcFbColumn& aColumn, unsigned char* aMessage, const Variant& aValue,
                   TcFbValueContext* aContext);

//! Number of bytes one character takes at most in a character set.
unsigned FbBytesPerCharacter(unsigned aCharSet) noexcept;

} // namespace vor
