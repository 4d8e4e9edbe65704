/*
 * Runs one request for a scripted page. `Execute` sets up the session and passes to
 * `InternalExecute`, which gets an engine with the page's compiled script, either kept from an
 * earlier run, loaded from the cache file or freshly compiled. The page producer then walks the
 * template, and each `<#NAME ...>` tag goes through `RunTag` to a script procedure whose output
 * replaces the tag. Engines outlive pages, so their callbacks reach the current page through the
 * run context, which is set before a run and cleared after it. Compiled code is shared between
 * threads under a lock, while text conversions and digests are remembered per thread.
 */
#include "web/web_scripter.hpp"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <sstream>
#include <typeinfo>
#include <unordered_map>

#include <fcntl.h>
#include <sys/stat.h>

#include "core/exceptions.hpp"
#include "core/fast_timer.hpp"
#include "core/files.hpp"
#include "db/database.hpp"
#include "db/query.hpp"
#include "db/transaction.hpp"
#include "web/markup_converter.hpp"
#include "web/web_connection.hpp"
#include "web/web_manager.hpp"
#include "web/web_session.hpp"
#include "web/web_site.hpp"
#include "web/web_util.hpp"

namespace vor {

namespace {

// The cache file: the magic, the digest of the page's script, one line
// "<digest>\t<unit>\n" per unit its compile read, an empty line, the code.
constexpr char kCacheMagic[] = "VORPAGE2";

// Compiled code read from or written to a cache file, kept in memory while
// that file stays as it was (same inode, size, modification and change
// times): a page run then neither reads nor parses the file again. The code
// is still used only for the source whose digest it carries.
struct TcCompiledCopy {
    // The stat of the cache file when the copy was kept; `RecallCompiled` compares it with a fresh
    // stat to see whether the file was replaced.
    struct stat Identity {};
    // The digest of the page's script, as written in the cache file's header. A copy with another
    // digest is dropped even when the file itself did not change.
    std::string Digest;
    std::shared_ptr<const std::string> Code; //!< the file's bytes after its header
    //! The unit files of the code and their states when it was kept.
    std::vector<std::pair<std::string, std::string>> Units;
};
// Guards `gCompiled`, which is keyed by cache file name and shared by the page threads. The code
// is held by a shared pointer, so a thread can go on using what it recalled while another one
// replaces or erases the entry.
std::mutex gCompiledLock;
std::unordered_map<std::string, TcCompiledCopy> gCompiled;

// Keeps the code only if the cache file can be read by stat, since without its identity no later
// run could tell whether the file changed. For the units it stores their present state on disk and
// not the digest passed in, because comparing states spares reading the files. An older copy of
// the same cache file is replaced.
void RememberCompiled(const std::string& aFileName, const std::string& aDigest, std::string aCode,
                      const std::vector<std::pair<std::string, std::string>>& aUnits) {
    TcCompiledCopy copy;
    if (::stat(aFileName.c_str(), &copy.Identity) != 0) return;
    copy.Digest = aDigest;
    for (const auto& [unit, digest] : aUnits)
        copy.Units.emplace_back(unit, FileStateOnDisk(unit));
    copy.Code = std::make_shared<const std::string>(std::move(aCode));
    // Taken only now, so that the file system calls above do not hold up other threads.
    std::lock_guard guard(gCompiledLock);
    gCompiled[aFileName] = std::move(copy);
}

//! The kept code of a cache file when the file is unchanged and it came from aDigest's source.
std::shared_ptr<const std::string> RecallCompiled(const std::string& aFileName, const struct stat& aIdentity,
                                                  const std::string& aDigest) {
    std::lock_guard guard(gCompiledLock);
    const auto found = gCompiled.find(aFileName);
    if (found == gCompiled.end()) return nullptr;
    bool changed = !SameFileVersion(found->second.Identity, aIdentity) || found->second.Digest != aDigest;
    // A single changed unit is enough to drop the copy. Once `changed` is true, the short circuit
    // skips the disk access for the remaining units.
    for (const auto& [unit, state] : found->second.Units)
        changed = changed || FileStateOnDisk(unit) != state;
    if (changed) {
        gCompiled.erase(found);
        return nullptr;
    }
    return found->second.Code;
}

// Guards the two factories below. An empty factory means that the standard class is created.
std::mutex gClassLock;
TcWebScripterFactory gScripterFactory;
TcWebPageProducerFactory gProducerFactory;

// The cast matters for bytes from 0x80 up, such as those of UTF-8 text: where `char` is signed
// they are negative, and `isalnum` is undefined for them.
bool IsTagNameChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}
bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Gives the modification time as local time, cut to whole milliseconds: 123456789 ns become 123
// ms. `SetFileTime` makes the way back, also through local time, so the two must stay a pair.
TDateTime FileTimeOf(const struct stat& info) {
    std::tm local{};
    localtime_r(&info.st_mtim.tv_sec, &local);
    return EncodeDateTime(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                          local.tm_sec, static_cast<int>(info.st_mtim.tv_nsec / 1000000));
}

// Gives 0 for a file that cannot be read by stat, so a caller needs no separate error path.
TDateTime FileTime(const std::string& aFileName) {
    struct stat info {};
    return stat(aFileName.c_str(), &info) == 0 ? FileTimeOf(info) : 0;
}

// Sets both the access and the modification time. `StoreCachedCode` uses it to give the cache file
// the page file's time, by which `InternalExecute` later recognises the cache file as belonging to
// that version of the page.
void SetFileTime(const std::string& aFileName, TDateTime aTime) {
    int y, mo, d, h, mi, s, ms;
    DecodeDate(aTime, y, mo, d);
    DecodeTime(aTime, h, mi, s, ms);
    std::tm local{};
    local.tm_year = y - 1900;
    local.tm_mon = mo - 1;
    local.tm_mday = d;
    local.tm_hour = h;
    local.tm_min = mi;
    local.tm_sec = s;
    // -1 lets `mktime` find out itself whether daylight saving time holds at that moment; the 0
    // from the initialization would shift summer times by the saving.
    local.tm_isdst = -1;
    struct timespec times[2];
    times[0].tv_sec = times[1].tv_sec = mktime(&local);
    times[0].tv_nsec = times[1].tv_nsec = static_cast<long>(ms) * 1000000;
    utimensat(AT_FDCWD, aFileName.c_str(), times, 0);
}

//! What a list of lines gives as its text for aText: every line break
//! (CR LF, CR or LF) as CR LF, and one after a last line without it.
std::string LinesText(std::string_view aText) {
    // a page thread makes the texts of the same template and script over and
    // over: the last two are kept
    struct TKept {
        std::string Text, Out;
    };
    thread_local TKept kept[2];
    thread_local size_t next = 0;
    // An unused slot has an empty `Text` as well, so the test of `Out` keeps it from counting as a
    // hit. An empty text is therefore worked out anew each time, which costs nothing.
    for (const TKept& k : kept)
        if (!k.Out.empty() && aText == k.Text) return k.Out;
    std::string out;
    out.reserve(aText.size() + aText.size() / 16 + 2);
    size_t i = 0;
    while (i < aText.size()) {
        const size_t stop = aText.find_first_of("\r\n", i);
        if (stop == std::string_view::npos) {
            out.append(aText, i);
            out += "\r\n";
            break;
        }
        out.append(aText, i, stop - i);
        out += "\r\n";
        // CR LF counts as one break and is skipped as two characters; a lone CR or LF is skipped
        // as one. So "a\r\nb\nc" becomes "a\r\nb\r\nc\r\n", where the last break comes from the
        // branch for text without a further break.
        i = stop + (aText[stop] == '\r' && stop + 1 < aText.size() && aText[stop + 1] == '\n' ? 2 : 1);
    }
    kept[next] = {std::string(aText), out};
    // Flips between 0 and 1, so the slot written longest ago is the one overwritten.
    next = 1 - next;
    return out;
}

//! The digest of aText; the last one of this thread is remembered (a page
//! thread runs the same scripts over and over).
std::string TextDigest(const std::string& aText) {
    thread_local std::string lastText, lastDigest;
    // `lastText` starts out empty and would match an empty script on the first call; the test of
    // the digest makes that call compute it.
    if (!lastDigest.empty() && lastText == aText) return lastDigest;
    lastDigest = Md5Hex(aText);
    lastText = aText;
    return lastDigest;
}

} // namespace

// Cuts at the first question mark: "list.html?id=5" gives "list.html", and a text without one
// comes back whole.
std::string StripQuery(std::string_view aText) {
    size_t q = aText.find('?');
    return std::string(q == std::string_view::npos ? aText : aText.substr(0, q));
}

// ---- template processor -------------------------------------------------------

TcWebPageProducer::TcWebPageProducer(TcWebScripter& aWebScripter, TcWebConnection& aConnection,
                                     std::string aHTML)
    : fWebScripter(aWebScripter), fConnection(aConnection), fHTML(std::move(aHTML)) {}

// Tags with these names give empty text in `HandleTag` and never reach the script, so a page
// procedure of such a name cannot be called from the template.
bool TcWebPageProducer::IsReservedTag(std::string_view aName) {
    for (const char* reserved : {"LINK", "IMAGE", "TABLE", "IMAGEMAP", "OBJECT", "EMBED"})
        if (SameText(aName, reserved)) return true;
    return false;
}

std::string TcWebPageProducer::HandleTag(const std::string& aTagName,
                                         const std::vector<std::pair<std::string, std::string>>& aParams) {
    if (IsReservedTag(aTagName)) return {};
    return fWebScripter.RunTag(aTagName, aParams);
}

// Makes one pass over the template: text is copied, each closed tag is replaced by what
// `HandleTag` returns. For `Hi <#NAME x=1 y="a b">!` the name is NAME, the parameters are x with
// "1" and y with "a b", and the result is "Hi ", the tag's output and "!". That output is not
// scanned again in this pass; a second look at it needs the reparse loop of `InternalExecute`.
std::string TcWebPageProducer::Content() {
    std::string out;
    out.reserve(fHTML.size());
    size_t pos = 0;
    const std::string& html = fHTML;
    while (pos < html.size()) {
        size_t open = html.find("<#", pos);
        if (open == std::string::npos) {
            out.append(html, pos, std::string::npos);
            break;
        }
        out.append(html, pos, open - pos);
        size_t i = open + 2;
        size_t nameStart = i;
        while (i < html.size() && IsTagNameChar(html[i]))
            ++i;
        // "<#" without a name after it is plain text. Only these two characters are passed over,
        // so a real tag right behind them is still found.
        if (i == nameStart) {
            out += "<#";
            pos = open + 2;
            continue;
        }
        std::string name = html.substr(nameStart, i - nameStart);
        std::vector<std::pair<std::string, std::string>> params;
        bool closed = false;
        // Each round either ends the tag or moves `i` forward, by a name or at least by the "=",
        // so the loop ends on malformed input too. Blanks around "=" are not accepted as part of
        // it: `x = 1` gives the two parameters x and 1, both with an empty value, and the lone "="
        // is dropped for its empty name.
        while (i < html.size()) {
            while (i < html.size() && IsBlank(html[i]))
                ++i;
            if (i >= html.size()) break;
            if (html[i] == '>') {
                closed = true;
                ++i;
                break;
            }
            size_t paramStart = i;
            while (i < html.size() && !IsBlank(html[i]) && html[i] != '=' && html[i] != '>')
                ++i;
            std::string paramName = html.substr(paramStart, i - paramStart);
            std::string value;
            if (i < html.size() && html[i] == '=') {
                ++i;
                if (i < html.size() && html[i] == '"') {
                    // A quoted value may hold blanks and ">", which do not end the tag here.
                    // Without a closing quote the value runs to the end of the template, the tag
                    // counts as not closed and is put out as text.
                    size_t end = html.find('"', i + 1);
                    if (end == std::string::npos) end = html.size();
                    value = html.substr(i + 1, end - i - 1);
                    i = end < html.size() ? end + 1 : end;
                } else {
                    size_t valueStart = i;
                    while (i < html.size() && !IsBlank(html[i]) && html[i] != '>')
                        ++i;
                    value = html.substr(valueStart, i - valueStart);
                }
            }
            if (!paramName.empty()) params.emplace_back(paramName, value);
        }
        if (!closed) {
            // A tag without its ">" is text.
            out.append(html, open, std::string::npos);
            break;
        }
        // Comes only after the whole tag was read, so the procedure runs with all of its
        // parameters.
        out += HandleTag(name, params);
        pos = i;
    }
    return out;
}

// ---- scripter -------------------------------------------------------------------

TcWebScripter::TcWebScripter(std::string aIdentifier, TcWebConnection& aConnection, IcDBPools* aPools)
    : fIdentifier(std::move(aIdentifier)), fPools(aPools), fConnection(aConnection) {}

TcWebScripter::~TcWebScripter() = default;

void TcWebScripter::DeclarePageRoutines(pascal::Registry& aRegistry, TcPageRunContext& aContext) {
    // the routines hold the context only: the declaring page may go
    TcWebConnectionScriptable connection(nullptr, nullptr);
    // This page exists only to reach the declaring method, and never runs: it has no identifier,
    // no pools and a connection made of null pointers. Its run context must be set before the
    // declaration, since the routines are tied to that context.
    TcWebScripter declarer("", connection, nullptr);
    declarer.fRunContext = &aContext;
    declarer.DeclareWebScripterFunctions(aRegistry);
}

// A text set by `SetHTMLText` stays as it came until someone asks for the list. From then on the
// list alone holds the template, and the source is reset so that changes made to the list are not
// hidden by the old text. `Script` works in the same way.
TStringList& TcWebScripter::HTML() {
    if (fHTMLSource) {
        fHTML.SetText(*fHTMLSource);
        fHTMLSource.reset();
    }
    return fHTML;
}

TStringList& TcWebScripter::Script() {
    if (fScriptSource) {
        fScript.SetText(*fScriptSource);
        fScriptSource.reset();
    }
    return fScript;
}

// Emptying the list and setting the source belong together: while the source is set, it is what
// `HTMLText` and `HTML` read.
void TcWebScripter::SetHTMLText(std::string aText) {
    fHTML.Clear();
    fHTMLSource = std::move(aText);
}

void TcWebScripter::SetScriptText(std::string aText) {
    fScript.Clear();
    fScriptSource = std::move(aText);
}

// Reads the template without turning it into a list, with the same line breaks either way. The
// last two characters are the CR LF after the last line and are cut off, so "a\nb" gives "a\r\nb".
std::string TcWebScripter::HTMLText() const {
    std::string text = fHTMLSource ? LinesText(*fHTMLSource) : fHTML.Text();
    if (text.size() >= 2) text.resize(text.size() - 2);
    return text;
}

// Unlike `HTMLText` this keeps the break after the last line. `SourceDigest` is taken from this
// text, so a change of its form makes the existing cache files and kept engines miss.
std::string TcWebScripter::ScriptText() const {
    return fScriptSource ? LinesText(*fScriptSource) : fScript.Text();
}

bool TcWebScripter::ScriptEmpty() const {
    return fScriptSource ? fScriptSource->empty() : fScript.Count() == 0;
}

// Collects one piece of output for the procedure under way. The limit counts the pieces since the
// last `GetMethodOutput`, which empties the list, so it holds for one tag's output and not for the
// whole page.
void TcWebScripter::AddOutput(std::string_view aLine, bool aNoBreak) {
    if (static_cast<int>(fMethodOutput.size()) >= kMaxOutputLines)
        RaiseDeveloperError("Too many output lines.");
    fMethodOutput.emplace_back(std::string(aLine), aNoBreak);
}

// Hands over the collected output and clears it for the next tag. The first loop adds up the exact
// size: "a" with a break and "b" without one need 1 + 2 + 1 = 4 bytes and give "a\r\nb".
std::string TcWebScripter::GetMethodOutput() {
    size_t total = 0;
    for (const auto& [line, noBreak] : fMethodOutput)
        total += line.size() + (noBreak ? 0 : 2);
    std::string result;
    result.reserve(total);
    for (const auto& [line, noBreak] : fMethodOutput) {
        result += line;
        if (!noBreak) result += "\r\n";
    }
    fMethodOutput.clear();
    return result;
}

// Besides noting the target this stops the page: later tags give nothing in `RunTag` and no
// further template pass begins. The procedure that called it still runs to its end.
void TcWebScripter::Redirect(std::string_view aLocation) {
    fConnection.fRedirect = aLocation;
    fStopParse = true;
}

std::string TcWebScripter::RunTag(const std::string& aTagName,
                                  const std::vector<std::pair<std::string, std::string>>& aParams) {
    if (fStopParse) return {};
    // The tag's parameters go into the connection's own parameters, where the script reads them
    // like those of the request. Nothing here takes them out after the tag, so later tags see them
    // too, and a request parameter of the same name is overwritten.
    for (const auto& [name, value] : aParams)
        fConnection.fParams.ByName(name).SetAsString(value);
    // Tested before the script's procedures, so the server's own page wins over a page procedure
    // of that name.
    if (aTagName == "SERVERINFO") {
        fConnection.WebManager().ServerInfo(*this);
    } else if (fCompiler && fCompiler->HasProcedure(aTagName)) {
        fCompiler->RunProcedure(aTagName);
    } else {
        Echo(Format("Procedure %s not found.", {aTagName}));
    }
    return GetMethodOutput();
}

std::unique_ptr<TcScript> TcWebScripter::CreateCompiler() {
    return std::make_unique<TcScript>();
}

void TcWebScripter::RunFinalization() {
    fCompiler->CallProcedureIfExists("WEBFINALIZATION");
}

void TcWebScripter::RunOnSubmit() {
    fCompiler->CallProcedureIfExists("ONSUBMIT");
}

// Runs the session's methods first and then the page's own initialization. A redirect in a session
// method does not keep the other methods in the list from running; it only skips the page's
// WEBINITIALIZATION.
void TcWebScripter::RunInitialization() {
    if (TcWebSession* session = fConnection.Session()) {
        TStringList methods = session->InitializationMethods();
        for (int i = 0; i < methods.Count(); ++i)
            fCompiler->RunProcedure(methods[i]);
    }
    if (!fStopParse) fCompiler->CallProcedureIfExists("WEBINITIALIZATION");
}

// An empty result means that this page has no cache file, and `InternalExecute` then neither loads
// nor stores code. Otherwise the name holds the site and the script identifier, so that the same
// page of two sites has two files.
std::string TcWebScripter::CacheFileName() const {
    const std::string& folder = fConnection.WebManager().CacheFolder();
    if (!fCanCacheCompiledScript || folder.empty() || fScriptIdentifier.empty()) return {};
    std::string site = fConnection.WebSite() ? fConnection.WebSite()->Identifier() : std::string();
    return folder + "/" + site + "-" + fScriptIdentifier + ".bin";
}

std::string TcWebScripter::SourceDigest() const {
    return TextDigest(ScriptText());
}

// Tries the copy in memory, then the file. A false result is no error for the page, as the caller
// compiles the script instead. The engine's code is set only after all checks have passed, so a
// refused file leaves the engine untouched.
bool TcWebScripter::LoadCachedCode(const std::string& aFileName) {
    const std::string digest = SourceDigest();
    struct stat identity {};
    if (::stat(aFileName.c_str(), &identity) == 0) {
        if (std::shared_ptr<const std::string> code = RecallCompiled(aFileName, identity, digest)) {
            TBytesStream stream(*code);
            fCompiler->SetCompiledData(stream);
            return true;
        }
    }
    std::string bytes;
    try {
        bytes = LoadFileToString(aFileName);
    } catch (const std::exception&) {
        return false;
    }
    // 8 bytes of magic without its terminating zero and 32 hex digits of MD5 make 40. With no
    // units the empty line is the single byte at offset 40, and the code begins at 41.
    size_t header = sizeof(kCacheMagic) - 1 + 32;
    if (bytes.size() < header || bytes.compare(0, sizeof(kCacheMagic) - 1, kCacheMagic) != 0 ||
        bytes.compare(sizeof(kCacheMagic) - 1, 32, digest) != 0)
        return false;
    // the code holds only while every unit it was compiled from is as it was
    std::vector<std::pair<std::string, std::string>> units;
    for (;;) {
        const size_t end = bytes.find('\n', header);
        if (end == std::string::npos) return false;
        const std::string line = bytes.substr(header, end - header);
        header = end + 1;
        if (line.empty()) break;
        const size_t tab = line.find('\t');
        if (tab == std::string::npos) return false;
        std::string unitDigest = line.substr(0, tab), unit = line.substr(tab + 1);
        if (unitDigest.empty()) return false; // a unit of the database
        std::error_code error;
        const bool exists = std::filesystem::is_regular_file(unit, error);
        // "-" stands for an optional unit that was absent at compile time, so the code holds only
        // while the file is still absent. Any other digest needs the file to be there, and its
        // content is compared next.
        if (unitDigest == "-" ? exists : !exists) return false;
        if (exists) {
            try {
                if (Md5Hex(LoadFileToString(unit)) != unitDigest) return false;
            } catch (const std::exception&) {
                return false;
            }
        }
        units.emplace_back(std::move(unit), std::move(unitDigest));
    }
    TBytesStream stream(std::string_view(bytes).substr(header));
    fCompiler->SetCompiledData(stream);
    // After `SetCompiledData`, so that code on which the engine throws is not kept in memory.
    RememberCompiled(aFileName, digest, bytes.substr(header), units);
    return true;
}

// Writes the program just compiled in the layout `LoadCachedCode` reads. Failures are thrown and
// logged by the caller, and the page goes on with the program it already has. `fUnitDigests` must
// still be that of this compile.
void TcWebScripter::StoreCachedCode(const std::string& aFileName, bool aExisted) {
    TMemoryStream code;
    fCompiler->GetCompiledData(code);
    // The connection's number keeps two requests that compile the same page from writing into one
    // temporary file. The rename then puts the finished file in place in one step, so a reader
    // does not see half of it.
    std::string temporary = aFileName + "." + std::to_string(fConnection.fID) + ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(kCacheMagic, sizeof(kCacheMagic) - 1);
        out << SourceDigest();
        for (const auto& [unit, digest] : fUnitDigests)
            out << digest << '\t' << unit << '\n';
        out << '\n';
        out.write(reinterpret_cast<const char*>(code.Data()), static_cast<std::streamsize>(code.Size()));
        if (!out) throw Exception("write failed");
    }
    // The stream must be closed by now, as a later write would set the time anew. The rename keeps
    // the time set here.
    SetFileTime(temporary, fScriptDateTime);
    std::error_code error;
    std::filesystem::rename(temporary, aFileName, error);
    if (error) {
        std::filesystem::remove(temporary, error);
        throw Exception("rename failed");
    }
    // A flush of the cache while the page was compiled (it increments the
    // generation before it removes the files): the code may come from sources
    // of before the flush, so it does not stay for later runs.
    if (fEngine && fEngine->Generation != PageEngineGeneration()) {
        std::filesystem::remove(aFileName, error);
        return;
    }
    // Needs the file under its final name, because the copy is tied to the inode and times which
    // that file has after the rename.
    RememberCompiled(
        aFileName, SourceDigest(),
        std::string(reinterpret_cast<const char*>(code.Data()), static_cast<size_t>(code.Size())),
        fUnitDigests);
    if (aExisted) fConnection.AddNotificationLog("Updating cached version of %s", {fIdentifier});
}

// Names the kind of engine this page can share. The parts are joined by "|": class, site,
// identifier and script identifier for a page of a file, or class, site, "text" and the digest for
// a text. The class is part of it because another scripter class may create another type of
// engine.
std::string TcWebScripter::EnginePage() const {
    // A page of a file is kept under its name; a script handed over as a text
    // (no file, no name that stays) under the digest of that text.
    std::string page = typeid(*this).name();
    page += '|';
    if (TcWebSite* site = fConnection.WebSite()) page += site->Identifier();
    page += '|';
    if (!fCanCacheCompiledScript || fScriptIdentifier.empty()) {
        page += "text|";
        page += SourceDigest();
        return page;
    }
    page += fIdentifier;
    page += '|';
    page += fScriptIdentifier;
    return page;
}

// The source part changes with the script, the state part when the cache file is replaced or
// removed. So a flush of the cache files also makes the kept engines of those pages count as
// outdated.
std::string TcWebScripter::EngineVersion(const std::string& aCacheFile, const std::string& aSource) {
    return aCacheFile.empty() ? aSource : aSource + FileStateOnDisk(aCacheFile);
}

// Records a unit the compile read, in three forms that `LoadCachedCode` tells apart: an empty
// digest for a unit from the database, "-" for a file that is not there, else the MD5 of the text
// the compiler got. For files the state on disk also goes to the engine.
void TcWebScripter::NoteSourceFile(const std::string& aPath, std::string_view aText, bool aIsFile) {
    if (!aIsFile) {
        fUnitDigests.emplace_back(aPath, std::string());
        return;
    }
    std::error_code error;
    fUnitDigests.emplace_back(aPath, std::filesystem::is_regular_file(aPath, error) ? Md5Hex(aText) : "-");
    if (fEngine) fEngine->Files.emplace_back(aPath, FileStateOnDisk(aPath));
}

// Takes a kept engine of the same page and version, or makes a new one, and binds it to this page.
// True means that the engine already holds the compiled program, so neither loading nor compiling
// is needed. `fEngine` owns the script and the context; `fCompiler` and `fRunContext` only point
// into it.
bool TcWebScripter::PrepareEngine(const std::string& aPage, const std::string& aVersion) {
    if (!aPage.empty()) fEngine = TakePageEngine(aPage, aVersion);
    const bool reused = fEngine != nullptr;
    if (!reused) {
        fEngine = std::make_unique<TcPageEngine>();
        // Noted before the compile, so that `StoreCachedCode` can see whether the cache was
        // flushed in the meantime.
        fEngine->Generation = PageEngineGeneration();
        fEngine->Version = aVersion;
    }
    fRunContext = fEngine->Context.get();
    // Must come before anything that uses the script libraries, since their callbacks find the
    // page through the context.
    fRunContext->Page = this;
    if (reused) {
        fCompiler = fEngine->Script.get();
        // the script's variables are bound to this request's objects
        fCompiler->ReinitializeVariables();
        return true;
    }
    fEngine->Script = CreateCompiler();
    fCompiler = fEngine->Script.get();
    // The callbacks below stay with the engine for its later runs, so they capture the context,
    // which the engine owns, and not this page.
    TcPageRunContext* ctx = fRunContext;
    fCompiler->ScriptLibraries().RegisterLibrary(
        "IFPS_WEB_SCRIPTER", 26,
        [ctx](pascal::Registry& r) { ctx->Running().DeclareWebScripterFunctions(r); },
        [ctx](TcScript& aScript) { ctx->Running().SetScriptVariables(aScript); });
    fCompiler->SetIdentifier(fIdentifier);
    fCompiler->OnGetUnitScript = OnGetUnitScript;
    return false;
}

// Unbinds the engine from the page and keeps it for the next run if it is fit for that. `Reset`
// stands first in the condition, so it happens even for an engine that is then dropped. An engine
// is dropped when the reset or the end of the run fails, since its state is no longer known.
void TcWebScripter::ReleaseEngine(const std::string& aPage, std::string aVersion) {
    if (!fEngine) return;
    TcScript& engine = *fEngine->Script;
    // What the run left goes first (its objects may use what EndEngineRun gives back).
    pascal::Executer* executer = engine.GetScriptExecuter();
    // An engine with an instance of an external library is not kept: the
    // library may be unloaded while the engine waits for its next run.
    bool again = executer && executer->Reset() && !aPage.empty() && !engine.HasExternalLibraries();
    try {
        EndEngineRun(engine);
    } catch (const std::exception& e) {
        again = false;
        fConnection.AddErrorLog("Ending the page's run failed: %s", {std::string(e.what())});
    }
    engine.OnBeforeExecute = nullptr;
    // This callback captures the page, which may be destroyed while the engine waits, and the same
    // goes for the page pointer cleared next.
    engine.OnGetUnitScript = nullptr;
    fRunContext->Page = nullptr;
    fRunContext = nullptr;
    fCompiler = nullptr;
    std::unique_ptr<TcPageEngine> kept = std::move(fEngine);
    if (!again) return;
    kept->Version = std::move(aVersion);
    KeepPageEngine(aPage, std::move(kept));
}

void TcWebScripter::InternalExecute() {
    TcWebSession* session = fConnection.Session();
    TStringList includes;
    if (session) includes = session->ScriptIncludes();
    if (ScriptEmpty() && includes.Count() == 0) {
        // The template as it is, byte for byte: a whole text as it came (its
        // line breaks and a last blank line kept); a list without the line
        // break it adds after its last line.
        fConnection.fContent = fHTMLSource ? *fHTMLSource : HTMLText();
        return;
    }
    fConnection.fExpires = -1;
    TcWebManager& manager = fConnection.WebManager();
    fScriptExecuteElapsedMillisecondThreshold = manager.DefaultScriptExecuteElapsedMilliSecondsThreshold();
    TcFastTimer timer;
    timer.Start();

    std::string cacheFile = CacheFileName();
    const std::string page = EnginePage();
    std::string source;
    // The version covers what the program depends on: the script, the session's includes and the
    // debug setting. It has to be taken before the includes are inserted below, as they change the
    // script's text.
    if (!page.empty()) {
        source = SourceDigest();
        if (includes.Count() > 0) source += Md5Hex(includes.Text());
        if (gScriptDebugInfo) source += "D";
    }
    std::string version = page.empty() ? std::string() : EngineVersion(cacheFile, source);
    const bool reused = PrepareEngine(page, version);
    bool cacheExisted = false, cacheWritten = false, loaded = reused;
    if (!reused && !cacheFile.empty()) {
        std::error_code error;
        cacheExisted = std::filesystem::exists(cacheFile, error);
        // The times are in days, so the factor 86400 gives seconds. The cache file carries the
        // page file's time; half a second apart still counts as the same version, two seconds do
        // not.
        if (cacheExisted && std::abs(FileTime(cacheFile) - fScriptDateTime) * 86400.0 < 1.0) {
            try {
                loaded = LoadCachedCode(cacheFile);
            } catch (const std::exception&) {
                loaded = false;
            }
            if (!loaded) fConnection.AddErrorLog("Error loading cached file %s", {cacheFile});
        }
    } else if (reused && !cacheFile.empty()) {
        cacheExisted = true;
    }
    if (!loaded) {
        // Each include is put at the top, so they end up in reverse order: A and B give B, A and
        // then the page's script. The offset tells the compiler how many lines stand before the
        // page's own first line.
        for (int i = 0; i < includes.Count(); ++i)
            Script().Insert(0, includes[i]);
        fCompiler->SetMainScriptLineOffset(includes.Count());
        // `Compile` asks for units through `OnGetUnitScript`, where `NoteSourceFile` fills this
        // list again. Entries of an earlier compile would end up in the cache file.
        fUnitDigests.clear();
        fCompiler->Compile(ScriptText(), "WEBS");
        if (!cacheFile.empty()) {
            try {
                StoreCachedCode(cacheFile, cacheExisted);
                cacheWritten = true;
            } catch (const std::exception&) {
                fConnection.AddErrorLog("Error updating cached file %s", {cacheFile});
            }
        }
    }
    BeginEngineRun(*fCompiler);

    // Every run of the page's procedures stops at the page's deadline, and the
    // database statement the page waits in then is cancelled.
    std::optional<TcPageDeadlines::TWatch> watch;
    // The deadline is one point in time for the whole page, not a span for each procedure: with a
    // limit of 30 seconds, a second tag that starts after 20 seconds has 10 left. The steady clock
    // keeps it free of changes to the system time. A limit of 0 sets no deadline.
    if (manager.PageTimeLimitSeconds() > 0) {
        auto deadline =
            std::chrono::steady_clock::now() + std::chrono::seconds(manager.PageTimeLimitSeconds());
        fCompiler->OnBeforeExecute = [deadline](TcScript* aScript) {
            if (pascal::Executer* executer = aScript->GetScriptExecuter()) executer->InterruptAt(deadline);
        };
        watch.emplace(manager.PageDeadlines(), deadline, [this] { CancelStatements(); });
    } else {
        fCompiler->OnBeforeExecute = nullptr;
    }
    // Once the run is over no cancel comes any more; the connections it was sent to are settled.
    const auto settle = [&] {
        watch.reset();
        return SettleCancelledStatements();
    };

    // The last step of a run, whether it failed or not. The time includes compiling, so slow runs
    // are logged when the page has no cache file or ran without writing it; a debug server logs
    // them in either case.
    auto finish = [&] {
        timer.Stop();
        double elapsed = timer.ElapsedTime() * 1000.0;
        if (elapsed > fScriptExecuteElapsedMillisecondThreshold &&
            (cacheFile.empty() || (cacheExisted && !cacheWritten) || manager.IsDebugServer()))
            fConnection.AddNotificationLog("Script execution elapsed: %8.2f: %s",
                                           {elapsed / 1000.0, fIdentifier});
        // a cache file written by this run: the program is of that file now
        if (cacheWritten && !page.empty()) version = EngineVersion(cacheFile, source);
        ReleaseEngine(page, std::move(version));
        if (fConnection.fLastModified == 0) fConnection.fLastModified = Now();
    };
    std::exception_ptr failure;
    // The order is DEBUG if debugging is on, the initialization, then the submit handler, the
    // template and the finalization. A redirect during the initialization skips all that follows
    // it.
    try {
        fStopParse = false;
        if (gScriptDebugInfo && fCompiler->HasProcedure("DEBUG")) fCompiler->RunProcedure("DEBUG");
        RunInitialization();
        if (!fStopParse) {
            // Holds an error of the submit handler or the template so that the finalization still
            // runs, and is thrown on afterwards. If the finalization throws itself, its error
            // takes the place of this one.
            std::exception_ptr inTemplate;
            try {
                if (fConnection.fFormSubmitted) RunOnSubmit();
                // The template is read only here, so changes the initialization or the submit
                // handler made to it take effect.
                std::unique_ptr<TcWebPageProducer> producer =
                    CreateWebPageProducer(*this, fConnection, HTMLText());
                fReparse = true;
                int pass = 1;
                // A script that sets `fReparse` has the output of this pass scanned again as a
                // template, so that tags it wrote are run too. The flag is cleared before each
                // pass and has to be set anew; a script that sets it every time is ended after
                // `kMaxTemplatePasses` passes, and the last output stays as the content.
                while (fReparse && !fStopParse && pass < kMaxTemplatePasses + 1) {
                    fReparse = false;
                    fConnection.fContent = producer->Content();
                    if (fReparse) {
                        producer->SetHTML(fConnection.fContent);
                        ++pass;
                    }
                }
            } catch (...) {
                inTemplate = std::current_exception();
            }
            RunFinalization();
            if (inTemplate) std::rethrow_exception(inTemplate);
        }
    } catch (...) {
        failure = std::current_exception();
        // Settled before the rollback below, which would otherwise run into a cancel still pending
        // on the connection.
        const bool cancelled = settle();
        pascal::Executer* executer = fCompiler ? fCompiler->GetScriptExecuter() : nullptr;
        const bool stopped = executer && executer->LastError() == pascal::ErrorCode::Stopped;
        if (cancelled && !stopped && executer) {
            // the cancelled statement's error: the page ends as the time limit ends it
            try {
                executer->RaiseStop();
            } catch (...) {
                failure = std::current_exception();
            }
        }
        if (stopped || cancelled)
            fConnection.AddErrorLog("Page %s was stopped after its time limit of %d seconds.",
                                    {fIdentifier, manager.PageTimeLimitSeconds()});
        // A failing rollback is only logged, so that the visitor's error page is about the error
        // that began it all.
        try {
            PageRunFailed();
        } catch (const std::exception& e) {
            fConnection.AddErrorLog("Rolling back the page's work failed: %s", {std::string(e.what())});
        }
    }
    // For a run without failure this is the first call, and it must come before the commit.
    settle();
    // The page's work is committed in every case (after a rollback there is nothing left).
    try {
        PageRunEnded();
    } catch (...) {
        // The first error wins; a failing commit is reported only when the run itself went well.
        if (!failure) failure = std::current_exception();
    }
    // Comes before the error is thrown on, as the engine has to be unbound from this page in every
    // case.
    finish();
    if (failure) std::rethrow_exception(failure);
}

// Replaces whatever content the page had by an error page with status 500. The message is logged
// in full, but shown only on a debug server or for an `EUser` error; it is escaped so that markup
// in it appears as text.
void TcWebScripter::ErrorPage(const std::exception& aError) {
    const auto* own = dynamic_cast<const Exception*>(&aError);
    std::string message = own ? own->Message() : std::string(aError.what());
    bool visible = fConnection.WebManager().IsDebugServer() || dynamic_cast<const EUser*>(&aError) != nullptr;
    std::string content = "<html><body>";
    if (!visible)
        content += "<h1>Internal error</h1><p>The error message has been logged for the webmaster.</p>";
    else
        content += "<h1>Error processing page</h1><p>" + HtmlEscape(message) + "</p>";
    fConnection.AddLog(Format("Exception: %s", {message}), true);
    // Each round adds 12 characters, so the padding goes past the minimum by at most 11 before the
    // closing tags.
    while (content.size() < static_cast<size_t>(kErrorPageMinimumLength))
        content += "&nbsp;&nbsp;";
    content += "</body></html>";
    fConnection.fContent = content;
    fConnection.fStatusCode = 500;
    fConnection.fExpires = -1;
}

// The two guards live until the method ends and so cover the session setup, the run and the error
// page. When `InitSession` returns false the request is over, without a page hit. A page that
// ended in an error is still counted, under the name the script chose or else its identifier.
void TcWebScripter::Execute() {
    fConnection.WebManager().RequestScriptHit();
    TcPageRun run(fConnection.WebManager());            // no script library goes while a page runs
    TcRequestFormats formats(fConnection.WebManager()); // the server's locale, on this thread only
    try {
        if (!fConnection.InitSession(this)) return;
        InternalExecute();
    } catch (const std::exception& e) {
        ErrorPage(e);
    }
    if (!fSuppressStatsPageHit) {
        if (!fStatsPageHitName.empty())
            StatsPageHit(fStatsPageHitName);
        else if (!fIdentifier.empty())
            StatsPageHit(fIdentifier);
    }
}

// ---- file scripter ------------------------------------------------------------

std::string TcWebScripterFile::RootFolder() const {
    TcWebSite* site = Connection().WebSite();
    if (!site) RaiseUserError("Website is not defined.");
    return site->RootFolder();
}

// Ties the page to its file. The digest of the name identifies the script, and the file's time
// lets a cache file be matched to it. A page whose file cannot be read by stat, or that has no
// file, is not cached, because there is no time to compare with.
void TcWebScripterFile::Init(const std::string& aScriptFileName) {
    fScriptFileName = aScriptFileName;
    SetScriptDateTime(0);
    if (!aScriptFileName.empty()) {
        // a page thread runs the same pages over and over: the digest of the last name is kept
        thread_local std::string lastName, lastDigest;
        if (lastDigest.empty() || lastName != aScriptFileName) {
            lastDigest = Md5Hex(aScriptFileName);
            lastName = aScriptFileName;
        }
        SetScriptIdentifier(lastDigest);
        struct stat info {};
        if (::stat(aScriptFileName.c_str(), &info) == 0)
            SetScriptDateTime(FileTimeOf(info));
        else
            SetCanCacheCompiledScript(false);
    } else {
        SetScriptIdentifier(Md5Hex(FormatDateTime("yyyymmddhhnnsszzz", Now())));
        SetCanCacheCompiledScript(false);
    }
    // Captures this page, which is why `ReleaseEngine` takes the callback off the engine again.
    OnGetUnitScript = [this](TcScript* aCompiler, std::string& aUnit, TStringList& aScript,
                             std::string& aType) { DoGetUnitScript(aCompiler, aUnit, aScript, aType); };
}

// The test is made on the expanded path and not on the name as given, because only the former
// shows where the file really lies. Names outside the root raise an error.
std::string TcWebScripterFile::GetFullFilePath(const std::string& aFileName) const {
    std::string root = RootFolder();
    std::string path = ExpandPath(root + "/" + aFileName);
    if (!IsInsideFolder(root, path)) RaiseUserError("Invalid filename");
    return path;
}

// Answers false for folders and for paths outside the root, where `GetFullFilePath` would raise.
// It still raises when the connection has no site.
bool TcWebScripterFile::WebFileExists(const std::string& aFileName) const {
    std::string root = RootFolder();
    // "/index.html" is the site's, as for GetFullFilePath; a full path inside the root stays one
    std::string path = ExpandPath(aFileName);
    if (aFileName.empty() || aFileName[0] != '/' || !IsInsideFolder(root, path))
        path = ExpandPath(root + "/" + aFileName);
    std::error_code error;
    return IsInsideFolder(root, path) && std::filesystem::is_regular_file(path, error);
}

// Finds the text of a unit the compiler asks for, in the database for names with "database." and
// else in a file. It replaces the identifier by the resolved name and notes the source, on which
// the validity of cached code and kept engines rests.
void TcWebScripterFile::DoGetUnitScript(TcScript*, std::string& aUnitIdentifier, TStringList& aScript,
                                        std::string& aScriptType) {
    std::string name = aUnitIdentifier;
    // The script layer puts the folder of the page's identifier (up to its
    // last slash) in front; names here are resolved against the page's own
    // file instead. Only that folder goes: a unit whose name merely starts
    // with the page's name ("newsfeed" in page "news") keeps its name.
    std::string folder = Identifier();
    std::replace(folder.begin(), folder.end(), '/', '\\');
    const size_t slash = folder.find_last_of('\\');
    folder = slash == std::string::npos ? std::string() : folder.substr(0, slash + 1);
    if (!folder.empty() && name.rfind(folder, 0) == 0) name = name.substr(folder.size());
    bool optional = false;
    // A leading "@" marks the unit as optional: if its file is missing, it compiles as an empty
    // text.
    if (!name.empty() && name[0] == '@') {
        optional = true;
        name.erase(0, 1);
    }
    if (StartsText("database.", name)) {
        // Skips the 9 characters of "database.", so "database.tools" looks for the view TOOLS.
        std::string view = name.substr(9);
        IcDBPools* pools = Pools();
        TcWebSite* site = Connection().WebSite();
        IcDBPool* pool = pools && site ? pools->GetDBPool(site->DefaultPool()) : nullptr;
        if (!pool) RaiseUserErrorFmt("Script %s cannot be read: the site has no database pool.", {view});
        TcPooledDB& con = pool->GetCon();
        try {
            con.StartTransaction();
            auto query = con.DB().Transaction().CreateQry(
                "SELECT ID, CodeScript FROM Orv$View WHERE Identifier=:Identifier AND Orv$ViewType='LIBR'");
            query->ParamByName("Identifier").SetAsString(UpperCase(view));
            query->Open();
            if (query->Eof()) RaiseUserErrorFmt("Script %s not found.", {view});
            aScript.SetText(query->FieldByName("CodeScript").AsString());
            aScriptType = "LIBR";
            aUnitIdentifier = name;
            NoteSourceFile(name, {}, false);
            // The query belongs to the transaction and has to go before it ends. A rollback is
            // enough, as nothing was written.
            query.reset();
            con.Rollback();
        } catch (...) {
            // An error of the rollback is swallowed, so that the connection still gets back to its
            // pool and the first error is the one passed on.
            try {
                con.Rollback();
            } catch (...) {
            }
            pool->ReturnCon(con);
            throw;
        }
        pool->ReturnCon(con);
        return;
    }
    std::string path;
    // A leading slash means the site's root folder; other names are taken from the folder of the
    // page's file.
    if (!name.empty() && (name[0] == '/' || name[0] == '\\'))
        path = GetFullFilePath(name.substr(1));
    else {
        size_t slash = fScriptFileName.find_last_of("/\\");
        std::string folder =
            slash == std::string::npos ? std::string() : fScriptFileName.substr(0, slash + 1);
        path = folder + name;
    }
    path = ExpandPath(path);
    if (std::filesystem::path(path).extension().empty()) path += ".hpas";
    // Tested on the final path, since a relative name can also lead out of the root.
    if (!IsInsideFolder(RootFolder(), path)) RaiseUserErrorFmt("No permission to load file %s.", {path});
    std::error_code error;
    std::string text;
    if (!(optional && !std::filesystem::exists(path, error))) text = LoadFileToString(path);
    aScript.SetText(text);
    NoteSourceFile(path, text); // a kept engine or cached code of the page goes when the file changes
    aUnitIdentifier = path;
}

// ---- replaceable classes -----------------------------------------------------------

void RegisterWebScripterClass(TcWebScripterFactory aFactory) {
    std::lock_guard lock(gClassLock);
    gScripterFactory = std::move(aFactory);
}

void RegisterWebPageProducerClass(TcWebPageProducerFactory aFactory) {
    std::lock_guard lock(gClassLock);
    gProducerFactory = std::move(aFactory);
}

std::unique_ptr<TcWebScripterFile> CreateWebScripter(std::string aIdentifier, TcWebConnection& aConnection,
                                                     IcDBPools* aPools) {
    // The factory is copied under the lock and called outside it, so creating a page does not
    // block other threads and a factory may itself register a class.
    TcWebScripterFactory factory;
    {
        std::lock_guard lock(gClassLock);
        factory = gScripterFactory;
    }
    if (factory) return factory(std::move(aIdentifier), aConnection, aPools);
    return std::make_unique<TcWebScripterFile>(std::move(aIdentifier), aConnection, aPools);
}

std::unique_ptr<TcWebPageProducer> CreateWebPageProducer(TcWebScripter& aWebScripter,
                                                         TcWebConnection& aConnection, std::string aHTML) {
    // Copied under the lock and called without it, as in `CreateWebScripter`.
    TcWebPageProducerFactory factory;
    {
        std::lock_guard lock(gClassLock);
        factory = gProducerFactory;
    }
    if (factory) return factory(aWebScripter, aConnection, std::move(aHTML));
    return std::make_unique<TcWebPageProducer>(aWebScripter, aConnection, std::move(aHTML));
}

} // namespace vor
