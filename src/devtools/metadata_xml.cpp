/*
 * Serialises a tree of elements to text and stores it as a file. Write recurses over the tree and
 * sends attribute values through Escape and texts through ElementText, which picks between CDATA
 * and escaped text. What Windows-1252 lacks has become a reference by then, so the later
 * conversion in SaveMetaXML loses nothing from them. Element and attribute names are written as
 * they are, so callers must pass valid XML names.
 */
#include "devtools/metadata_xml.hpp"

#include <fstream>

#include "core/exceptions.hpp"
#include "core/strings.hpp"
#include "core/zlib_pack.hpp"

namespace vor {

namespace {

//! The code point of the UTF-8 sequence at aText[aAt] and its length.
uint32_t CodePoint(const std::string& aText, size_t aAt, size_t& aLength) {
    const auto c = static_cast<unsigned char>(aText[aAt]);
    aLength = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    // A sequence cut short by the end of the text counts as one byte, so no read goes past the
    // end.
    if (aAt + aLength > aText.size()) aLength = 1;
    if (aLength == 1) return c;
    // The mask strips the length bits from the first byte, and each further byte adds six bits: E2
    // 82 AC has length 3, keeps 2 from E2 and ends as 8364, the euro sign.
    uint32_t cp = c & (0x3F >> (aLength - 1));
    for (size_t i = 1; i < aLength; ++i)
        cp = (cp << 6) | (static_cast<unsigned char>(aText[aAt + i]) & 0x3F);
    return cp;
}

//! Whether Windows-1252 has the character.
bool InAnsi(const std::string& aCharacter, uint32_t aCodePoint) {
    if (aCodePoint < 0x80 || (aCodePoint >= 0xA0 && aCodePoint <= 0xFF)) return true;
    // A real "?" has already returned above, so this answer can only mean that the character has
    // no counterpart.
    return Utf8ToAnsi(aCharacter) != "?";
}

//! aText with each character outside Windows-1252 given to aForeign.
template <class F> std::string MapForeign(const std::string& aText, F&& aForeign) {
    std::string out;
    for (size_t i = 0; i < aText.size();) {
        size_t length = 1;
        const uint32_t cp = CodePoint(aText, i, length);
        const std::string character = aText.substr(i, length);
        if (InAnsi(character, cp))
            out += character;
        else
            out += aForeign(cp);
        i += length;
    }
    return out;
}

std::string Reference(uint32_t aCodePoint) {
    return "&#" + std::to_string(aCodePoint) + ";";
}

//! The markup characters as entities: always & < >; " in attribute
//! values; the line breaks as references where a text cannot be CDATA.
//! The Part's four entities only (no apostrophe), as readers expect them.
std::string Escape(const std::string& aValue, bool aQuote, bool aLineBreaks) {
    std::string out;
    for (const char c : aValue) {
        if (c == '&')
            out += "&amp;";
        else if (c == '<')
            out += "&lt;";
        else if (c == '>')
            out += "&gt;";
        else if (c == '"' && aQuote)
            out += "&quot;";
        else if ((c == '\r' || c == '\n') && aLineBreaks)
            out += Reference(uint32_t(static_cast<unsigned char>(c)));
        else
            out += c;
    }
    // This comes last: done before the loop, the "&" of each reference would be escaped as well.
    return MapForeign(out, Reference);
}

bool AllInAnsi(const std::string& aText) {
    bool all = true;
    MapForeign(aText, [&](uint32_t) {
        all = false;
        return std::string();
    });
    return all;
}

std::string ElementText(const std::string& aText) {
    // "a & b" is escaped here and "x < 1" goes into CDATA, but "a]]>b" is escaped below, because
    // it would end the section early.
    if (aText.find_first_of("\r\n<>") == std::string::npos) return Escape(aText, false, false);
    if (aText.find("]]>") == std::string::npos && AllInAnsi(aText)) return "<![CDATA[" + aText + "]]>";
    // what one CDATA section cannot carry whole is escaped text, line
    // breaks as references, so that a reader gets one text back
    return Escape(aText, false, true);
}

void Write(const TcMetaXMLElement& aElement, const std::string& aIndent, std::string& aOut) {
    std::string start = aIndent + "<" + aElement.Name;
    for (const auto& [name, value] : aElement.Attributes)
        start += " " + name + "=\"" + Escape(value, true, false) + "\"";
    start += ">";
    // An element carries either a text or children: Text is not written once there are children.
    if (aElement.Children.empty()) {
        aOut += start + (aElement.Text.empty() ? "" : ElementText(aElement.Text)) + "</" + aElement.Name +
                ">\r\n";
        return;
    }
    aOut += start + "\r\n";
    for (const auto& child : aElement.Children)
        Write(*child, aIndent + "  ", aOut);
    aOut += aIndent + "</" + aElement.Name + ">\r\n";
}

} // namespace

// Each child is allocated on its own, so the returned reference stays valid while more children
// are added to the same parent.
TcMetaXMLElement& TcMetaXMLElement::AddChild(const std::string& aName) {
    Children.push_back(std::make_unique<TcMetaXMLElement>(aName));
    return *Children.back();
}

TcMetaXMLElement& TcMetaXMLElement::AddText(const std::string& aName, const std::string& aText) {
    TcMetaXMLElement& child = AddChild(aName);
    child.Text = aText;
    return child;
}

TcMetaXMLElement& TcMetaXMLElement::Attr(const std::string& aName, const std::string& aValue) {
    Attributes.emplace_back(aName, aValue);
    return *this;
}

std::string WriteMetaXML(const TcMetaXMLElement& aRoot) {
    std::string out;
    Write(aRoot, "", out);
    return out;
}

void SaveMetaXML(const TcMetaXMLElement& aRoot, const std::string& aFileName) {
    std::string bytes = Utf8ToAnsi(WriteMetaXML(aRoot));
    // Compression works on the converted bytes and comes before the file is opened, so when it
    // fails an existing file is still untouched.
    if (EndsText(".dat", aFileName)) {
        std::string packed;
        if (!ZlibPack(bytes.data(), bytes.size(), kZlibDefault, packed))
            RaiseUserErrorFmt("Cannot compress %s.", {aFileName});
        bytes = std::move(packed);
    }
    std::ofstream out(aFileName, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    // Closing flushes the buffer, so the one test after it catches a failed open, write or flush.
    out.close();
    if (!out) RaiseUserErrorFmt("Cannot write %s.", {aFileName});
}

std::string EncodeBase64(const std::string& aBytes) {
    static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((aBytes.size() + 2) / 3 * 4);
    for (size_t i = 0; i < aBytes.size(); i += 3) {
        const size_t n = std::min<size_t>(3, aBytes.size() - i);
        // Three bytes make 24 bits, cut into four groups of six. A lone "M" (4D hex) gives the
        // groups 19 and 16 and thus "TQ==", with "=" for each missing byte.
        uint32_t v = uint32_t(static_cast<unsigned char>(aBytes[i])) << 16;
        if (n > 1) v |= uint32_t(static_cast<unsigned char>(aBytes[i + 1])) << 8;
        if (n > 2) v |= uint32_t(static_cast<unsigned char>(aBytes[i + 2]));
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += n > 1 ? kAlphabet[(v >> 6) & 63] : '=';
        out += n > 2 ? kAlphabet[v & 63] : '=';
    }
    return out;
}

} // namespace vor
