/*
 * Turns a picture mask into a regular expression by recursive descent and tests texts against it.
 * The constructor parses the mask through ToPattern(), compiles the result once and keeps it with
 * its match block in TCode, so Matches() only has to run the compiled code. For example, the mask
 * *2#-? becomes (?:[0-9]){2}\-\p{L}, which fits 12-a.
 */
#include "desktop/controls/picture_mask.hpp"

// Has to stand before the include: it maps the plain pcre2_ names to the 8-bit library, which fits
// the bytes of a std::string.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include "core/exceptions.hpp"
#include "core/format.hpp"

namespace vor {

struct TcPictureMask::TCode {
    pcre2_code* Code = nullptr;
    pcre2_match_data* Match = nullptr;
    ~TCode() {
        if (Match) pcre2_match_data_free(Match);
        if (Code) pcre2_code_free(Code);
    }
};

namespace {

std::string Quote(char aChar) {
    std::string lResult;
    if (std::string_view("\\^$.|?*+()[]{}-/#&~@!;,").find(aChar) != std::string_view::npos) lResult += '\\';
    lResult += aChar;
    return lResult;
}

// A recursive descent over the mask: a sequence ends at the end, at "]" or
// "}" of an enclosing group, or at "," inside alternatives.
class TMaskParser {
public:
    explicit TMaskParser(const std::string& aMask) : fMask(aMask) {}

    std::string Parse() {
        std::string lResult = Sequence(0);
        if (fPos < fMask.size()) Fail();
        return lResult;
    }

private:
    [[noreturn]] void Fail() const { RaiseDeveloperErrorFmt("Invalid picture mask %s.", {fMask}); }

    std::string Sequence(int aDepth) {
        std::string lResult;
        while (fPos < fMask.size()) {
            const char c = fMask[fPos];
            // At depth 0 a comma is an ordinary character. Directly inside [..] it also ends the
            // sequence, and the missing "]" then makes the mask invalid.
            if (c == ']' || c == '}' || (c == ',' && aDepth > 0)) break;
            lResult += Item(aDepth);
        }
        return lResult;
    }

    std::string Item(int aDepth) {
        const char c = fMask[fPos++];
        switch (c) {
        case '#':
            return "[0-9]";
        case '?':
        case '&':
        case '~':
            return "\\p{L}";
        case '@':
        case '!':
            return ".";
        case ';':
            if (fPos >= fMask.size()) Fail();
            return Quote(fMask[fPos++]);
        case '*': {
            std::string lCount;
            while (fPos < fMask.size() && fMask[fPos] >= '0' && fMask[fPos] <= '9')
                lCount += fMask[fPos++];
            if (fPos >= fMask.size()) Fail();
            // The count applies to the one item that follows, which may be a whole group: *3{a,b}
            // gives (?:(?:a|b)){3}.
            const std::string lItem = Item(aDepth);
            return "(?:" + lItem + (lCount.empty() ? ")*" : "){" + lCount + "}");
        }
        case '[': {
            std::string lInner = Sequence(aDepth + 1);
            if (fPos >= fMask.size() || fMask[fPos] != ']') Fail();
            ++fPos;
            return "(?:" + lInner + ")?";
        }
        case '{': {
            std::string lInner = Sequence(aDepth + 1);
            while (fPos < fMask.size() && fMask[fPos] == ',') {
                ++fPos;
                lInner += "|" + Sequence(aDepth + 1);
            }
            if (fPos >= fMask.size() || fMask[fPos] != '}') Fail();
            ++fPos;
            return "(?:" + lInner + ")";
        }
        // Sequence() stops before a closing bracket, so one gets here only straight after a repeat
        // sign.
        case ']':
        case '}':
            Fail();
        default:
            return Quote(c);
        }
    }

    const std::string& fMask;
    size_t fPos = 0;
};

} // namespace

std::string TcPictureMask::ToPattern(const std::string& aMask) {
    return TMaskParser(aMask).Parse();
}

TcPictureMask::TcPictureMask(const std::string& aMask) : fMask(aMask) {
    if (aMask.empty()) return;
    fPattern = ToPattern(aMask);
    int lError = 0;
    PCRE2_SIZE lOffset = 0;
    fCode = std::make_unique<TCode>();
    fCode->Code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(fPattern.data()), fPattern.size(),
                                PCRE2_ANCHORED | PCRE2_ENDANCHORED | PCRE2_UTF | PCRE2_CASELESS, &lError,
                                &lOffset, nullptr);
    // A mask can parse and still fail here, for instance when a repeat count exceeds the 65535
    // that PCRE2 allows.
    if (!fCode->Code) RaiseDeveloperErrorFmt("Invalid picture mask %s.", {aMask});
    // The block is reused by each Matches() call, so calls on the same object must not overlap.
    fCode->Match = pcre2_match_data_create_from_pattern(fCode->Code, nullptr);
}

// Defined here because unique_ptr needs the complete TCode to delete it.
TcPictureMask::~TcPictureMask() = default;

bool TcPictureMask::Matches(const std::string& aText) const {
    if (!fCode || aText.empty()) return true;
    const int lRc = pcre2_match(fCode->Code, reinterpret_cast<PCRE2_SPTR>(aText.data()), aText.size(), 0, 0,
                                fCode->Match, nullptr);
    // Errors are negative too, so text that is not valid UTF-8 counts as not fitting.
    return lRc >= 0;
}

} // namespace vor
