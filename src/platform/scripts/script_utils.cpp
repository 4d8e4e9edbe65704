// The library "IFPS_Utils": general string, number, object, file, date and
// stream routines. Programs are started through the core's process routines,
// never through a shell.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <thread>

#include "core/calendar.hpp"
#include "core/date_time.hpp"
#include "core/exceptions.hpp"
#include "core/file_iterator.hpp"
#include "core/files.hpp"
#include "core/format.hpp"
#include "core/processes.hpp"
#include "core/streams.hpp"
#include "core/strings.hpp"
#include "core/text_routines.hpp"
#include "platform/scripts/script_bindings.hpp"
#include "platform/scripts/script_dialogs.hpp"

namespace vor {

using pascal::HostCall;
using namespace script_binding;
namespace fs = std::filesystem;

namespace {

std::vector<std::string> Strings(const std::vector<Variant>& aValues) {
    std::vector<std::string> result;
    for (const Variant& v : aValues)
        result.push_back(v.AsString());
    return result;
}

// Takes the first three groups from hi and the last two from lo. The generator is local and seeded
// on each call from two device values, so no state is shared between threads.
std::string NewGUIDText() {
    std::random_device device;
    std::mt19937_64 random(static_cast<uint64_t>(device()) << 32 ^ device());
    uint64_t hi = random(), lo = random();
    // The four bits are cleared before they are set, so the third group starts with the digit 4:
    // 0xABCD becomes 0x4BCD.
    hi = (hi & ~0xF000ull) | 0x4000ull;             // version 4
    // Leaves the top two bits of lo as binary 10, so the fourth group starts with 8, 9, A or B:
    // 0xF123 becomes 0xB123.
    lo = (lo & ~(0xC0ull << 56)) | (0x80ull << 56); // variant 1
    return Format("{%.8X-%.4X-%.4X-%.4X-%.12X}",
                  {static_cast<int64_t>(hi >> 32), static_cast<int64_t>((hi >> 16) & 0xFFFF),
                   static_cast<int64_t>(hi & 0xFFFF), static_cast<int64_t>(lo >> 48),
                   static_cast<int64_t>(lo & 0xFFFFFFFFFFFFull)});
}

//! The text limited to what ISO 8859-1 holds; other characters become "?".
std::string Utf8ToLatin1Text(std::string_view aText) {
    std::string result;
    // The lead byte decides cp and the length n, and the step by n skips the continuation bytes. A
    // sequence cut off at the end may push i beyond the size, which just ends the loop.
    for (size_t i = 0; i < aText.size();) {
        unsigned char b = static_cast<unsigned char>(aText[i]);
        uint32_t cp;
        size_t n;
        if (b < 0x80) {
            cp = b;
            n = 1;
        } else if ((b & 0xE0) == 0xC0 && i + 1 < aText.size()) {
            // C3 A9 gives 3 << 6 | 0x29 = 0xE9, which fits Latin-1. The size test in the condition
            // keeps the read of the second byte inside the text; a lead byte that ends the text
            // falls to the last branch.
            cp = (b & 0x1Fu) << 6 | (static_cast<unsigned char>(aText[i + 1]) & 0x3Fu);
            n = 2;
        } else if ((b & 0xF0) == 0xE0) {
            // The value need not be decoded: any marker above 0xFF makes the whole sequence one
            // "?", as for the three bytes E2 82 AC of the euro sign.
            cp = 0x10000; // outside Latin-1 either way
            n = 3;
        } else if ((b & 0xF8) == 0xF0) {
            cp = 0x10000;
            n = 4;
        } else {
            // A stray continuation byte or an invalid lead byte costs one "?" and one step, so the
            // loop can pick up at the next character.
            cp = '?';
            n = 1;
        }
        i += n;
        if (cp > 0xFF) cp = '?';
        // Back to UTF-8, as every text inside the system is.
        if (cp < 0x80) {
            result += static_cast<char>(cp);
        } else {
            // cp is between 0x80 and 0xFF here, so two bytes are enough: 0xE9 becomes C3 A9 again.
            result += static_cast<char>(0xC0 | (cp >> 6));
            result += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }
    return result;
}

TDateTime IncMonthDate(TDateTime aDate, int64_t aMonths) {
    int year, month, day;
    DecodeDate(aDate, year, month, day);
    // Counting in months with a zero-based month carries over year ends in both directions.
    // January 2024 minus one month is 24288 - 1 = 24287, which splits into year 2023 and remainder
    // 11, so December. The split relies on a total that is not negative.
    int64_t total = static_cast<int64_t>(year) * 12 + (month - 1) + aMonths;
    int newYear = static_cast<int>(total / 12), newMonth = static_cast<int>(total % 12) + 1;
    // Cuts the day to the length of the new month: 31 January 2023 plus one month is 28 February.
    int newDay = std::min(day, DaysInMonth(newYear, newMonth));
    // EncodeDate gives a bare date, so the time of day is added back from aDate.
    return EncodeDate(newYear, newMonth, newDay) + (aDate - DateOf(aDate));
}

//! Number masks of the usual form: "0" digits that always show, "#" digits
//! that show when they are not trailing zeros, "," thousand separators in
//! the integer part, "." the decimal point; text around the digits stays.
std::string FormatFloatMask(std::string_view aFormat, double aValue) {
    // The mask runs from the first to the last digit sign; the text on both sides is put back at
    // the end. "EUR 0.00 net" has the mask "0.00".
    size_t first = aFormat.find_first_of("0#"), last = aFormat.find_last_of("0#");
    // Without a digit sign there is no place for the value, so the format comes back unchanged.
    if (first == std::string_view::npos) return std::string(aFormat);
    std::string_view mask = aFormat.substr(first, last - first + 1);
    size_t point = mask.find('.');
    bool thousands = mask.substr(0, point).find(',') != std::string_view::npos;
    int required = 0, optional = 0;
    // Only the counts of the two signs matter below, not their order: "0.0#" gives required 1 and
    // optional 1.
    if (point != std::string_view::npos)
        for (char ch : mask.substr(point + 1)) {
            if (ch == '0') ++required;
            if (ch == '#') ++optional;
        }
    std::string number = FormatFloatFixed(aValue, required + optional, thousands);
    if (optional > 0) {
        size_t dot = number.find('.');
        int trimmed = 0;
        // Takes off at most as many zeros as there are "#" decimals, so the required ones survive:
        // under "0.0#" the text 1.50 becomes 1.5, and 2.00 becomes 2.0.
        while (trimmed < optional && number.back() == '0') {
            number.pop_back();
            ++trimmed;
        }
        // If no decimal is left, the point would end the text, so it goes too: under "0.##" the
        // text 2.00 has become "2." and ends as "2".
        if (number.size() == dot + 1) number.pop_back();
    }
    // An integer part of only "#" drops a lone leading zero.
    std::string_view integerPart = mask.substr(0, point);
    // Under "#.##" the value 0.5 shows as .5, and under "#" a 0 leaves no digit at all. Matching
    // "0." at the very start leaves 10.5 alone.
    if (integerPart.find('0') == std::string_view::npos && (number.rfind("0.", 0) == 0 || number == "0"))
        number.erase(0, 1);
    return std::string(aFormat.substr(0, first)) + number + std::string(aFormat.substr(last + 1));
}

//! A document or address handed to the desktop's opener, as one argument.
void OpenDocument(const std::string& aDocument, const std::string& aCurrentDirectory) {
    // The parameters travel as a single string, so the outer quotes hold a name with spaces
    // together, and a quote inside the name gets a backslash in front.
    std::string quoted = "\"";
    for (char ch : aDocument)
        quoted += ch == '"' ? std::string("\\\"") : std::string(1, ch);
    quoted += "\"";
    int exitCode = 0;
    bool ended = false;
    // An exception while starting the opener is treated like one that did not end or that returned
    // a nonzero code, so the script gets the same user error for all three.
    try {
        ended = ExecuteApplicationAndWait("xdg-open", quoted, 1, aCurrentDirectory, exitCode);
    } catch (const Exception&) {
        ended = false;
    }
    if (!ended || exitCode != 0) RaiseUserErrorFmt("Unable to open %s.", {aDocument});
}

} // namespace

// Registers the types and the constant, then the routines. Each heading is paired with a function
// that reads its arguments by position from 0, one position per parameter name, even where names
// share a type. A change to the parameters of a heading therefore needs the same change to the
// indexes in its body.
void DeclareUtilsLibrary(pascal::Registry& r) {
    r.AddType("TMsgDlgType = (mtWarning, mtError, mtInformation, mtConfirmation, mtCustom)");
    r.AddType("TMsgDlgBtn = (mbYes, mbNo, mbOK, mbCancel, mbAbort, mbRetry, mbIgnore, mbAll, mbNoToAll, "
              "mbYesToAll, mbHelp)");
    r.AddType("TMsgDlgButtons = set of TMsgDlgBtn");
    r.AddType("TDate = TDateTime");
    r.AddConstant("MAXINT: Integer = 2147483647");
    DeclareDialogRoutines(r);

    // strings
    r.AddRoutine("FUNCTION CreateClassID: string;", [](HostCall& c) { c.ReturnStr(NewGUIDText()); });
    // The end is fixed once on the steady clock, so a change of the system time does not alter the
    // wait. A negative argument counts as 0.
    r.AddRoutine("PROCEDURE Sleep(aMilliseconds: Integer);", [](HostCall& c) {
        // in slices, so that a run's time limit (or a stop) ends the wait
        const auto end =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max<int64_t>(0, c.Int(0)));
        // StopDue is asked before each slice, so a stop is noticed after about 50 ms. A wait of
        // 120 ms runs as roughly 50, 50 and 20, because the last slice is cut to the time left.
        for (auto now = std::chrono::steady_clock::now(); now < end; now = std::chrono::steady_clock::now()) {
            if (c.Exec().StopDue()) c.Exec().RaiseStop();
            std::this_thread::sleep_for(
                std::min<std::chrono::steady_clock::duration>(end - now, std::chrono::milliseconds(50)));
        }
    });
    r.AddRoutine(
        "FUNCTION StringListToString(CONST StrLst: TStrings; CONST Separator, LastSeparator: String): "
        "String;",
        [](HostCall& c) { c.ReturnStr(StringListToString(Ref<TStringList>(c, 0), c.Str(1), c.Str(2))); });
    // Each call puts its result in a new list on the heap and passes it to ReturnOwned, so two
    // calls never share a list.
    r.AddRoutine("FUNCTION StringToStringList(aString: String; CONST aSeparator: String): TStringlist;",
                 [](HostCall& c) {
                     ReturnOwned(c, new TStringList(StringToStringList(c.Str(0), c.Str(1))), "TStringList");
                 });
    r.AddRoutine(
        "FUNCTION StringToStringListTrimmed(aString: String; CONST aSeparator: String): TStringlist;",
        [](HostCall& c) {
            ReturnOwned(c, new TStringList(StringToStringListTrimmed(c.Str(0), c.Str(1))), "TStringList");
        });
    r.AddRoutine("PROCEDURE AddStringToStringList(aStrLst: TStrings; aStr: String);",
                 [](HostCall& c) { AddStringToStringList(Ref<TStringList>(c, 0), c.Str(1)); });
    r.AddRoutine("PROCEDURE SplitString(aStr: String; aSeparator: String; VAR aPart1, aPart2: String);",
                 [](HostCall& c) {
                     // VAR parameters are written back by position, and only after SplitString has
                     // returned; an exception in it leaves the script's variables as they were.
                     std::string part1, part2;
                     SplitString(c.Str(0), c.Str(1), part1, part2);
                     c.SetStr(2, part1);
                     c.SetStr(3, part2);
                 });
    r.AddRoutine("FUNCTION RemoveTrailingReturns(aStr: String): String;",
                 [](HostCall& c) { c.ReturnStr(RemoveTrailingReturns(c.Str(0))); });
    r.AddRoutine("FUNCTION CompareText(const S1, S2: string): Integer;",
                 [](HostCall& c) { c.Return(CompareText(c.Str(0), c.Str(1))); });
    r.AddRoutine("FUNCTION Format(aStr: String; aParams: ARRAY OF CONST): String;",
                 [](HostCall& c) { c.ReturnStr(Format(c.Str(0), c.Array(1))); });
    r.AddRoutine("FUNCTION StringReplace(aStr, aOldPattern, aNewPattern: String): String;",
                 [](HostCall& c) { c.ReturnStr(StringReplace(c.Str(0), c.Str(1), c.Str(2), true, true)); });
    r.AddRoutine(
        "FUNCTION FormatName(aFormat: string; aParams: ARRAY OF String; aArgs: ARRAY OF String): string;",
        [](HostCall& c) {
            c.ReturnStr(FormatName(c.Str(0), Strings(c.Array(1)), Strings(c.Array(2)), false));
        });
    r.AddRoutine("FUNCTION FormatFloat(CONST aFormat: String; aValue: Extended): String;",
                 [](HostCall& c) { c.ReturnStr(FormatFloatMask(c.Str(0), c.Float(1))); });
    r.AddRoutine("FUNCTION LowerFirstUpper(CONST aStr: String): String;",
                 [](HostCall& c) { c.ReturnStr(LowerFirstUpper(c.Str(0))); });
    r.AddRoutine("PROCEDURE SaveStringAsUTF8(aStr: String; aFileName: String; aWriteBOM: Boolean);",
                 [](HostCall& c) { SaveStringAsUTF8(c.Str(0), c.Str(1), c.Bool(2)); });
    r.AddRoutine("FUNCTION LoadStringAsUTF8(aFileName: String): String;", [](HostCall& c) {
        std::string text;
        LoadStringAsUTF8(c.Str(0), text);
        c.ReturnStr(text);
    });
    r.AddRoutine("FUNCTION UTF8ToLatin1(CONST aStr: String): String;",
                 [](HostCall& c) { c.ReturnStr(Utf8ToLatin1Text(c.Str(0))); });

    // numbers and objects
    r.AddRoutine("FUNCTION Min(A, B: Integer): Integer;",
                 [](HostCall& c) { c.Return(std::min(c.Int(0), c.Int(1))); });
    r.AddRoutine("FUNCTION Max(A, B: Integer): Integer;",
                 [](HostCall& c) { c.Return(std::max(c.Int(0), c.Int(1))); });
    r.AddRoutine("FUNCTION RoundTwoDecimals(aBedrag: Double): Double;",
                 [](HostCall& c) { c.ReturnFloat(RoundTwoDecimals(c.Float(0))); });
    // The generator is seeded at a thread's first call and continues its sequence on later ones.
    // Random(6) gives 0 to 5. A range of 0 or less gives 0, because the distribution needs an
    // upper bound that is not below the lower one.
    r.AddRoutine("FUNCTION Random(aRange: Integer): Integer;", [](HostCall& c) {
        thread_local std::mt19937 random{std::random_device{}()};
        int64_t range = c.Int(0);
        c.Return(range <= 0 ? 0 : std::uniform_int_distribution<int64_t>(0, range - 1)(random));
    });
    // Does nothing, since Random seeds its own generator; the declaration lets scripts that call
    // it compile.
    r.AddRoutine("PROCEDURE Randomize;", [](HostCall&) {});
    r.AddRoutine("FUNCTION Power(Base, Exponent: Extended): Extended;",
                 [](HostCall& c) { c.ReturnFloat(std::pow(c.Float(0), c.Float(1))); });
    // An object travels as its handle: IntToObject accepts only a live one (or 0, nil).
    r.AddRoutine("FUNCTION IntToObject(aInt: Integer): TObject;", [](HostCall& c) {
        // Deref is called for its check alone and its result is dropped; 0 skips it because nil
        // names no object.
        if (c.Int(0) != 0) c.Exec().Deref(c.Int(0), nullptr);
        c.Return(c.Int(0));
    });
    r.AddRoutine("FUNCTION ObjectToInt(aObject: TObject): Integer;", [](HostCall& c) { c.Return(c.Int(0)); });

    // files and folders
    r.AddRoutine("FUNCTION FileExists(aFileName: String): Boolean;", [](HostCall& c) {
        std::error_code error;
        c.ReturnBool(fs::is_regular_file(c.Str(0), error));
    });
    // Replaces the part from the last dot of the file name and adds a missing dot: report.txt with
    // pdf or .pdf becomes report.pdf. An empty extension just removes the old one.
    r.AddRoutine("FUNCTION ChangeFileExt(CONST FileName, Extension: string): string;", [](HostCall& c) {
        fs::path path(c.Str(0));
        c.ReturnStr(path.replace_extension(c.Str(1)).string());
    });
    // The dot is part of the result: archive.tar.gz gives .gz. A name such as .profile, whose only
    // dot comes first, has no extension.
    r.AddRoutine("FUNCTION ExtractFileExt(CONST FileName: string): string;",
                 [](HostCall& c) { c.ReturnStr(fs::path(c.Str(0)).extension().string()); });
    r.AddRoutine("FUNCTION ExtractFileName(CONST FileName: string): string;",
                 [](HostCall& c) { c.ReturnStr(fs::path(c.Str(0)).filename().string()); });
    // Completes the name from the current directory and resolves . and .. by text alone, so the
    // file need not exist and links are not followed: a/../b.txt in /srv gives /srv/b.txt.
    r.AddRoutine("FUNCTION ExpandFileName(CONST aFileName: string): string;",
                 [](HostCall& c) { c.ReturnStr(fs::absolute(c.Str(0)).lexically_normal().string()); });
    // Keeps the closing slash, so a file name can be appended directly: /srv/a.txt gives /srv/. A
    // name without a slash gives an empty text.
    r.AddRoutine("FUNCTION ExtractFilePath(const aFileName: string): string;", [](HostCall& c) {
        const std::string& name = c.Str(0);
        size_t slash = name.find_last_of('/');
        c.ReturnStr(slash == std::string::npos ? std::string() : name.substr(0, slash + 1));
    });
    // Creates missing parents too and accepts an existing folder. No error_code is passed, so a
    // failure raises an exception.
    r.AddRoutine("PROCEDURE ForceDirectories(aDirectory: String);",
                 [](HostCall& c) { fs::create_directories(c.Str(0)); });
    // fs::remove would also delete an empty folder; the test for a regular file prevents that.
    r.AddRoutine("FUNCTION DeleteFile(aFileName: String): Boolean;", [](HostCall& c) {
        std::error_code error;
        c.ReturnBool(fs::is_regular_file(c.Str(0), error) && fs::remove(c.Str(0), error));
    });
    r.AddRoutine("PROCEDURE CopyFile(aSourceFilename, aDestinationFilename: String; aOverwrite: Boolean);",
                 [](HostCall& c) { CopyFile(c.Str(0), c.Str(1), c.Bool(2)); });
    // When remove_all fails it returns the largest unsigned value, which would pass the test for
    // more than 0, so error must be checked after it. False can also mean that part of the tree is
    // already gone.
    r.AddRoutine("FUNCTION DelTree(CONST aPath: String): Boolean;", [](HostCall& c) {
        std::error_code error;
        c.ReturnBool(fs::is_directory(c.Str(0), error) && fs::remove_all(c.Str(0), error) > 0 && !error);
    });
    r.AddRoutine(
        "PROCEDURE ScanFolder(CONST aFolder, aFileMask: String; aFiles: TStringList; aRecursive: Boolean);",
        [](HostCall& c) { ScanFolder(c.Str(0), c.Str(1), Ref<TStringList>(c, 2), c.Bool(3)); });
    // The core routine takes the recursion flag before the folder list, while the heading has it
    // last; hence index 4 comes ahead of index 3.
    r.AddRoutine("PROCEDURE ScanFolderFF(CONST aFolder, aFileMask: String; aFiles, aFolders: TStringList; "
                 "aRecursive: Boolean);",
                 [](HostCall& c) {
                     ScanFolderFF(c.Str(0), c.Str(1), Ref<TStringList>(c, 2), c.Bool(4),
                                  Ref<TStringList>(c, 3));
                 });
    // -1 marks a size that could not be read, such as that of a missing file, and so differs from
    // the 0 of an empty file.
    r.AddRoutine("FUNCTION FileSize(CONST aFileName: string): Int64;", [](HostCall& c) {
        std::error_code error;
        auto size = fs::file_size(c.Str(0), error);
        c.Return(error ? -1 : static_cast<int64_t>(size));
    });
    r.AddRoutine("FUNCTION GetTempPath: String;", [](HostCall& c) {
        std::string path = fs::temp_directory_path().string();
        if (path.empty() || path.back() != '/') path += '/';
        c.ReturnStr(path.substr(0, 260));
    });
    r.AddRoutine("FUNCTION ConvertToFilename(aStr: String): String;",
                 [](HostCall& c) { c.ReturnStr(ConvertToFilename(c.Str(0))); });

    // dates
    r.AddRoutine("FUNCTION IncMonth(const Date: TDateTime; NumberOfMonths: Integer): TDateTime;",
                 [](HostCall& c) { c.ReturnFloat(IncMonthDate(c.Float(0), c.Int(1))); });
    r.AddRoutine("FUNCTION StrToTime(CONST aStr: String): TDateTime;",
                 [](HostCall& c) { c.ReturnFloat(StrToTime(c.Str(0))); });
    // One body serves both names, so a change to it affects AddYear and IncYear alike.
    for (const char* decl : {"FUNCTION AddYear(aDate: TDate; aYears: Integer): TDate;",
                             "FUNCTION IncYear(aDate: TDate; aYears: Integer): TDate;"})
        r.AddRoutine(decl,
                     [](HostCall& c) { c.ReturnFloat(AddYear(c.Float(0), static_cast<int>(c.Int(1)))); });
    r.AddRoutine("FUNCTION FirstDayOfMonth(aDate: TDate; aThreshold: Integer): TDate;",
                 [](HostCall& c) { c.ReturnFloat(FirstDayOfMonth(c.Float(0), static_cast<int>(c.Int(1)))); });
    r.AddRoutine("FUNCTION GetFirstDateInWeek(aYear, aWeekNr: Integer): TDate;", [](HostCall& c) {
        c.ReturnFloat(GetFirstDateInWeek(static_cast<int>(c.Int(0)), static_cast<int>(c.Int(1))));
    });
    r.AddRoutine("PROCEDURE GetWeekOfDate(aDate: TDate; VAR aYear, aWeek: Integer);", [](HostCall& c) {
        int year = 0, week = 0;
        GetWeekOfDate(c.Float(0), year, week);
        c.SetInt(1, year);
        c.SetInt(2, week);
    });
    r.AddRoutine("FUNCTION AddWorkingDays(aStartDate: TDate; aAddWorkingDays: Integer): TDate;",
                 [](HostCall& c) { c.ReturnFloat(AddWorkingDays(c.Float(0), static_cast<int>(c.Int(1)))); });
    r.AddRoutine("FUNCTION GetAgeInWorkingDays(aStartDate, aEndDate: TDateTime): Integer;",
                 [](HostCall& c) { c.Return(GetAgeInWorkingDays(c.Float(0), c.Float(1))); });
    r.AddRoutine(
        "FUNCTION AddWorkingHours(aDateTime: TDateTime; aNrOfHours: Integer): TDateTime;",
        [](HostCall& c) { c.ReturnFloat(AddWorkingHours(c.Float(0), static_cast<double>(c.Int(1)))); });
    r.AddRoutine("FUNCTION IsWorkingDay(aDate: TDateTime): Boolean;",
                 [](HostCall& c) { c.ReturnBool(IsWorkingDay(c.Float(0))); });
    r.AddRoutine("FUNCTION GetFirstWorkingDay(aDate: TDateTime): TDateTime;",
                 [](HostCall& c) { c.ReturnFloat(GetFirstWorkingDay(c.Float(0))); });

    // streams
    r.AddRoutine("PROCEDURE WriteStringToStream(aStream: TStream; CONST aStr: String);",
                 [](HostCall& c) { WriteStringToStream(Ref<TStream>(c, 0), c.Str(1)); });
    r.AddRoutine("FUNCTION ReadStringFromStream(aStream: TStream; aMaxLength: Integer): String;",
                 [](HostCall& c) {
                     c.ReturnStr(ReadStringFromStream(Ref<TStream>(c, 0), static_cast<int32_t>(c.Int(1))));
                 });
    r.AddRoutine("PROCEDURE WriteStringlistToStream(aStream: TStream; aStrLst: TStringList);",
                 [](HostCall& c) { WriteStringlistToStream(Ref<TStream>(c, 0), Ref<TStringList>(c, 1)); });
    r.AddRoutine("PROCEDURE ReadStringlistFromStream(aStream: TStream; aStrLst: TStringList);",
                 [](HostCall& c) { ReadStringlistFromStream(Ref<TStream>(c, 0), Ref<TStringList>(c, 1)); });

    // programs: started directly, without a shell
    r.AddRoutine(
        "PROCEDURE ExecuteApplication(CONST aApplicationFilename, aParameters: String; aShowCommand: Word; "
        "CONST aCurrentDirectory: String);",
        [](HostCall& c) {
            // An empty program name means that aParameters is a document or address to open. That
            // path waits for the opener, raises an error on failure and does not use aShowCommand.
            if (c.Str(0).empty())
                OpenDocument(c.Str(1), c.Str(3));
            else
                ExecuteApplication(c.Str(0), c.Str(1), static_cast<int>(c.Int(2)), false, c.Str(3));
        });
    r.AddRoutine("PROCEDURE ExecuteApplicationAndWait(CONST aApplicationFilename, aParameters: String; "
                 "aShowCommand: Word; CONST aCurrentDirectory: String; VAR aExitCode: Integer);",
                 [](HostCall& c) {
                     // The exit code goes through a local, so the script's variable is set only
                     // once the call has returned without an exception.
                     int exitCode = 0;
                     ExecuteApplicationAndWait(c.Str(0), c.Str(1), static_cast<int>(c.Int(2)), c.Str(3),
                                               exitCode);
                     c.SetInt(4, exitCode);
                 });
}

} // namespace vor
