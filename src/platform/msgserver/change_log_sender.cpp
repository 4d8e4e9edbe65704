#include "platform/msgserver/change_log_sender.hpp"

#include "core/debug_log.hpp"
#include "core/streams.hpp"
#include "platform/msgserver/ce_client.hpp"

namespace vor {

bool TcCEChangeLogSender::SendLogItem(const TcLogItem& aItem) {
    if (!fClient.CanConnect() || !fClient.Active()) return false;
    TMemoryStream data;
    aItem.SaveToStream(data);
    data.SetPosition(0);
    // a full queue refuses the item (and logs the drop): it then goes to the database
    return fClient.SendStream(cecmd::ChangeLogItem, data);
}

} // namespace vor
