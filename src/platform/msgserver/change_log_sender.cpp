#include "platform/msgserver/change_log_sender.hpp"

#include "core/debug_log.hpp"
#include "core/streams.hpp"
#include "platform/msgserver/ce_client.hpp"

namespace vor {

bool TcCEChangeLogSender::SendLogItem(const TcLogItem& aItem) {
    // only a connection that is there takes the item: one under way may
    // fail, and the item would wait in its queue for a connect that may never come
    if (!fClient.CanConnect() || !fClient.ClientSocket().Connected()) return false;
    TMemoryStream data;
    aItem.SaveToStream(data);
    data.SetPosition(0);
    // a full queue refuses the item (and logs the drop): it then goes to the database
    return fClient.SendStream(cecmd::ChangeLogItem, data);
}

} // namespace vor
