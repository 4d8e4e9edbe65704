// Page-script routines around files: a file of the site sent as the
// response (ranges and all), a download written into the content stream,
// and a file uploaded with a form stored in a folder.
#include "web/web_scripter.hpp"

namespace vor {

namespace {
using pascal::HostCall;
} // namespace

void TcWebScripter::DeclareFileRoutines(pascal::Registry& r) {
    r.AddVariable("ContentStream: TStream");
    // Files a page sends lie below the site's root.
    auto sitePath = [this](const std::string& aFileName) {
        auto* file = dynamic_cast<TcWebScripterFile*>(this);
        if (!file) RaiseUserError("Invalid filename");
        return file->GetFullFilePath(aFileName);
    };
    r.AddRoutine("PROCEDURE PrepareForContentStream(aStreamFileName: String);",
                 [this](HostCall& c) { fConnection.PrepareForContentStream(c.Str(0)); });
    r.AddRoutine("FUNCTION SendFile(aFileName: String): Boolean;", [this, sitePath](HostCall& c) {
        c.ReturnBool(fConnection.SendFile(sitePath(c.Str(0)), true));
    });
    r.AddRoutine("FUNCTION SendFileAs(aFileName, aDownloadFilename: String): Boolean;",
                 [this, sitePath](HostCall& c) {
                     std::string path = sitePath(c.Str(0));
                     fConnection.PrepareForContentStream(c.Str(1));
                     c.ReturnBool(fConnection.SendFile(path, false));
                 });
    r.AddRoutine("PROCEDURE SaveFileFromRequest(aName, aFileRoot: String);",
                 [this](HostCall& c) { fConnection.SaveFileFromRequest(c.Str(0), c.Str(1)); });
}

} // namespace vor
