// The metadata XML: the document in which an application's views, lookups,
// configuration items and search filters travel to another database.
//
// Lines end in CR LF; each level of nesting indents by two blanks; an
// element with children has its start and end tags on lines of their own,
// one without them is one line (never an empty-element tag). Attributes
// keep the order they were added in; their values escape &, <, > and ".
// A text holding a line break or an angle bracket is a CDATA section; any
// other text escapes &.
//
// The file is ANSI (Windows-1252) without declaration; a character that
// code page lacks is written as a character reference, so no text is lost.
// A text that one CDATA section cannot carry (it holds "]]>" or such a
// character) is written as escaped text instead, its line breaks as
// references. A file name ending in ".dat" gets the same text as one zlib
// stream.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace vor {

struct TcMetaXMLElement {
    explicit TcMetaXMLElement(std::string aName) : Name(std::move(aName)) {}
    TcMetaXMLElement& AddChild(const std::string& aName);
    //! The child aName with the text aText.
    TcMetaXMLElement& AddText(const std::string& aName, const std::string& aText);
    TcMetaXMLElement& Attr(const std::string& aName, const std::string& aValue);

    std::string Name;
    std::vector<std::pair<std::string, std::string>> Attributes;
    std::string Text;
    std::vector<std::unique_ptr<TcMetaXMLElement>> Children;
};

//! The document as UTF-8 text (characters outside Windows-1252 already as references).
std::string WriteMetaXML(const TcMetaXMLElement& aRoot);
//! Writes the document as ANSI, compressed when the name ends in ".dat"
//! (case ignored); raises a user error when the file cannot be written.
void SaveMetaXML(const TcMetaXMLElement& aRoot, const std::string& aFileName);

//! MIME Base64 of the bytes, without line breaks.
std::string EncodeBase64(const std::string& aBytes);

} // namespace vor
