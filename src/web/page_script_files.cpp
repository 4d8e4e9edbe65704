// Page-script routines around files: a file of the site sent as the
// response (ranges and all), a download written into the content stream,
// and a file uploaded with a form stored in a folder.
#include "web/web_scripter.hpp"

namespace vor {

namespace {
using pascal::HostCall;
} // namespace

void TcWebScripter::DeclareFileRoutines(pascal::Registry& r) {
    // The routines reach the page that runs now, not the one that compiled them.
    TcPageRunContext* ctx = fRunContext;
    r.AddVariable("ContentStream: TStream");
    // Files a page sends lie below the site's root.
    auto sitePath = [ctx](const std::string& aFileName) {
        auto& p = ctx->Running();
        auto* file = dynamic_cast<TcWebScripterFile*>(&p);
        if (!file) RaiseUserError("Invalid filename");
        return file->GetFullFilePath(aFileName);
    };
    r.AddRoutine("PROCEDURE PrepareForContentStream(aStreamFileName: String);", [ctx](HostCall& c) {
        auto& p = ctx->Running();
        p.fConnection.PrepareForContentStream(c.Str(0));
    });
    r.AddRoutine("FUNCTION SendFile(aFileName: String): Boolean;", [ctx, sitePath](HostCall& c) {
        auto& p = ctx->Running();
        c.ReturnBool(p.fConnection.SendFile(sitePath(c.Str(0)), true));
    });
    r.AddRoutine("FUNCTION SendFileAs(aFileName, aDownloadFilename: String): Boolean;",
                 [ctx, sitePath](HostCall& c) {
                     auto& p = ctx->Running();
                     std::string path = sitePath(c.Str(0));
                     p.fConnection.PrepareForContentStream(c.Str(1));
                     c.ReturnBool(p.fConnection.SendFile(path, false));
                 });
    r.AddRoutine("PROCEDURE SaveFileFromRequest(aName, aFileRoot: String);", [ctx](HostCall& c) {
        auto& p = ctx->Running();
        p.fConnection.SaveFileFromRequest(c.Str(0), c.Str(1));
    });
}

} // namespace vor
