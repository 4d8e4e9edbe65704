/*
 * Reads XML bytes or text into a tree of TcXMLNode objects and writes such a tree back as indented
 * XML. Each load function ends in Parse, which settles the encoding, lets expat's callbacks fill a
 * temporary DomNode tree through one shared ParseState, and then has BuildXMLNodeTree reduce that
 * tree according to the read mode. Each save function goes through TcXMLNode::SaveXMLNode, which
 * collects lines in a string list; files and streams then get ANSI bytes, strings do not.
 * Malformed or too deeply nested input throws EXMLParseError before a TcXMLNode tree is begun.
 */
#include "core/xml_node.hpp"

#include <expat.h>

#include <cstring>
#include <vector>

namespace vor {

namespace {

// Deeper nesting than this is refused: the tree is built and freed recursively.
constexpr int kMaxDepth = 2000;

// --- UTF-8 helpers -----------------------------------------------------------

void AppendUtf8(std::string& aOut, uint32_t aCode) {
    // The size of the code picks one to four bytes: 0xE9 gives C3 A9, 0x20AC gives E2 82 AC. The
    // range is not checked here; DecodeXMLEntities filters out surrogates and codes above 0x10FFFF
    // first.
    if (aCode < 0x80) {
        aOut += static_cast<char>(aCode);
    } else if (aCode < 0x800) {
        aOut += static_cast<char>(0xC0 | (aCode >> 6));
        aOut += static_cast<char>(0x80 | (aCode & 0x3F));
    } else if (aCode < 0x10000) {
        aOut += static_cast<char>(0xE0 | (aCode >> 12));
        aOut += static_cast<char>(0x80 | ((aCode >> 6) & 0x3F));
        aOut += static_cast<char>(0x80 | (aCode & 0x3F));
    } else {
        aOut += static_cast<char>(0xF0 | (aCode >> 18));
        aOut += static_cast<char>(0x80 | ((aCode >> 12) & 0x3F));
        aOut += static_cast<char>(0x80 | ((aCode >> 6) & 0x3F));
        aOut += static_cast<char>(0x80 | (aCode & 0x3F));
    }
}

// Reads the code point at aPos and advances; a byte that starts no valid
// sequence counts as that byte's own code.
uint32_t NextCodePoint(std::string_view aText, size_t& aPos) {
    // aPos must be below the text's size; both callers test that before the call.
    const unsigned char c = static_cast<unsigned char>(aText[aPos]);
    size_t extra = 0;
    if (c >= 0xC2 && c <= 0xDF)
        extra = 1;
    else if (c >= 0xE0 && c <= 0xEF)
        extra = 2;
    else if (c >= 0xF0 && c <= 0xF4)
        extra = 3;
    // A sequence cut off by the end of the text also counts as a single byte, which keeps the loop
    // below within the text.
    if (extra == 0 || aText.size() - aPos <= extra) {
        ++aPos;
        return c;
    }
    // The mask keeps five, four or three payload bits of the lead byte for one, two or three
    // following bytes. For C3 A9, 0xC3 & 0x1F is 3, and 3 << 6 | 0x29 gives 0xE9.
    uint32_t code = c & (0x3Fu >> extra);
    for (size_t i = 1; i <= extra; ++i) {
        const unsigned char cc = static_cast<unsigned char>(aText[aPos + i]);
        if ((cc & 0xC0) != 0x80) {
            // Only the lead byte is consumed, so the byte that broke the sequence is read afresh
            // by the next call.
            ++aPos;
            return c;
        }
        code = (code << 6) | (cc & 0x3Fu);
    }
    aPos += extra + 1;
    return code;
}

// --- the parsed document -------------------------------------------------------

struct DomNode {
    // The kind decides which fields are filled: Element uses name, attributes and children,
    // Document only children, Instruction only name, and the others only value.
    enum Kind { Document, Element, Text, CData, Comment, Instruction } kind;
    std::string name;
    std::vector<std::pair<std::string, std::string>> attributes;
    std::string value;
    std::vector<std::unique_ptr<DomNode>> children;
    explicit DomNode(Kind aKind) : kind(aKind) {}
};

// Shared by the expat callbacks during one parse. It must not be moved: open holds the address of
// document, and expat holds the address of the whole state.
struct ParseState {
    XML_Parser parser = nullptr;
    DomNode document{DomNode::Document};
    // The path from the document to the innermost open element; new nodes are attached to its last
    // entry.
    std::vector<DomNode*> open{&document};
    bool inCData = false;
    bool tooDeep = false;

    // The returned pointer stays valid while children grows, because the vector relocates only the
    // owning pointers and not the nodes.
    DomNode* Add(DomNode::Kind aKind) {
        auto node = std::make_unique<DomNode>(aKind);
        DomNode* raw = node.get();
        open.back()->children.push_back(std::move(node));
        return raw;
    }
};

void XMLCALL OnStart(void* aData, const XML_Char* aName, const XML_Char** aAtts) {
    auto* s = static_cast<ParseState*>(aData);
    // The document is counted too, so the size equals the depth of the element now starting: level
    // 2000 is accepted, level 2001 stops the parser.
    if (static_cast<int>(s->open.size()) > kMaxDepth) {
        s->tooDeep = true;
        XML_StopParser(s->parser, XML_FALSE);
        return;
    }
    DomNode* node = s->Add(DomNode::Element);
    node->name = aName;
    for (int i = 0; aAtts[i] != nullptr; i += 2)
        node->attributes.emplace_back(aAtts[i], aAtts[i + 1]);
    s->open.push_back(node);
}

void XMLCALL OnEnd(void* aData, const XML_Char*) {
    auto* s = static_cast<ParseState*>(aData);
    // After a stop expat may still report the end of the refused element. It was never pushed, so
    // popping would close its parent instead. The size test keeps the document at the bottom.
    if (!s->tooDeep && s->open.size() > 1) s->open.pop_back();
}

void XMLCALL OnText(void* aData, const XML_Char* aText, int aLength) {
    auto* s = static_cast<ParseState*>(aData);
    if (s->tooDeep) return; // the parser is being stopped
    DomNode* parent = s->open.back();
    if (parent->kind == DomNode::Document) return; // white space outside the root
    const DomNode::Kind kind = s->inCData ? DomNode::CData : DomNode::Text;
    DomNode* last = parent->children.empty() ? nullptr : parent->children.back().get();
    // Adjacent pieces of one text (expat splits at lines and references) are one node.
    if (last == nullptr || last->kind != kind) last = s->Add(kind);
    last->value.append(aText, static_cast<size_t>(aLength));
}

void XMLCALL OnStartCData(void* aData) {
    auto* s = static_cast<ParseState*>(aData);
    // Each section gets a node at once, so adjacent sections stay apart and OnText finds a CData
    // node to append to.
    s->Add(DomNode::CData);
    s->inCData = true;
}

void XMLCALL OnEndCData(void* aData) {
    static_cast<ParseState*>(aData)->inCData = false;
}

void XMLCALL OnComment(void* aData, const XML_Char* aText) {
    // The comment's text is not used later, but its node counts as a child: an element holding
    // text and a comment is not text-only and is not simplified.
    static_cast<ParseState*>(aData)->Add(DomNode::Comment)->value = aText;
}

void XMLCALL OnInstruction(void* aData, const XML_Char* aTarget, const XML_Char*) {
    static_cast<ParseState*>(aData)->Add(DomNode::Instruction)->name = aTarget;
}

// Windows-1252, which expat does not know itself; the mapping comes from the
// core's own ANSI conversion.
int XMLCALL OnUnknownEncoding(void*, const XML_Char* aName, XML_Encoding* aInfo) {
    if (!SameText(aName, "windows-1252") && !SameText(aName, "cp1252")) return XML_STATUS_ERROR;
    for (int i = 0; i < 256; ++i) {
        const std::string utf8 = AnsiToUtf8(std::string(1, static_cast<char>(i)));
        size_t pos = 0;
        // expat takes -1 as a byte that is invalid in this encoding.
        aInfo->map[i] = utf8.empty() ? -1 : static_cast<int>(NextCodePoint(utf8, pos));
    }
    aInfo->data = nullptr;
    // No map entry announces a multi-byte sequence, so expat needs no converter.
    aInfo->convert = nullptr;
    aInfo->release = nullptr;
    return XML_STATUS_OK;
}

// True when the bytes name their own encoding (a byte-order mark or an
// encoding in the XML declaration).
bool DeclaresEncoding(std::string_view aBytes) {
    if (aBytes.substr(0, 3) == "\xEF\xBB\xBF" || aBytes.substr(0, 2) == "\xFF\xFE" ||
        aBytes.substr(0, 2) == "\xFE\xFF")
        return true;
    if (aBytes.substr(0, 5) != "<?xml") return false;
    // Searching only the declaration keeps the word "encoding" in the content from counting.
    const std::string_view decl = aBytes.substr(0, aBytes.find("?>"));
    return decl.find("encoding") != std::string_view::npos;
}

// --- building the node tree ------------------------------------------------------

void BuildXMLNodeTree(const DomNode& aXmlNode, TcXMLNode& aTarget, TcXMLReadMode aMode) {
    switch (aXmlNode.kind) {
    case DomNode::Document:
    case DomNode::Comment:
    case DomNode::Instruction:
        // Only the document has children here, so comments and instructions add nothing to the
        // target.
        for (const auto& child : aXmlNode.children)
            BuildXMLNodeTree(*child, aTarget, aMode);
        break;
    case DomNode::Element: {
        const bool hasAttributes = !aXmlNode.attributes.empty();
        const bool textOnly =
            aXmlNode.children.size() == 1 && aXmlNode.children[0]->kind == DomNode::Text && !hasAttributes;
        if (textOnly && aMode == xrmSimplifyAll) {
            // The element gets no node of its own: an element a holding 5 becomes the value a=5 of
            // its parent.
            aTarget.Add(aXmlNode.name, DecodeXMLEntities(aXmlNode.children[0]->value));
        } else if (textOnly && aMode == xrmSimplifyText) {
            TcXMLNode* node = aTarget.Add(std::make_unique<TcXMLNode>(aXmlNode.name));
            // The text is stored without the line feed test of the Text case below, so text
            // starting with a line break is kept here.
            node->Add(kXMLTextName, DecodeXMLEntities(aXmlNode.children[0]->value));
        } else {
            TcXMLNode* node = aTarget.Add(std::make_unique<TcXMLNode>(aXmlNode.name));
            for (const auto& [name, value] : aXmlNode.attributes)
                if (!value.empty() && value[0] != '\n') node->Add(name, DecodeXMLEntities(value));
            for (const auto& child : aXmlNode.children)
                BuildXMLNodeTree(*child, *node, aMode);
        }
        break;
    }
    case DomNode::Text:
        // Drops the indentation between elements. XML parsers turn CR LF into one line feed, so
        // this test covers both line endings.
        if (!aXmlNode.value.empty() && aXmlNode.value[0] != '\n')
            aTarget.Add(kXMLTextName, DecodeXMLEntities(aXmlNode.value));
        break;
    case DomNode::CData:
        // CDATA content is literal, so number references in it are not decoded and a leading line
        // feed is kept.
        if (!aXmlNode.value.empty()) aTarget.Add(kXMLTextName, aXmlNode.value);
        break;
    }
}

// Parses bytes; aForcedEncoding overrides what the document says (nullptr: its own).
std::unique_ptr<TcXMLNode> Parse(std::string_view aBytes, const char* aForcedEncoding, TcXMLReadMode aMode) {
    // With no declared encoding, valid UTF-8 is left to expat's default; other bytes are read as
    // Windows-1252, which expat requests through OnUnknownEncoding.
    if (aForcedEncoding == nullptr && !DeclaresEncoding(aBytes) && !IsValidUtf8(aBytes))
        aForcedEncoding = "windows-1252";
    ParseState state;
    state.parser = XML_ParserCreate(aForcedEncoding);
    if (state.parser == nullptr) throw EXMLParseError("Out of memory creating the XML parser");
    // Releases the parser on each way out, including the throws below.
    struct Free {
        XML_Parser p;
        ~Free() { XML_ParserFree(p); }
    } freeParser{state.parser};
    XML_SetUserData(state.parser, &state);
    XML_SetElementHandler(state.parser, OnStart, OnEnd);
    XML_SetCharacterDataHandler(state.parser, OnText);
    XML_SetCdataSectionHandler(state.parser, OnStartCData, OnEndCData);
    XML_SetCommentHandler(state.parser, OnComment);
    XML_SetProcessingInstructionHandler(state.parser, OnInstruction);
    XML_SetUnknownEncodingHandler(state.parser, OnUnknownEncoding, nullptr);

    // Fed in pieces, so inputs beyond the int range of one call are fine.
    constexpr size_t kPiece = 1 << 20;
    XML_Status status = XML_STATUS_OK;
    size_t pos = 0;
    // The body runs at least once, so empty input still reaches expat as a final piece and is
    // reported as an error. An input of 2.5 MiB takes three calls, the last one marked final.
    do {
        const size_t n = std::min(kPiece, aBytes.size() - pos);
        const bool last = pos + n == aBytes.size();
        status =
            XML_Parse(state.parser, aBytes.data() + pos, static_cast<int>(n), last ? XML_TRUE : XML_FALSE);
        pos += n;
    } while (status == XML_STATUS_OK && pos < aBytes.size());
    // Tested before the status, because stopping the parser also sets an error status, with a less
    // helpful message.
    if (state.tooDeep) throw EXMLParseError::CreateFmt("XML nested deeper than %d elements", {kMaxDepth});
    if (status != XML_STATUS_OK)
        throw EXMLParseError::CreateFmt("%s (line %d, column %d)",
                                        {XML_ErrorString(XML_GetErrorCode(state.parser)),
                                         static_cast<int64_t>(XML_GetCurrentLineNumber(state.parser)),
                                         static_cast<int64_t>(XML_GetCurrentColumnNumber(state.parser)) + 1});
    // The error texts above need the parser and the tree below needs only state, so nothing is
    // built from a failed parse.
    auto root = std::make_unique<TcXMLNode>(kXMLDocumentName);
    BuildXMLNodeTree(state.document, *root, aMode);
    return root;
}

std::string JoinLines(const TStringList& aLines) {
    return aLines.Text();
}

} // namespace

// Searches depth first, starting with this node, and returns the first exact match in document
// order. The result still belongs to the tree.
TcXMLNode* TcXMLNode::FindNodeByName(std::string_view aElementName) {
    if (fName == aElementName) return this;
    for (const auto& child : fNodeList)
        if (TcXMLNode* found = child->FindNodeByName(aElementName)) return found;
    return nullptr;
}

// Gives only this node's own text, not that of its children; empty when it has none.
std::string TcXMLNode::Text() const {
    const int32_t index = fValueList.IndexOf(kXMLTextName);
    return index < 0 ? std::string() : fValueList.GetValueByIndex(index);
}

std::string EncodeXMLValue(std::string_view aValue, bool aEncode) {
    if (!aEncode) {
        if (aValue.find_first_of("\r\n<>") != std::string_view::npos)
            return "<![CDATA[" + std::string(aValue) + "]]>";
        return std::string(aValue);
    }
    std::string out;
    out.reserve(aValue.size());
    for (size_t pos = 0; pos < aValue.size();) {
        const uint32_t code = NextCodePoint(aValue, pos);
        // Carriage returns are dropped, so CR LF is written as the single reference &#010;.
        if (code == '\r') continue;
        if (code >= 0x20 && code <= 0x7E && code != '"' && code != '&' && code != '\'' && code != '<' &&
            code != '>') {
            out += static_cast<char>(code);
        } else {
            char buf[16];
            // At least three digits: & becomes &#038;, é becomes &#233;. NextCodePoint yields at
            // most seven digits, so the buffer is large enough. Encoded values are therefore plain
            // ASCII, which a later ANSI conversion cannot damage.
            std::snprintf(buf, sizeof buf, "&#%03u;", code);
            out += buf;
        }
    }
    return out;
}

void TcXMLNode::SaveXMLNode(TStringList& aStrLst, const std::string& aIndent, bool aEncode) const {
    if (fName == kXMLDocumentName) {
        // The document node is only a container: its children are written at the same indent,
        // without a tag around them.
        for (const auto& child : fNodeList)
            child->SaveXMLNode(aStrLst, aIndent, aEncode);
        return;
    }
    std::string start = aIndent + "<" + fName;
    std::string text;
    for (int32_t i = 0; i < fValueList.Count(); ++i) {
        // The value under kXMLTextName becomes the element's content, the others become
        // attributes. A tree read with xrmSimplifyAll is thus written with its simple elements as
        // attributes.
        if (fValueList.GetName(i) == kXMLTextName) {
            text = EncodeXMLValue(fValueList.GetValueByIndex(i), aEncode);
            continue;
        }
        start += " " + fValueList.GetName(i) + "=\"" +
                 EncodeXMLValue(fValueList.GetValueByIndex(i), aEncode) + "\"";
    }
    start += ">";
    const std::string end = "</" + fName + ">";
    if (fNodeList.Count() == 0) {
        // A node without children stays on one line, so no white space is added to its text.
        aStrLst.Add(start + text + end);
        return;
    }
    aStrLst.Add(start);
    const std::string inner = aIndent + "  ";
    if (!text.empty()) aStrLst.Add(inner + text);
    for (const auto& child : fNodeList)
        child->SaveXMLNode(aStrLst, inner, aEncode);
    aStrLst.Add(aIndent + end);
}

void TcXMLNode::SaveXMLToFile(const std::string& aFilename, bool aEncode) const {
    TStringList lines;
    SaveXMLNode(lines, "", aEncode);
    // No XML declaration is written. Unencoded non-ASCII text is read back through the
    // Windows-1252 fallback in Parse, which applies when the bytes are not valid UTF-8.
    SaveStringToFile(aFilename, Utf8ToAnsi(JoinLines(lines)));
}

void TcXMLNode::SaveXMLToStream(TStream& aStream, bool aEncode) const {
    TStringList lines;
    SaveXMLNode(lines, "", aEncode);
    const std::string bytes = Utf8ToAnsi(JoinLines(lines));
    // Writes at the stream's current position, whereas LoadXMLFromStream rewinds and reads from
    // the start.
    aStream.WriteBuffer(bytes.data(), bytes.size());
}

std::unique_ptr<TcXMLNode> LoadXMLFromFile(const std::string& aFilename, TcXMLReadMode aReadMode) {
    return Parse(LoadFileToString(aFilename), nullptr, aReadMode);
}

std::unique_ptr<TcXMLNode> LoadXMLFromString(std::string_view aXMLStr, TcXMLReadMode aReadMode) {
    // A string is text already: its declaration's encoding does not apply.
    if (aXMLStr.substr(0, 3) == "\xEF\xBB\xBF") aXMLStr.remove_prefix(3);
    // Forcing UTF-8 also rules out the Windows-1252 fallback, so invalid UTF-8 raises
    // EXMLParseError.
    return Parse(aXMLStr, "UTF-8", aReadMode);
}

std::unique_ptr<TcXMLNode> LoadXMLFromStream(TStream& aStream, TcXMLReadMode aReadMode) {
    aStream.SetPosition(0);
    std::string bytes(static_cast<size_t>(aStream.Size()), '\0');
    if (!bytes.empty()) aStream.ReadBuffer(bytes.data(), bytes.size());
    return Parse(bytes, nullptr, aReadMode);
}

void SaveXMLToFile(const TcXMLNode& aRoot, const std::string& aFilename) {
    aRoot.SaveXMLToFile(aFilename, true);
}

std::string SaveXMLToString(const TcXMLNode& aRoot) {
    TStringList lines;
    aRoot.SaveXMLNode(lines, "", true);
    // Not converted to ANSI, which suits LoadXMLFromString, as that reads UTF-8.
    return JoinLines(lines);
}

void SaveXMLToStringList(TStringList& aList, const TcXMLNode& aNode, const std::string& aIndent) {
    aNode.SaveXMLNode(aList, aIndent, true);
}

// Decodes decimal references only: &#233; becomes C3 A9, while named and hexadecimal ones are
// copied unchanged.
std::string DecodeXMLEntities(std::string_view aText) {
    std::string out;
    out.reserve(aText.size());
    for (size_t i = 0; i < aText.size();) {
        if (aText[i] == '&' && i + 1 < aText.size() && aText[i + 1] == '#') {
            size_t j = i + 2;
            uint32_t code = 0;
            bool overflow = false;
            while (j < aText.size() && aText[j] >= '0' && aText[j] <= '9') {
                code = code * 10 + static_cast<uint32_t>(aText[j] - '0');
                // The flag stays set, so a long number that wraps round to a small code is still
                // refused.
                if (code > 0x10FFFF) overflow = true;
                ++j;
            }
            const bool valid = !overflow && !(code >= 0xD800 && code <= 0xDFFF);
            // A reference without digits, &#;, becomes a space, but an explicit zero, &#0;, is
            // left as it stands.
            if (j < aText.size() && aText[j] == ';' && valid && (code != 0 || j == i + 2)) {
                AppendUtf8(out, j == i + 2 ? ' ' : code);
                i = j + 1;
                continue;
            }
        }
        // After a refused reference only the ampersand is copied here; its remaining characters
        // follow as ordinary text.
        out += aText[i++];
    }
    return out;
}

} // namespace vor
