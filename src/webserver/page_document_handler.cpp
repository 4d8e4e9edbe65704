/*
 * Turns a template and an optional page script, from files or given as text, into a response on
 * the connection. Both entry points end in Produce, which runs a scripter over the texts. File
 * texts are kept in a map shared by all requests under fFilesLock and checked against a fresh stat
 * at each use.
 */
#include "webserver/page_document_handler.hpp"

#include <unistd.h>

#include <filesystem>

#include "core/streams.hpp"
#include "web/web_connection.hpp"
#include "web/web_scripter.hpp"
#include "web/web_util.hpp"
#include "webserver/http_util.hpp"
#include "webserver/web_connection.hpp"

namespace vor {

bool TcPageDocumentHandler::ReadPageFile(const std::string& aFileName, std::string& aText,
                                         struct stat& aInfo) {
    // This stat is taken before the read, so it can be compared with one taken after it.
    if (aFileName.empty() || ::stat(aFileName.c_str(), &aInfo) != 0 || !S_ISREG(aInfo.st_mode)) return false;
    {
        std::lock_guard guard(fFilesLock);
        const auto found = fFiles.find(aFileName);
        if (found != fFiles.end() && SameFileVersion(found->second.Info, aInfo)) {
            aText = *found->second.Text;
            return true;
        }
    }
    // Read without the lock, so one slow file does not hold up the others; two threads may read
    // the same file, and the later one replaces the entry.
    aText = LoadFileToString(aFileName);
    struct stat after {};
    // kept only when the file did not change while it was read
    if (::stat(aFileName.c_str(), &after) == 0 && SameFileVersion(after, aInfo)) {
        std::lock_guard guard(fFilesLock);
        fFiles[aFileName] = {aInfo, std::make_shared<const std::string>(aText)};
    }
    return true;
}

void TcPageDocumentHandler::ProcessScriptFile(TcIndyWebConnection& aConnection,
                                              const std::string& aHTMLFileName,
                                              const std::string& aScriptFileName) {
    std::string html, script;
    struct stat htmlInfo {
    }, scriptInfo{};
    // A file that cannot be read leaves its text empty, and the page is still produced.
    const bool hasHTML = ReadPageFile(aHTMLFileName, html, htmlInfo);
    const bool hasScript = ReadPageFile(aScriptFileName, script, scriptInfo);
    // a template without page script is as new as its file
    if (hasHTML && !hasScript) aConnection.fLastModified = LocalDateTimeOfUnix(htmlInfo.st_mtim.tv_sec);
    // The script's name goes before the template's: "/site/news.txt" gives "news".
    std::string identifier =
        std::filesystem::path(aScriptFileName.empty() ? aHTMLFileName : aScriptFileName).stem();
    Produce(aConnection, identifier, aScriptFileName, html, script);
}

void TcPageDocumentHandler::ProcessScript(TcIndyWebConnection& aConnection, const std::string& aHTML,
                                          const std::string& aScript) {
    aConnection.fLastModified = Now();
    Produce(aConnection, std::filesystem::path(aConnection.fDocument).stem(), {}, aHTML, aScript);
}

void TcPageDocumentHandler::Produce(TcIndyWebConnection& aConnection, const std::string& aIdentifier,
                                    const std::string& aScriptFile, const std::string& aHTML,
                                    const std::string& aScript) {
    // Checked before a scripter is made for the connection.
    if (!aConnection.HasWebManager())
        RaiseInternalError("TcPageDocumentHandler.Produce", "The connection has no web manager.");
    auto scripter = CreateWebScripter(aIdentifier, aConnection, fWebManager.Pools());
    scripter->Init(aScriptFile);
    scripter->SetHTMLText(aHTML);
    if (!aScript.empty()) scripter->SetScriptText(aScript);
    scripter->Execute();
    // SendFile only leaves an open handle on the connection while the page runs. Once the final
    // status is known, this makes the file the response, or closes it when the status differs from
    // the file's answer.
    aConnection.HandOverPageFile();
}

} // namespace vor
