#include "webserver/page_document_handler.hpp"

#include <filesystem>

#include "core/streams.hpp"
#include "web/web_connection.hpp"
#include "web/web_scripter.hpp"
#include "web/web_util.hpp"
#include "webserver/web_connection.hpp"

namespace vor {

void TcPageDocumentHandler::ProcessScriptFile(TcIndyWebConnection& aConnection,
                                              const std::string& aHTMLFileName,
                                              const std::string& aScriptFileName) {
    std::error_code error;
    std::string html, script;
    if (!aHTMLFileName.empty() && std::filesystem::is_regular_file(aHTMLFileName, error))
        html = LoadFileToString(aHTMLFileName);
    if (!aScriptFileName.empty() && std::filesystem::is_regular_file(aScriptFileName, error))
        script = LoadFileToString(aScriptFileName);
    std::string identifier =
        std::filesystem::path(aScriptFileName.empty() ? aHTMLFileName : aScriptFileName).stem();
    Produce(aConnection, identifier, aScriptFileName, html, script);
}

void TcPageDocumentHandler::ProcessScript(TcIndyWebConnection& aConnection, const std::string& aHTML,
                                          const std::string& aScript) {
    Produce(aConnection, std::filesystem::path(aConnection.fDocument).stem(), {}, aHTML, aScript);
}

void TcPageDocumentHandler::Produce(TcIndyWebConnection& aConnection, const std::string& aIdentifier,
                                    const std::string& aScriptFile, const std::string& aHTML,
                                    const std::string& aScript) {
    if (!aConnection.HasWebManager())
        RaiseInternalError("TcPageDocumentHandler.Produce", "The connection has no web manager.");
    auto scripter = CreateWebScripter(aIdentifier, aConnection, fWebManager.Pools());
    scripter->Init(aScriptFile);
    scripter->HTML().SetText(aHTML);
    if (!aScript.empty()) scripter->Script().SetText(aScript);
    scripter->Execute();
}

} // namespace vor
