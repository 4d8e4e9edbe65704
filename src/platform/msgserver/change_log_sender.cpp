#include "platform/msgserver/change_log_sender.hpp"

#include "core/debug_log.hpp"
#include "core/streams.hpp"
#include "platform/msgserver/ce_client.hpp"

namespace vor {

bool TcCEChangeLogSender::SendLogItem(const TcLogItem& aItem) {
    // only a connection that is there, and takes what it is given, takes the
    // item: a connect under way may fail, and a queue backed up behind a slow
    // server may go with its connection; the item would wait there for a
    // connect that may never come
    TmcClientSocket& socket = fClient.ClientSocket();
    if (!fClient.CanConnect() || !socket.Connected() || socket.QueuedCount() > 0) return false;
    TMemoryStream data;
    aItem.SaveToStream(data);
    data.SetPosition(0);
    if (!fClient.SendStream(cecmd::ChangeLogItem, data)) return false;
    if (socket.QueuedCount() == 0) return true;
    // the socket did not take it: out of the queue, into the database
    socket.RemoveQueued(cecmd::ChangeLogItem);
    return false;
}

} // namespace vor
