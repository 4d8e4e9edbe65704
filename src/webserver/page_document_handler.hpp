// The page engine behind the HTTP host: the host's connections are the page
// engine's (their request fields, parameters and cookies filled by the
// host), page production runs on them through the web manager's sites and
// sessions, and the host writes the response model the page left.
#pragma once

#include <string>

#include "web/web_manager.hpp"
#include "webserver/web_server.hpp"

namespace vor {

class TcPageDocumentHandler : public IcWebDocumentHandler {
public:
    explicit TcPageDocumentHandler(TcWebManager& aWebManager) : fWebManager(aWebManager) {}

    TcWebManager* WebManager() const override { return &fWebManager; }
    void ProcessScriptFile(TcIndyWebConnection& aConnection, const std::string& aHTMLFileName,
                           const std::string& aScriptFileName) override;
    void ProcessScript(TcIndyWebConnection& aConnection, const std::string& aHTML,
                       const std::string& aScript) override;

private:
    void Produce(TcIndyWebConnection& aConnection, const std::string& aIdentifier,
                 const std::string& aScriptFile, const std::string& aHTML, const std::string& aScript);

    TcWebManager& fWebManager;
};

} // namespace vor
