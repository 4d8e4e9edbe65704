// The page engine behind the HTTP host: the host's connections are the page
// engine's (their request fields, parameters and cookies filled by the
// host), page production runs on them through the web manager's sites and
// sessions, and the host writes the response model the page left.
#pragma once

#include <sys/stat.h>

#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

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
    //! The text of a template or page script file; false when it is no regular
    //! file. A file read before is taken from memory while it is unchanged
    //! (same inode, size, modification and change times).
    bool ReadPageFile(const std::string& aFileName, std::string& aText, struct stat& aInfo);
    void Produce(TcIndyWebConnection& aConnection, const std::string& aIdentifier,
                 const std::string& aScriptFile, const std::string& aHTML, const std::string& aScript);

    TcWebManager& fWebManager;
    struct TcPageFile {
        struct stat Info {};
        std::shared_ptr<const std::string> Text;
    };
    std::mutex fFilesLock;
    std::unordered_map<std::string, TcPageFile> fFiles;
};

} // namespace vor
