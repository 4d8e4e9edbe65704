// The page engine behind the HTTP host: a request for a template or a page
// script becomes a connection of the page engine (request fields,
// parameters of the query and of a posted form, cookies), page production
// runs on it through the web manager's sites and sessions, and the response
// (status, content, redirect, headers, cookies) goes back to the host.
#pragma once

#include <string>

#include "web/web_manager.hpp"
#include "webserver/web_server.hpp"

namespace vor {

//! Decodes a query or form text (a=1&b=x+y) into name/value pairs ("+" is a blank).
void DecodeFormFields(std::string_view aText, TcVariables& aFields);

class TcPageDocumentHandler : public IcWebDocumentHandler {
public:
    explicit TcPageDocumentHandler(TcWebManager& aWebManager) : fWebManager(aWebManager) {}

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
