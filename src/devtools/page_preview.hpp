// The page engine of the in-client page preview: a page of the web-script
// tree runs through a private web manager (one site rooted at the tree's
// root folder, no database pools, no HTTP) as a browser on 127.0.0.1
// would request it. The preview keeps its cookies across pages and a back
// history, follows links and form posts to other pages of the tree and
// answers the viewer's picture requests. The window (TfPreviewHTML) shows
// what it produces.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/strings.hpp"
#include "web/web_connection.hpp"

namespace vor {

class TcWebManager;
class TcWebScriptNode;
class TcWebScriptNodeMaintainer;

//! The preview's cookies: name and value, in the order they came.
using TcPreviewCookies = std::vector<std::pair<std::string, std::string>>;

//! A history entry: the page's node, its request lines (name=value) and whether it was posted.
struct TcPreviewPage {
    TcPreviewPage(TcWebScriptNode* aScriptNode, bool aFormSubmitted)
        : fFormSubmitted(aFormSubmitted), fScriptNode(aScriptNode) {}
    TStringList fParams;
    bool fFormSubmitted;
    TcWebScriptNode* fScriptNode;
};

//! The connection of one preview request: client 127.0.0.1, user agent
//! "Vorlane"; nothing goes to a client and no file is sent.
class TcVorlaneWebConnection : public TcWebConnectionScriptable {
public:
    TcVorlaneWebConnection(TcWebManager& aWebManager, TcPreviewCookies& aCookies, const std::string& aReferer,
                           const TStringList& aParams, bool aFormSubmitted);
    //! Runs the node's template and page script.
    void ProcessScriptFile(TcWebScriptNode& aScriptNode);
    //! The base's response, then each outgoing cookie into the preview's collection.
    void SetResponseData() override;
    bool SendFile(const std::string& aFileName, bool aUploadDifferentFileName) override;

private:
    TcPreviewCookies& fClientCookies;
};

class TcPagePreview {
public:
    //! The preview of aNode's page; the page runs at once.
    explicit TcPagePreview(TcWebScriptNode& aNode);
    ~TcPagePreview();
    TcPagePreview(const TcPagePreview&) = delete;
    TcPagePreview& operator=(const TcPagePreview&) = delete;

    //! Runs and shows the current page (a redirect is followed).
    void Execute();
    //! Opens a link or a form post of the current page. A link to a page the
    //! tree does not hold raises "Cannot find link to %s".
    void Navigate(const std::string& aURL, bool aFormSubmitted, const TStringList& aPostParams = {});
    //! The same where the current page redirected: the target takes its place in the history.
    void Redirect(const std::string& aURL);
    //! The file a link of aScriptNode's page names (not yet checked).
    std::string ResolveLink(const TcWebScriptNode& aScriptNode, const std::string& aURL) const;
    bool CanGoBack() const noexcept { return fCurrent > 0; }
    void Back();
    //! What the viewer gets for an embedded source: a page's response or
    //! the file's bytes; false when there is none.
    bool Resource(const std::string& aSource, std::string& aBytes);

    const std::string& HTML() const noexcept { return fHTML; }
    const std::string& Caption() const noexcept { return fCaption; }
    const TcPreviewCookies& Cookies() const noexcept { return fCookies; }
    const TcPreviewPage& CurrentPage() const { return *fHistory.at(size_t(fCurrent)); }
    int HistoryCount() const noexcept { return int(fHistory.size()); }
    TcWebScriptNodeMaintainer& Maintainer() const noexcept { return fMaintainer; }

private:
    void AddPage(std::unique_ptr<TcPreviewPage> aPage);
    void Open(const std::string& aURL, bool aFormSubmitted, const TStringList& aPostParams, bool aReplace);

    TcWebScriptNodeMaintainer& fMaintainer;
    std::vector<std::unique_ptr<TcPreviewPage>> fHistory;
    int fCurrent = -1;
    TcPreviewCookies fCookies;
    std::unique_ptr<TcWebManager> fWebManager;
    std::string fHTML;
    std::string fCaption;
    int fRedirects = 0;
};

} // namespace vor
