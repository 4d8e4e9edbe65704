#include "webserver/page_document_handler.hpp"

#include <filesystem>

#include "core/streams.hpp"
#include "web/web_connection.hpp"
#include "web/web_scripter.hpp"
#include "web/web_util.hpp"
#include "webserver/web_connection.hpp"

namespace vor {

namespace {

bool SameFile(const struct stat& a, const struct stat& b) noexcept {
    return a.st_ino == b.st_ino && a.st_dev == b.st_dev && a.st_size == b.st_size &&
           a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec &&
           a.st_ctim.tv_sec == b.st_ctim.tv_sec && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

// The local date-time of a file's modification time.
TDateTime FileDateTime(const struct stat& aInfo) {
    std::tm tm{};
    const std::time_t t = aInfo.st_mtim.tv_sec;
    localtime_r(&t, &tm);
    return UnixToDateTime(static_cast<int64_t>(t) + tm.tm_gmtoff);
}

} // namespace

bool TcPageDocumentHandler::ReadPageFile(const std::string& aFileName, std::string& aText,
                                         struct stat& aInfo) {
    if (aFileName.empty() || ::stat(aFileName.c_str(), &aInfo) != 0 || !S_ISREG(aInfo.st_mode)) return false;
    {
        std::lock_guard guard(fFilesLock);
        const auto found = fFiles.find(aFileName);
        if (found != fFiles.end() && SameFile(found->second.Info, aInfo)) {
            aText = *found->second.Text;
            return true;
        }
    }
    aText = LoadFileToString(aFileName);
    struct stat after {};
    // kept only when the file did not change while it was read
    if (::stat(aFileName.c_str(), &after) == 0 && SameFile(after, aInfo)) {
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
    const bool hasHTML = ReadPageFile(aHTMLFileName, html, htmlInfo);
    const bool hasScript = ReadPageFile(aScriptFileName, script, scriptInfo);
    // a template without page script is as new as its file
    if (hasHTML && !hasScript) aConnection.fLastModified = FileDateTime(htmlInfo);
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
    if (!aConnection.HasWebManager())
        RaiseInternalError("TcPageDocumentHandler.Produce", "The connection has no web manager.");
    auto scripter = CreateWebScripter(aIdentifier, aConnection, fWebManager.Pools());
    scripter->Init(aScriptFile);
    scripter->HTML().SetText(aHTML);
    if (!aScript.empty()) scripter->Script().SetText(aScript);
    scripter->Execute();
}

} // namespace vor
