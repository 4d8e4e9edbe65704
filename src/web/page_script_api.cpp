// The vocabulary page scripts are compiled against: the request and its
// parameters, the response, the visitor's session and cookies, the site and
// the server, form helpers, field errors, texts and mail. Declarations and
// their bindings are made together; the global variables are bound to this
// request's objects before each run.
#include "web/page_script_api.hpp"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <ctime>

#include "core/exceptions.hpp"
#include "web/mail_library.hpp"
#include "web/markup_converter.hpp"
#include "web/web_connection.hpp"
#include "web/web_manager.hpp"
#include "web/web_scripter.hpp"
#include "web/web_session.hpp"
#include "web/web_site.hpp"
#include "web/web_util.hpp"

namespace vor {

namespace {

using pascal::HostCall;

//! The next code point of UTF-8 text; a byte that starts no valid sequence stands for itself.
uint32_t NextCodePoint(std::string_view aText, size_t& aPos) {
    auto byte = [&](size_t i) { return static_cast<unsigned char>(aText[i]); };
    unsigned char lead = byte(aPos);
    // The lead byte tells how many continuation bytes follow. C0, C1 and F5 upwards never start
    // valid UTF-8 and count as 0, like ASCII. The caller must make sure that aPos lies within the
    // text.
    size_t extra = lead >= 0xF0 && lead < 0xF5   ? 3
                   : lead >= 0xE0 && lead < 0xF0 ? 2
                   : lead >= 0xC2 && lead < 0xE0 ? 1
                                                 : 0;
    if (extra > 0 && aPos + extra < aText.size()) {
        // The mask keeps the payload bits of the lead byte: 1F, 0F or 07 for one, two or three
        // following bytes. Each of those adds 6 bits: E2 82 AC gives 2, then 82, then 20AC, the
        // euro sign.
        uint32_t code = lead & (0x3Fu >> extra);
        size_t i = 1;
        for (; i <= extra && (byte(aPos + i) & 0xC0) == 0x80; ++i)
            code = (code << 6) | (byte(aPos + i) & 0x3Fu);
        // True only when no byte broke the sequence; otherwise the partial code is dropped and the
        // lead byte is taken alone below.
        if (i > extra) {
            aPos += extra + 1;
            return code;
        }
    }
    // Moves on by one byte even for broken text, so a loop over the text always ends. A lone E9
    // gives 233, and the byte after it is looked at afresh.
    ++aPos;
    return lead;
}

// Writes the number in decimal as a character reference: 8364 becomes "&#8364;".
void AppendCodeUnit(std::string& aOut, uint32_t aUnit) {
    aOut += "&#";
    aOut += std::to_string(aUnit);
    aOut += ';';
}

// The casts in these helpers are unchecked, so the class a handler is registered for must match
// the C++ object bound to it. Both TcWebParam and TcConnection handlers come here, because
// SetScriptVariables binds Params and Connection to the same connection.
TcWebConnection& ConnectionOf(HostCall& c) {
    return *static_cast<TcWebConnection*>(c.Self());
}
TcWebSession& SessionOf(HostCall& c) {
    return *static_cast<TcWebSession*>(c.Self());
}
TcCookie& CookieOf(HostCall& c) {
    return *static_cast<TcCookie*>(c.Self());
}
TcCookieList& CookiesOf(HostCall& c) {
    return *static_cast<TcCookieList*>(c.Self());
}
TcCache& CacheOf(HostCall& c) {
    return *static_cast<TcCache*>(c.Self());
}
// Serves TStringList and TcValueStringList alike: the two differ in the script's type only, the
// object behind them is a TStringList.
TStringList& ListOf(HostCall& c) {
    return *static_cast<TStringList*>(c.Self());
}

// aLineArg is the position of the format text; its open array of values must be the next argument.
// The prefix is joined after formatting, so a percent sign in it is not read as a placeholder.
void AddLogLine(HostCall& c, TWebLog aLog, std::string aPrefix, size_t aLineArg) {
    TcWebConnection& connection = ConnectionOf(c);
    connection.WebManager().AddLog(aLog, aPrefix + Format(c.Str(aLineArg), c.Array(aLineArg + 1)),
                                   &connection);
}

} // namespace

// The five markup characters get named entities, other characters from 32 to 127 stay as they are,
// and the rest becomes numeric references. Control characters are included: a line feed turns into
// "&#10;". The result is plain ASCII whatever the input.
std::string HTMLEncode(std::string_view aStr) {
    std::string out;
    out.reserve(aStr.size());
    size_t pos = 0;
    while (pos < aStr.size()) {
        char ch = aStr[pos];
        switch (ch) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&apos;";
            break;
        default: {
            uint32_t code = NextCodePoint(aStr, pos);
            if (code >= 32 && code <= 127) {
                out += static_cast<char>(code);
            } else if (code > 0xFFFF) {
                code -= 0x10000;
                AppendCodeUnit(out, 0xD800 + (code >> 10));
                AppendCodeUnit(out, 0xDC00 + (code & 0x3FF));
            } else {
                AppendCodeUnit(out, code);
            }
            // NextCodePoint has already moved pos past the character, so the step below, meant for
            // the one-byte cases of the switch, must be skipped.
            continue;
        }
        }
        ++pos;
    }
    return out;
}

// Changes angle brackets only; ampersands and quotes stay. A second pass therefore changes
// nothing: "a<b" becomes "a&lt;b" and remains so.
std::string ProcessUserText(std::string_view aStr) {
    std::string out;
    out.reserve(aStr.size());
    for (char ch : aStr) {
        if (ch == '<')
            out += "&lt;";
        else if (ch == '>')
            out += "&gt;";
        else
            out += ch;
    }
    return out;
}

// Encodes byte by byte in the manner of form data, with "+" for a space: "a b/c" becomes
// "a+b%2Fc", and "é", two bytes in UTF-8, becomes "%C3%A9". It is meant for one name or value,
// since "=" and "&" are escaped as well.
std::string ParamsEncode(std::string_view aStr) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(aStr.size());
    for (char ch : aStr) {
        // isalnum is undefined for negative values, which a plain char can have for bytes from
        // 0x80 up. The shift below needs the unsigned value too.
        auto byte = static_cast<unsigned char>(ch);
        if (std::isalnum(byte) || ch == '-' || ch == '_' || ch == '.' || ch == '~') {
            out += ch;
        } else if (ch == ' ') {
            out += '+';
        } else {
            out += '%';
            out += kHex[byte >> 4];
            out += kHex[byte & 0x0F];
        }
    }
    return out;
}

std::string DateTimeToGMTInternetString(TDateTime aDateTime) {
    // The zone's offset as it is now, not on aDateTime's own date.
    std::time_t now = std::time(nullptr);
    // localtime_r fills this local struct instead of a shared one, so threads do not disturb each
    // other. tm_gmtoff is the number of seconds east of UTC and is therefore subtracted: at 3600,
    // 12:00 local becomes 11:00.
    std::tm local{};
    localtime_r(&now, &local);
    TDateTime utc = aDateTime - static_cast<double>(local.tm_gmtoff) / 86400.0;
    // To the millisecond first, so that a time stored a hair below its second keeps it; then the
    // milliseconds are dropped.
    auto ms = static_cast<int64_t>(std::llround((utc - 25569.0) * 86400000.0));
    // Rounds down to whole seconds before 1970 too, where plain division would round towards zero:
    // -1 ms gives second -1, -1000 ms also -1, and -1001 ms gives -2.
    return HttpDateText(ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000));
}

// ---- the scripter's side ------------------------------------------------------------

std::string TcWebScripter::ParamValue(const std::string& aName) {
    // Uses the same ByName as the script's Variables bag, so a missing parameter reads as empty
    // and is created by the reading.
    return fConnection.fParams.ByName(aName).AsString();
}

// Brings its own leading space, so the form helpers can put it straight before the closing bracket
// of an element, and adds nothing when no attributes are set.
std::string TcWebScripter::ExtraAttributes() const {
    return fAddToInput.empty() ? std::string() : " " + fAddToInput;
}

// A page without a site, a site without the setting and a value that is no number all count as the
// new layout; only a number below 2 selects the old one.
bool TcWebScripter::OldForumLayout() const {
    TcWebSite* site = fConnection.WebSite();
    return site && site->Settings().HasSetting("ForumLayoutVersion") &&
           StrToIntDef(site->Settings().GetAsString("ForumLayoutVersion"), 2) < 2;
}

std::string TcWebScripter::WrappedParamError(const std::string& aName) const {
    // The list is null until the first error is set. An empty result means that the field has no
    // error, which EchoParamError relies on.
    if (!fParamErrors || fParamErrors->IndexOfName(aName) < 0) return {};
    std::string error = fParamErrors->Values(aName);
    return OldForumLayout() ? "<span class=\"fielderror\">" + error + "</span>"
                            : "<div class=\"fielderror\">" + error + "</div>";
}

// Registers the script's classes, global variables and routines, each with the C++ handler that
// carries it out. Handlers read their arguments by position from 0; for an indexed property the
// index comes first and the value to write second. They capture the context pointer and not this
// scripter, because a kept engine goes on to serve other pages.
void TcWebScripter::DeclareWebScripterFunctions(pascal::Registry& r) {
    // The routines reach the page that runs now, not the one that compiled them.
    TcPageRunContext* ctx = fRunContext;
    // The smallest string list: what the routines below take and give.
    r.AddClass("TStringList", "TObject")
        .AddMethod("constructor Create", [](HostCall& c) { c.ReturnObj(new TStringList, "TStringList"); })
        .AddMethod("FUNCTION Add(CONST S: String): Integer;",
                   [](HostCall& c) { c.Return(ListOf(c).Add(c.Str(0))); })
        .AddMethod("PROCEDURE Clear;", [](HostCall& c) { ListOf(c).Clear(); })
        .AddProperty("Count: Integer", false, [](HostCall& c) { c.Return(ListOf(c).Count()); })
        .AddProperty(
            "Strings[aIndex: Integer]: String", false,
            [](HostCall& c) { c.ReturnStr(ListOf(c).Get(static_cast<int>(c.Int(0)))); }, {}, true)
        .AddProperty(
            "Text: String", true, [](HostCall& c) { c.ReturnStr(ListOf(c).Text()); },
            [](HostCall& c) { ListOf(c).SetText(c.Str(0)); })
        .SetDestroy([](void* aList) { delete static_cast<TStringList*>(aList); });
    r.AddClass("TcValueStringList", "TStringList")
        .AddProperty("Values[aName: String]: String", false,
                     [](HostCall& c) { c.ReturnStr(ListOf(c).Values(c.Str(0))); });
    r.AddClass("TcCache", "TObject")
        .AddMethod("PROCEDURE SetValue(aIdentifier, aKey, aValue: String);",
                   [](HostCall& c) { CacheOf(c).SetValue(c.Str(0), c.Str(1), c.Str(2)); })
        .AddMethod("FUNCTION GetValue(aIdentifier, aKey: String; VAR aValue: String): Boolean;",
                   [](HostCall& c) {
                       // The VAR argument is written back whether or not the key was found, so a
                       // script must go by the result and not expect its variable to keep the old
                       // text.
                       std::string value;
                       bool found = CacheOf(c).GetValue(c.Str(0), c.Str(1), value);
                       c.SetStr(2, value);
                       c.ReturnBool(found);
                   })
        .AddMethod("PROCEDURE DeleteKey(aIdentifier, aKey: String);",
                   [](HostCall& c) { CacheOf(c).DeleteKey(c.Str(0), c.Str(1)); })
        .AddMethod("PROCEDURE SetValidity(aIdentifier: String; aNrOfSeconds: Integer);",
                   [](HostCall& c) { CacheOf(c).SetValidity(c.Str(0), static_cast<int32_t>(c.Int(1))); })
        .AddMethod("PROCEDURE Clear;", [](HostCall& c) { CacheOf(c).Clear(); });
    // One script class for two holders: Connection.Settings and WebSite.Settings both hand out a
    // TcSettings.
    r.AddClass("TcSettings", "TObject")
        .AddMethod(
            "FUNCTION HasSetting(aKey: String): Boolean;",
            [](HostCall& c) { c.ReturnBool(static_cast<TcSettings*>(c.Self())->HasSetting(c.Str(0))); })
        .AddMethod(
            "FUNCTION GetAsString(aKey: String): String;",
            [](HostCall& c) { c.ReturnStr(static_cast<TcSettings*>(c.Self())->GetAsString(c.Str(0))); })
        .AddMethod("FUNCTION GetAsInteger(aKey: String): Integer;",
                   [](HostCall& c) { c.Return(static_cast<TcSettings*>(c.Self())->GetAsInteger(c.Str(0))); })
        .AddMethod(
            "FUNCTION GetAsBoolean(aKey: String): Boolean;",
            [](HostCall& c) { c.ReturnBool(static_cast<TcSettings*>(c.Self())->GetAsBoolean(c.Str(0))); })
        .AddMethod("PROCEDURE SetAsString(aKey, aValue: String);",
                   [](HostCall& c) { static_cast<TcSettings*>(c.Self())->SetAsString(c.Str(0), c.Str(1)); })
        .AddMethod("PROCEDURE SetAsInteger(aKey: String; aValue: Integer);",
                   [](HostCall& c) {
                       static_cast<TcSettings*>(c.Self())->SetAsInteger(c.Str(0),
                                                                        static_cast<int32_t>(c.Int(1)));
                   })
        .AddMethod("PROCEDURE SetAsBoolean(aKey: String; aValue: Boolean);", [](HostCall& c) {
            static_cast<TcSettings*>(c.Self())->SetAsBoolean(c.Str(0), c.Bool(1));
        });
    // The request's variables as a bag: reading a missing name creates it empty.
    r.AddClass("TcVariables", "TObject")
        .AddProperty("Count: Integer", false,
                     [](HostCall& c) { c.Return(static_cast<TcVariables*>(c.Self())->Count()); })
        .AddProperty(
            "Values[aName: String]: String", true,
            [](HostCall& c) {
                c.ReturnStr(static_cast<TcVariables*>(c.Self())->ByName(c.Str(0)).AsString());
            },
            [](HostCall& c) { static_cast<TcVariables*>(c.Self())->ByName(c.Str(0)).SetAsString(c.Str(1)); },
            true);

    // Self is the connection here, not the parameter list, since Params is bound to the
    // connection. Variables is bound to fParams itself, so the two globals show the same values by
    // different ways.
    r.AddClass("TcWebParam", "TObject")
        .AddProperty(
            "Values[aName: String]: String", true,
            [](HostCall& c) { c.ReturnStr(ConnectionOf(c).fParams.ByName(c.Str(0)).AsString()); },
            [](HostCall& c) { ConnectionOf(c).fParams.ByName(c.Str(0)).SetAsString(c.Str(1)); }, true)
        .AddProperty("Count: Integer", false, [](HostCall& c) { c.Return(ConnectionOf(c).fParams.Count()); })
        .AddProperty("Names[i: Integer]: String", false,
                     [](HostCall& c) {
                         c.ReturnStr(ConnectionOf(c).fParams.Variable(static_cast<int32_t>(c.Int(0))).Name());
                     })
        .AddProperty(
            "ValuesByIndex[i: Integer]: String", true,
            [](HostCall& c) {
                c.ReturnStr(ConnectionOf(c).fParams.Variable(static_cast<int32_t>(c.Int(0))).AsString());
            },
            [](HostCall& c) {
                ConnectionOf(c).fParams.Variable(static_cast<int32_t>(c.Int(0))).SetAsString(c.Str(1));
            });
    r.AddClass("TcConnection", "TObject")
        .AddProperty("Settings: TcSettings", false,
                     [](HostCall& c) { c.ReturnObj(&ConnectionOf(c).fSettings, "TcSettings"); })
        .AddMethod("PROCEDURE AddErrorLog(aLine: String; CONST aParams: ARRAY OF CONST);",
                   [](HostCall& c) { AddLogLine(c, TWebLog::wlError, {}, 0); })
        .AddMethod("PROCEDURE Add404Log(aFileName, aLine: String; CONST aParams: ARRAY OF CONST);",
                   [](HostCall& c) {
                       // Does not go through AddLogLine because the file name travels on its own:
                       // the format text is argument 1 and its values are argument 2.
                       TcWebConnection& connection = ConnectionOf(c);
                       connection.WebManager().Add404Log(&connection, c.Str(0), Format(c.Str(1), c.Array(2)));
                   })
        .AddMethod("PROCEDURE AddNotificationLog(aLine: String; CONST aParams: ARRAY OF CONST);",
                   [](HostCall& c) { AddLogLine(c, TWebLog::wlNotification, {}, 0); });
    r.AddClass("TcWebsite", "TObject")
        .AddProperty("Cache: TcCache", false,
                     [](HostCall& c) { c.ReturnObj(&static_cast<TcWebSite*>(c.Self())->Cache(), "TcCache"); })
        .AddProperty("Settings: TcSettings", false, [](HostCall& c) {
            c.ReturnObj(&static_cast<TcWebSite*>(c.Self())->Settings(), "TcSettings");
        });
    r.AddClass("TcWebServer", "TObject")
        .AddProperty(
            "Cache: TcCache", false,
            [](HostCall& c) { c.ReturnObj(&static_cast<TcWebManager*>(c.Self())->Cache(), "TcCache"); })
        .AddProperty("IsDebugServer: Boolean", false,
                     [](HostCall& c) { c.ReturnBool(static_cast<TcWebManager*>(c.Self())->IsDebugServer()); })
        .AddMethod("PROCEDURE AddInvalidAccess(aConnection: TcConnection; aPoints: Integer);",
                   [](HostCall& c) {
                       // A script can pass nil, which must be caught before the connection is
                       // used. A missing session is no error: the points are then reported for the
                       // address with an empty session identifier.
                       auto* connection = static_cast<TcWebConnection*>(c.Obj(0));
                       if (!connection) RaiseDeveloperError("AddInvalidAccess needs a connection");
                       TcWebSession* session = connection->Session();
                       static_cast<TcWebManager*>(c.Self())->AddInvalidAccess(
                           connection->fClientIP, static_cast<int32_t>(c.Int(1)),
                           session ? std::string_view(session->SessionID()) : std::string_view());
                   });
    // Only names and types are declared here; SetScriptVariables binds the objects by the same
    // names, so a change must be made in both places. The type decides which casts are applied to
    // the object, and a wrong pair would read foreign memory.
    r.AddVariable("Params: TcWebParam");
    r.AddVariable("Variables: TcVariables");
    r.AddVariable("WebServer: TcWebServer");
    r.AddVariable("WebSite: TcWebsite");
    r.AddVariable("Connection: TcConnection");

    // Output and template control.
    r.AddRoutine("PROCEDURE Echo(CONST aLine: String);", [ctx](HostCall& c) {
        // Fetched anew in each call, as in the routines below, because the same compiled program
        // runs for one page after another. Running raises an error when no page is set.
        auto& p = ctx->Running();
        p.Echo(c.Str(0));
    });
    r.AddRoutine("PROCEDURE EchoF(CONST aLine: String; CONST aParams: ARRAY OF CONST);", [ctx](HostCall& c) {
        auto& p = ctx->Running();
        p.Echo(Format(c.Str(0), c.Array(1)));
    });
    r.AddRoutine("PROCEDURE EchoN(CONST aLine: String);", [ctx](HostCall& c) {
        auto& p = ctx->Running();
        p.EchoN(c.Str(0));
    });
    r.AddRoutine("PROCEDURE EchoNF(CONST aLine: String; CONST aParams: ARRAY OF CONST);", [ctx](HostCall& c) {
        auto& p = ctx->Running();
        p.EchoN(Format(c.Str(0), c.Array(1)));
    });
    r.AddRoutine("PROCEDURE Reparse;", [ctx](HostCall&) {
        auto& p = ctx->Running();
        p.Reparse();
    });
    r.AddRoutine("PROCEDURE StopParse;", [ctx](HostCall&) {
        auto& p = ctx->Running();
        p.StopParse();
    });
    r.AddRoutine("PROCEDURE Redirect(aLocation: String);", [ctx](HostCall& c) {
        auto& p = ctx->Running();
        p.Redirect(c.Str(0));
    });
    r.AddRoutine("PROCEDURE StartRedirect;", [ctx](HostCall&) {
        auto& p = ctx->Running();
        // Remembers how many output entries exist now. Nothing is diverted yet: the page goes on
        // writing as usual, and EndRedirect takes out what came after this mark.
        p.fRedirectStart = static_cast<int>(p.fMethodOutput.size());
    });
    r.AddRoutine("PROCEDURE EndRedirect(aText: TStringList);", [ctx](HostCall& c) {
        auto& p = ctx->Running();
        auto* text = static_cast<TStringList*>(c.Obj(0));
        if (!text) RaiseDeveloperError("EndRedirect needs a string list");
        // Without a StartRedirect the mark is negative and start is the end of the output, so
        // nothing moves. The minimum covers output that has become shorter than the mark. With a
        // mark of 3 and 5 entries, entries 3 and 4 move and three stay.
        size_t start = p.fRedirectStart < 0
                           ? p.fMethodOutput.size()
                           : std::min(p.fMethodOutput.size(), static_cast<size_t>(p.fRedirectStart));
        for (size_t i = start; i < p.fMethodOutput.size(); ++i) {
            const auto& [line, noBreak] = p.fMethodOutput[i];
            // A noBreak entry is joined to the last line of the list: "a" followed by a noBreak
            // "b" gives the one line "ab". The list is not cleared first, so the join can also
            // reach a line it held before.
            if (noBreak && text->Count() > 0)
                text->Put(text->Count() - 1, text->Get(text->Count() - 1) + line);
            else
                text->Add(line);
        }
        // The entries now belong to the list and must leave the page, or they would be sent as
        // well.
        p.fMethodOutput.erase(p.fMethodOutput.begin() + static_cast<std::ptrdiff_t>(start),
                              p.fMethodOutput.end());
        // A second EndRedirect without a new StartRedirect then takes nothing.
        p.fRedirectStart = -1;
    });
    r.AddRoutine("PROCEDURE SendLineToClient(aLine: String; aIsLastLine: Boolean);", [ctx](HostCall& c) {
        auto& p = ctx->Running();
        // The first line sends the header; later calls find it written and send only their data.
        if (!p.fConnection.HeaderWritten()) {
            p.fConnection.fScriptSendsHTMLByLine = true;
            p.fConnection.SetResponseData();
        }
        const std::string& line = c.Str(0);
        // An empty line must not be sent as a chunk, because a chunk of size 0 marks the end of
        // the response body.
        if (!line.empty()) {
            char size[24];
            // HTTP chunked coding gives the length in hexadecimal and in bytes, not characters: a
            // line of 26 bytes is announced as "1A;". The buffer has room for the 16 digits of a
            // 64-bit size with the separators.
            std::snprintf(size, sizeof size, "%zX;\r\n", line.size());
            p.fConnection.WriteText(std::string(size) + line + "\r\n");
        }
        // The closing chunk. The script passes True with its last line and must send nothing after
        // it; the line itself may be empty.
        if (c.Bool(1)) p.fConnection.WriteText("0\r\n\r\n");
    });

    // Response control.
    r.AddRoutine("PROCEDURE SetStatusCode(aStatusCode: Integer);", [ctx](HostCall& c) {
        auto& p = ctx->Running();
        p.fConnection.fStatusCode = static_cast<unsigned>(c.Int(0));
    });
    r.AddRoutine("PROCEDURE Expires(aDateTime: TDateTime);", [ctx](HostCall& c) {
        auto& p = ctx->Running();
        p.fConnection.fExpires = c.Float(0);
    });
    r.AddRoutine("PROCEDURE SetLastModified(aDateTime: TDateTime);", [ctx](HostCall& c) {
        auto& p = ctx->Running();
        // The time only moves forward, so a page built from several sources can report each one
        // and ends with the newest: 45000 followed by 44000 stays 45000.
        if (c.Float(0) > p.fConnection.fLastModified) p.fConnection.fLastModified = c.Float(0);
    });
    r.AddRoutine("FUNCTION DateTimeToGMTInternetString(aDateTime: TDateTime): String;",
                 [](HostCall& c) { c.ReturnStr(DateTimeToGMTInternetString(c.Float(0))); });

    // Request data.
    r.AddRoutine("FUNCTION FormSubmitted: Boolean", [ctx](HostCall& c) {
        auto& p = ctx->Running();
        c.ReturnBool(p.fConnection.fFormSubmitted);
    });
    r.AddRoutine("FUNCTION Referer: String", [ctx](HostCall& c) {
        auto& p = ctx->Running();
        c.ReturnStr(p.fConnection.fReferer);
    });
    r.AddRoutine("FUNCTION Path: String;", [ctx](HostCall& c) {
        auto& p = ctx->Running();
        c.ReturnStr(p.fConnection.fPath);
    });
    r.AddRoutine("FUNCTION Host: String;", [ctx](HostCall& c) {
        auto& p = ctx->Running();
        c.ReturnStr(p.fConnection.fHost);
    });
    r.AddRoutine("FUNCTION ScriptIdentifier: String;", [ctx](HostCall& c) {
        auto& p = ctx->Running();
        c.ReturnStr(p.fIdentifier);
    });
    r.AddRoutine("FUNCTION ParamExists(aName: String): Boolean;", [ctx](HostCall& c) {
        auto& p = ctx->Running();
        // Asks HasVariable and not ByName, so that the question itself does not create the
        // parameter.
        c.ReturnBool(p.fConnection.fParams.HasVariable(c.Str(0)));
    });
    r.AddRoutine("FUNCTION ParamsEncode(aStr: String): String;",
                 [](HostCall& c) { c.ReturnStr(ParamsEncode(c.Str(0))); });
    r.AddRoutine("PROCEDURE SanitizeVariables;", [ctx](HostCall&) {
        auto& p = ctx->Running();
        // Rewrites the request's parameters in place, so whatever reads them afterwards, be it
        // Params, Variables or the form helpers, gets the changed text. Calling it again makes no
        // difference, as no angle brackets are left.
        for (int32_t i = 0; i < p.fConnection.fParams.Count(); ++i) {
            TcVariable& variable = p.fConnection.fParams.Variable(i);
            variable.SetAsString(ProcessUserText(variable.AsString()));
        }
    });

    DeclareFormHelpers(r);

    // Texts.
    r.AddRoutine("FUNCTION HTMLEncode(CONST aStr: String): String;",
                 [](HostCall& c) { c.ReturnStr(HTMLEncode(c.Str(0))); });
    r.AddRoutine("FUNCTION iProcessUserText(aStr: String): String;",
                 [](HostCall& c) { c.ReturnStr(ProcessUserText(c.Str(0))); });
    r.AddRoutine("FUNCTION iProcessDatabaseText(aStr: String): String;", [ctx](HostCall& c) {
        auto& p = ctx->Running();
        // a long text is converted within the page's time limit
        pascal::Executer& executer = c.Exec();
        const TMarkupPoll poll = [&executer] {
            if (executer.StopDue()) executer.RaiseStop();
        };
        c.ReturnStr(ProcessDatabaseText(
            c.Str(0), p.OldForumLayout() ? TMarkupLayout::mlOld : TMarkupLayout::mlNew, poll));
    });
    r.AddRoutine("FUNCTION AbbreviateText(VAR aText: String; aNrOfWords: Integer): Boolean;",
                 [](HostCall& c) {
                     // Works on a copy and writes it back to the VAR argument, also when no words
                     // were dropped. The result tells the script whether the text was shortened.
                     std::string text = c.Str(0);
                     bool dropped = AbbreviateText(text, static_cast<int>(c.Int(1)));
                     c.SetStr(0, text);
                     c.ReturnBool(dropped);
                 });

    // Session and statistics.
    auto needSession = [ctx]() -> TcWebSession& {
        // Turns a missing session into an error with a clear text instead of a null reference. The
        // handlers below hold copies of this lambda, since the local one is gone when they run; it
        // captures just the context pointer, so copying is cheap.
        auto& p = ctx->Running();
        TcWebSession* session = p.fConnection.Session();
        if (!session) RaiseDeveloperError("This page has no web session");
        return *session;
    };
    r.AddRoutine("PROCEDURE AddInitializationMethod(aMethodName: String);",
                 [needSession](HostCall& c) { needSession().AddInitializationMethod(c.Str(0)); });
    r.AddRoutine("PROCEDURE AddScriptInclude(aLine: String);",
                 [needSession](HostCall& c) { needSession().AddScriptInclude(c.Str(0)); });
    r.AddRoutine("PROCEDURE StatsPageHit(aPageName: String);", [ctx](HostCall& c) {
        auto& p = ctx->Running();
        p.StatsPageHit(c.Str(0));
    });
    // Sets a mark on the page and records nothing itself, as does SetStatsPageHitName;
    // StatsPageHit, in contrast, passes its hit on at once.
    r.AddRoutine("PROCEDURE SuppressStatsPageHit;", [ctx](HostCall&) {
        auto& p = ctx->Running();
        p.fSuppressStatsPageHit = true;
    });
    r.AddRoutine("PROCEDURE SetStatsPageHitName(aName: String);", [ctx](HostCall& c) {
        auto& p = ctx->Running();
        p.fStatsPageHitName = c.Str(0);
    });

    // Files and timing.
    r.AddRoutine("FUNCTION WebFileExists(aFileName: String): Boolean;", [ctx](HostCall& c) {
        auto& p = ctx->Running();
        // Only a page that is a TcWebScripterFile can look up files. For other pages the answer is
        // False, while GetFullFilePath below raises an error because it has no path to give.
        auto* file = dynamic_cast<TcWebScripterFile*>(&p);
        c.ReturnBool(file && file->WebFileExists(c.Str(0)));
    });
    r.AddRoutine("FUNCTION GetFullFilePath(aFileName: String): String;", [ctx](HostCall& c) {
        auto& p = ctx->Running();
        auto* file = dynamic_cast<TcWebScripterFile*>(&p);
        if (!file) RaiseDeveloperError("Invalid filename");
        c.ReturnStr(file->GetFullFilePath(c.Str(0)));
    });
    r.AddRoutine("PROCEDURE StartTimer;", [ctx](HostCall&) {
        auto& p = ctx->Running();
        // The steady clock is used because a change of the system time would distort a measured
        // duration.
        p.fTimerStart = std::chrono::steady_clock::now();
    });
    r.AddRoutine("FUNCTION EndTimer: Extended;", [ctx](HostCall& c) {
        auto& p = ctx->Running();
        double seconds = 0;
        // Without a StartTimer the result is 0. The start is cleared after reading, so a second
        // EndTimer also gives 0 and not a longer time.
        if (p.fTimerStart)
            seconds =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - *p.fTimerStart).count();
        p.fTimerStart.reset();
        c.ReturnFloat(seconds);
    });

    DeclareFileRoutines(r);
    DeclareSessionClasses(r);

    r.AddRoutine("PROCEDURE MailSendMessage(aFrom, aOrganization, aTo, aSubject, aMessage: String; "
                 "aAttachments: TStringList);",
                 [](HostCall& c) {
                     // The two empty arguments are the CC and BCC of the shared function, so the
                     // script's subject, argument 3, lands after them. The variant below has both,
                     // which moves subject, message and attachments to 5, 6 and 7.
                     MailSendOneMessage(c.Str(0), c.Str(1), c.Str(2), {}, {}, c.Str(3), c.Str(4),
                                        static_cast<TStringList*>(c.Obj(5)));
                 });
    r.AddRoutine(
        "PROCEDURE MailSendMessageCC(aFrom, aOrganization, aTo, aCC, aBCC, aSubject, aMessage: String; "
        "aAttachments: TStringList);",
        [](HostCall& c) {
            MailSendOneMessage(c.Str(0), c.Str(1), c.Str(2), c.Str(3), c.Str(4), c.Str(5), c.Str(6),
                               static_cast<TStringList*>(c.Obj(7)));
        });
    r.AddRoutine("PROCEDURE SetScriptExecuteThreshold(aMilliseconds: Integer);", [ctx](HostCall& c) {
        auto& p = ctx->Running();
        p.fScriptExecuteElapsedMillisecondThreshold = static_cast<int32_t>(c.Int(0));
    });
}

// The helpers write form fields filled from the request's parameters, so a form shown again after
// an error keeps what the visitor entered. They also keep the field errors, which live on the
// running page and not in the compiled program.
void TcWebScripter::DeclareFormHelpers(pascal::Registry& r) {
    // The routines reach the page that runs now, not the one that compiled them.
    TcPageRunContext* ctx = fRunContext;
    r.AddRoutine("PROCEDURE AddToInput(aStr: String);", [ctx](HostCall& c) {
        auto& p = ctx->Running();
        // Nothing is written yet. The attributes go into each later field, not just the next one,
        // until the script calls this again; an empty string ends them.
        p.fAddToInput = c.Str(0);
    });
    // Shared by AddInputType, AddText and AddHidden. A size or maximum length of 0 or less leaves
    // its attribute out, which is why AddHidden passes two zeros. AddText with 20 and 0 writes a
    // size of 20 and no maximum.
    auto inputType = [ctx](const std::string& aName, const std::string& aType, int64_t aSize,
                           int64_t aMaxLength) {
        auto& p = ctx->Running();
        std::string value = p.ParamValue(aName);
        // "&" too, so that a value such as "&lt;" comes back from the browser as it was typed.
        std::string quoted;
        for (char ch : value)
            quoted += ch == '"'   ? std::string("&quot;")
                      : ch == '&' ? std::string("&amp;")
                                  : std::string(1, ch);
        std::string out = Format("<input type=\"%s\" id=\"%s\" name=\"%s\" ", {aType, aName, aName});
        out += "value=\"" + quoted + "\"";
        if (aSize > 0) out += " size=\"" + std::to_string(aSize) + "\"";
        if (aMaxLength > 0) out += " maxlength=\"" + std::to_string(aMaxLength) + "\"";
        p.EchoN(out + p.ExtraAttributes() + ">");
    };
    r.AddRoutine("PROCEDURE AddInputType(aName, aType: String; aSize, aMaxLength: Integer);",
                 [inputType](HostCall& c) { inputType(c.Str(0), c.Str(1), c.Int(2), c.Int(3)); });
    r.AddRoutine("PROCEDURE AddText(aName: String; aSize, aMaxLength: Integer);",
                 [inputType](HostCall& c) { inputType(c.Str(0), "text", c.Int(1), c.Int(2)); });
    r.AddRoutine("PROCEDURE AddHidden(aName: String);",
                 [inputType](HostCall& c) { inputType(c.Str(0), "hidden", 0, 0); });
    r.AddRoutine("PROCEDURE AddRadio(aName, aValue, aDisplayValue: String);", [ctx](HostCall& c) {
        auto& p = ctx->Running();
        std::string out = Format("<input type=\"radio\" name=\"%s\" value=\"%s\"", {c.Str(0), c.Str(1)});
        // Called once per button of a group: the one whose value equals the parameter exactly,
        // case included, is checked. If none matches, no button is.
        if (p.ParamValue(c.Str(0)) == c.Str(1)) out += " checked";
        p.EchoN(out + p.ExtraAttributes() + ">" + c.Str(2));
    });
    r.AddRoutine("PROCEDURE AddCheck(aName, aCheckedValue: String);", [ctx](HostCall& c) {
        auto& p = ctx->Running();
        std::string out =
            Format("<input type=\"checkbox\" name=\"%s\" value=\"", {c.Str(0)}) + c.Str(1) + "\"";
        // Browsers send nothing for an unticked box, so its parameter then reads as empty and the
        // box stays unticked when the form is shown again, provided that aCheckedValue is not
        // empty.
        if (p.ParamValue(c.Str(0)) == c.Str(1)) out += " checked";
        p.EchoN(out + p.ExtraAttributes() + ">");
    });
    r.AddRoutine("PROCEDURE AddSelect(aName: String; aOptions: TStringList);", [ctx](HostCall& c) {
        auto& p = ctx->Running();
        auto* options = static_cast<TStringList*>(c.Obj(1));
        std::string current = p.ParamValue(c.Str(0));
        p.EchoN(Format("<select name=\"%s\"", {c.Str(0)}) + p.ExtraAttributes() + ">");
        // A nil list gives a select element without options instead of a failure.
        int count = options ? options->Count() : 0;
        for (int i = 0; i < count; ++i) {
            const std::string& line = options->Get(i);
            // Options are lines of the form value=label, split at the first "=": "a=b=c" has the
            // value "a" and the label "b=c". Without "=" the whole line is the value and the label
            // stays empty.
            size_t eq = line.find('=');
            std::string value = line.substr(0, eq);
            std::string label = eq == std::string::npos ? std::string() : line.substr(eq + 1);
            p.EchoN("<option value=\"" + value + "\"" + (value == current ? " selected" : "") + ">" + label +
                    "</option>");
            // Ends the output line after the 50th option, the 100th and so on, since EchoN alone
            // would put a long list on a single line.
            if ((i + 1) % 50 == 0) p.Echo("");
        }
        p.EchoN("</select>");
    });
    r.AddRoutine("PROCEDURE AddTextArea(aName: String; aCols, aRows: Integer);", [ctx](HostCall& c) {
        auto& p = ctx->Running();
        std::string text;
        // The angle brackets are replaced so that the text cannot close the element early, and the
        // ampersand so that a typed "&lt;" comes back as typed. Quotes need no change outside an
        // attribute.
        for (char ch : p.ParamValue(c.Str(0))) {
            if (ch == '&')
                text += "&amp;";
            else if (ch == '<')
                text += "&lt;";
            else if (ch == '>')
                text += "&gt;";
            else
                text += ch;
        }
        // The script names columns before rows, but the element is written with rows first, hence
        // argument 2 before argument 1.
        p.EchoN(Format("<textarea name=\"%s\" rows=\"%d\" cols=\"%d\"", {c.Str(0), c.Int(2), c.Int(1)}) +
                p.ExtraAttributes() + ">" + text + "</textarea>");
    });

    // Field errors.
    r.AddRoutine("PROCEDURE SetParamError(aName: String; aErrorMsg: String);", [ctx](HostCall& c) {
        auto& p = ctx->Running();
        // The list is made with the first error, so its absence means that no field has failed.
        if (!p.fParamErrors) p.fParamErrors = std::make_unique<TStringList>();
        p.fParamErrors->SetValue(c.Str(0), c.Str(1));
    });
    r.AddRoutine("PROCEDURE ParamRequired(aName, aNullValue, aErrorMsg: String);", [ctx](HostCall& c) {
        auto& p = ctx->Running();
        std::string value = p.ParamValue(c.Str(0));
        // aNullValue stands for "nothing chosen": with "0", a parameter of "0" is an error just
        // like an empty one, while "7" passes. An empty aNullValue leaves only the test for empty.
        // A value that passes does not remove an error set earlier.
        if (!value.empty() && value != c.Str(1)) return;
        if (!p.fParamErrors) p.fParamErrors = std::make_unique<TStringList>();
        p.fParamErrors->SetValue(c.Str(0), c.Str(2));
    });
    r.AddRoutine("FUNCTION HasParamError: Boolean;", [ctx](HostCall& c) {
        auto& p = ctx->Running();
        c.ReturnBool(p.fParamErrors && p.fParamErrors->Count() > 0);
    });
    r.AddRoutine("FUNCTION ParamErrors: TcValueStringList;", [ctx](HostCall& c) {
        auto& p = ctx->Running();
        // Hands out the page's own list, not a copy, and the page keeps owning it. It is nil while
        // no error was set, so a script should ask HasParamError first.
        c.ReturnObj(p.fParamErrors.get(), "TcValueStringList");
    });
    r.AddRoutine("FUNCTION GetParamError(aName: String): String", [ctx](HostCall& c) {
        auto& p = ctx->Running();
        c.ReturnStr(p.WrappedParamError(c.Str(0)));
    });
    r.AddRoutine("PROCEDURE EchoParamError(aName, aPreFix, aPostFix: String)", [ctx](HostCall& c) {
        auto& p = ctx->Running();
        std::string error = p.WrappedParamError(c.Str(0));
        // Prefix and postfix are left out too, so a page can call this for each field without
        // leaving empty markup behind.
        if (error.empty()) return;
        p.EchoN(c.Str(1));
        p.EchoN(error);
        p.Echo(c.Str(2));
    });
}

void TcWebScripter::DeclareSessionClasses(pascal::Registry& r) {
    // The session is the object bound to WebSession, except when a script reaches one in another
    // way; the handlers do not check for nil themselves.
    r.AddClass("TcWebSession", "TObject")
        .AddMethod("PROCEDURE Close;", [](HostCall& c) { SessionOf(c).Close(); })
        .AddMethod("PROCEDURE SetTimeOut(aMinutes: Integer);",
                   [](HostCall& c) { SessionOf(c).SetTimeOutMinutes(static_cast<int>(c.Int(0))); })
        .AddMethod("FUNCTION HitCount: Integer;", [](HostCall& c) { c.Return(SessionOf(c).HitCount()); })
        // a new identifier (and cookie) for the visitor's session, as a login
        // should give: an identifier known before it reaches the session no more
        .AddMethod("PROCEDURE RenewID;",
                   [ctx = fRunContext](HostCall& c) {
                       // The renewal needs the connection besides the session, and Self is only
                       // the session. The connection is therefore taken from the page that runs
                       // now.
                       TcWebConnection& connection = ctx->Running().Connection();
                       connection.WebManager().RenewSessionID(SessionOf(c), connection);
                   })
        .AddProperty("ID: String", false, [](HostCall& c) { c.ReturnStr(SessionOf(c).SessionID()); })
        .AddProperty(
            "Data[aName: String]: String", true,
            [](HostCall& c) { c.ReturnStr(SessionOf(c).GetData(c.Str(0))); },
            [](HostCall& c) { SessionOf(c).SetData(c.Str(0), c.Str(1)); }, true)
        .AddProperty("ClientHost: String", false,
                     [](HostCall& c) { c.ReturnStr(SessionOf(c).GetClientHost()); })
        .AddProperty("ClientIP: String", false, [](HostCall& c) { c.ReturnStr(SessionOf(c).ClientIP()); })
        .AddProperty("IsSearchEngine: Boolean", false,
                     [](HostCall& c) { c.ReturnBool(SessionOf(c).IsSearchEngine()); })
        .AddProperty("Cache: TcCache", false,
                     [](HostCall& c) { c.ReturnObj(&SessionOf(c).Cache(), "TcCache"); })
        .AddProperty("Website: TcWebsite", false,
                     [](HostCall& c) { c.ReturnObj(SessionOf(c).LastWebSite(), "TcWebsite"); });
    // Cookies a script sets are HttpOnly and SameSite=Lax unless it says otherwise.
    r.AddClass("TcCookie", "TObject")
        .AddProperty(
            "Name: String", true, [](HostCall& c) { c.ReturnStr(CookieOf(c).Name); },
            [](HostCall& c) { CookieOf(c).Name = c.Str(0); })
        .AddProperty(
            "Value: String", true, [](HostCall& c) { c.ReturnStr(CookieOf(c).Value); },
            [](HostCall& c) { CookieOf(c).Value = c.Str(0); })
        .AddProperty(
            "Expires: TDateTime", true, [](HostCall& c) { c.ReturnFloat(CookieOf(c).Expires); },
            [](HostCall& c) { CookieOf(c).Expires = c.Float(0); })
        .AddProperty(
            "HttpOnly: Boolean", true, [](HostCall& c) { c.ReturnBool(CookieOf(c).HttpOnly); },
            [](HostCall& c) { CookieOf(c).HttpOnly = c.Bool(0); })
        .AddProperty(
            "SameSite: String", true, [](HostCall& c) { c.ReturnStr(CookieOf(c).SameSite); },
            [](HostCall& c) { CookieOf(c).SameSite = c.Str(0); });
    // One class for CookiesIn and CookiesOut; the bound list decides which of the two a call works
    // on.
    r.AddClass("TcCookies", "TObject")
        .AddMethod("FUNCTION Add: TcCookie;",
                   [](HostCall& c) { c.ReturnObj(&CookiesOf(c).emplace_back(), "TcCookie"); })
        .AddMethod("PROCEDURE AddCookie(aCookie: TcCookie);",
                   [](HostCall& c) {
                       auto* cookie = static_cast<TcCookie*>(c.Obj(0));
                       if (!cookie) return;
                       auto& cookies = CookiesOf(c);
                       // Keeps one cookie per name here: a later one with the same name replaces
                       // the first match in its place. Names are compared exactly, case included.
                       for (TcCookie& existing : cookies)
                           if (existing.Name == cookie->Name) {
                               // The script may pass a cookie that it got from this very list, and
                               // then there is nothing to copy.
                               if (&existing != cookie) existing = *cookie;
                               return;
                           }
                       // Stores a copy, so later changes to the script's own cookie object do not
                       // show in the list. A cookie that is already in the list never gets here,
                       // because the loop would have matched its own name.
                       cookies.push_back(*cookie);
                   })
        .AddProperty(
            "Cookie[aName: String]: TcCookie", false,
            [](HostCall& c) {
                // Stays null when no name matches, and the script gets nil. A match is handed out
                // as the entry itself, so setting its Value or Expires changes the list.
                TcCookie* found = nullptr;
                for (TcCookie& cookie : CookiesOf(c))
                    if (cookie.Name == c.Str(0)) {
                        found = &cookie;
                        break;
                    }
                c.ReturnObj(found, "TcCookie");
            },
            {}, true);
    r.AddVariable("WebSession: TcWebSession");
    r.AddVariable("CookiesIn: TcCookies");
    r.AddVariable("CookiesOut: TcCookies");
}

// Must run before each run of the script, because a kept engine would otherwise hold the addresses
// of the previous request's objects. The names are those the declaring methods gave to the
// registry.
void TcWebScripter::SetScriptVariables(TcScript& aScript) {
    // Filled anew from the request, as a repeated call would otherwise add each cookie twice. The
    // entries are copies, so a script that changes CookiesIn leaves the connection's own list as
    // it was.
    fCookiesInList.clear();
    for (const auto& item : fConnection.fCookiesIn) {
        // Only the first "=" separates: "sid=a=b" gives the name "sid" and the value "a=b". Text
        // without "=" becomes a name with an empty value.
        size_t eq = item.Str.find('=');
        TcCookie cookie;
        cookie.Name = item.Str.substr(0, eq);
        if (eq != std::string::npos) cookie.Value = item.Str.substr(eq + 1);
        fCookiesInList.push_back(std::move(cookie));
    }
    // The same object is bound twice: as Params it shows the request's parameters, as Connection
    // its settings and logs.
    aScript.SetVarToInstance("Params", &fConnection);
    aScript.SetVarToInstance("Connection", &fConnection);
    aScript.SetVarToInstance("ContentStream", &fConnection.fContentStream);
    aScript.SetVarToInstance("Variables", &fConnection.fParams);
    aScript.SetVarToInstance("WebServer", &fConnection.WebManager());
    aScript.SetVarToInstance("WebSite", fConnection.WebSite());
    // Null when the request has no session. Routines that go through needSession report this with
    // an error of their own.
    aScript.SetVarToInstance("WebSession", fConnection.Session());
    // The script gets the address of a member and not of a local list, so the cookies stay valid
    // after this method returns and while the page runs.
    aScript.SetVarToInstance("CookiesIn", &fCookiesInList);
    aScript.SetVarToInstance("CookiesOut", &fConnection.fCookiesOut);
}

} // namespace vor
