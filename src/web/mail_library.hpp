// The binding of the mail library page scripts send mail through. The
// library is a shared object of its own (libvorlane_postwick.so, or
// libpostwick.so), looked for on the first mail by absolute path: in the
// configured folder, then in the program's own folder; never by bare name
// through the loader's search path. The binding is made once under a lock and
// kept; a failed binding is forgotten, so a later mail tries again.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/strings.hpp"

namespace vor {

//! The folder to look in before the program's own ("" for none).
void SetMailLibraryFolder(std::string aFolder);
//! Binds the library; raises "Unable to load Postwick.dll" when none is
//! found and "Unable to load %s from Postwick" for a missing export.
void LoadMailLibrary();
//! The interface version of the bound library (0 before binding).
int MailLibraryVersion();
//! What the library (interface version 2) answers for a sender or recipient
//! that is no address: nothing was sent.
inline constexpr int32_t kMailInvalidAddress = -2;

//! Sends one message; more than 50 attachments raise "Too many attachments",
//! and a mail the library did not send (version 2) raises an error.
void MailSendOneMessage(std::string_view aFrom, std::string_view aOrganization, std::string_view aTo,
                        std::string_view aCC, std::string_view aBCC, std::string_view aSubject,
                        std::string_view aMessage, const TStringList* aAttachments);

} // namespace vor
