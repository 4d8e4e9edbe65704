// Pictures and texts of the application's configuration items (`Orv$Config`
// through the session's configuration data) as Qt pixmaps and text.
#pragma once

#include <QPixmap>
#include <string>

namespace vor {

class TcBaseSession;

//! The item as a picture; false, leaving aPixmap alone, when the session has
//! no such item or it is no picture Qt reads.
bool LoadPixmapFromConfig(TcBaseSession& aSession, const std::string& aName, QPixmap& aPixmap);
//! The item's bytes as text; false when the session has no such item.
bool LoadTextFromConfig(TcBaseSession& aSession, const std::string& aName, std::string& aText);

} // namespace vor
