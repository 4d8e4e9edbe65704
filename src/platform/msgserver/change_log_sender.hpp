// The session's change log through the message server: each item goes out
// as a change-log package (the item's stream form) while the client has a
// server and an established connection that takes it at once. Without a
// server, while a connect is still under way (it may fail), without a
// connection, or while the socket does not take what it is given (its queue
// backs up behind a slow server and may go with the connection), the item is
// not taken and the transaction wrapper writes it to `Orv$Log` instead.
#pragma once

#include "platform/session/session_hooks.hpp"

namespace vor {

class TcCEClient;

class TcCEChangeLogSender : public IChangeLogSender {
public:
    explicit TcCEChangeLogSender(TcCEClient& aClient) : fClient(aClient) {}
    bool SendLogItem(const TcLogItem& aItem) override;

private:
    TcCEClient& fClient;
};

} // namespace vor
