/*
 * Reads a named configuration item into a string and, for pictures, has Qt decode those same
 * bytes.
 */
#include "desktop/config_pictures.hpp"

#include "core/streams.hpp"
#include "platform/session/base_session.hpp"

namespace vor {

bool LoadTextFromConfig(TcBaseSession& aSession, const std::string& aName, std::string& aText) {
    std::string type;
    std::unique_ptr<TStream> data = aSession.GetConfigData(aName, type);
    if (!data) return false;
    aText.assign(static_cast<size_t>(data->Size()), '\0');
    data->SetPosition(0);
    data->ReadBuffer(aText.data(), aText.size());
    return true;
}

bool LoadPixmapFromConfig(TcBaseSession& aSession, const std::string& aName, QPixmap& aPixmap) {
    std::string bytes;
    if (!LoadTextFromConfig(aSession, aName, bytes)) return false;
    // Decoding into a local pixmap keeps the caller's picture when Qt cannot read the bytes, since
    // a failed loadFromData leaves its target null.
    QPixmap pixmap;
    if (!pixmap.loadFromData(reinterpret_cast<const uchar*>(bytes.data()), static_cast<uint>(bytes.size())))
        return false;
    aPixmap = pixmap;
    return true;
}

} // namespace vor
