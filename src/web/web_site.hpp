// A web site as the page engine sees it: an identifier, the root folder its
// documents and page scripts lie in, the connection pool of its database
// and its settings (name=value).
#pragma once

#include <string>

#include "core/strings.hpp"

namespace vor {

class TcWebSite {
public:
    TcWebSite(std::string aIdentifier, std::string aRootFolder, std::string aDefaultPool = {});

    const std::string& Identifier() const noexcept { return fIdentifier; }
    //! Absolute, without a final separator.
    const std::string& RootFolder() const noexcept { return fRootFolder; }
    const std::string& DefaultPool() const noexcept { return fDefaultPool; }
    void SetDefaultPool(std::string aPool) { fDefaultPool = std::move(aPool); }
    //! The site's own settings (ForumLayoutVersion, ...).
    TStringList& Settings() noexcept { return fSettings; }
    const TStringList& Settings() const noexcept { return fSettings; }
    //! The text shown when no session can be given (empty: the standard text).
    const std::string& DenySessionFile() const noexcept { return fDenySessionFile; }
    void SetDenySessionFile(std::string aFile) { fDenySessionFile = std::move(aFile); }

private:
    std::string fIdentifier;
    std::string fRootFolder;
    std::string fDefaultPool;
    TStringList fSettings;
    std::string fDenySessionFile;
};

} // namespace vor
