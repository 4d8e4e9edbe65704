// A small element tree for reading and writing simple XML. Each node has a
// name, a sorted list of name=value entries (its attributes, and its text
// under the reserved name "#Text") and the child nodes it owns, in document
// order. Reading goes through expat; writing produces indented lines without
// an XML declaration.
//
// Encodings: files and streams are written as ANSI (Windows-1252) text; with
// encoding on (the default of the routines) everything outside printable
// ASCII is written as a character reference, so the text is plain ASCII.
// Reading takes the encoding from the byte-order mark or the declaration
// (UTF-8, UTF-16, ISO-8859-1, US-ASCII and Windows-1252); a text with neither
// that is not valid UTF-8 is read as Windows-1252. A string is always UTF-8.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "core/exceptions.hpp"
#include "core/lists.hpp"
#include "core/streams.hpp"
#include "core/strings.hpp"
#include "core/value_string_list.hpp"

namespace vor {

//! XML that cannot be parsed: the parser's text with line and column.
VOR_DECLARE_EXCEPTION(EXMLParseError, Exception);

enum TcXMLReadMode { xrmNoSimplify = 0, xrmSimplifyText = 1, xrmSimplifyAll = 2 };

//! The reserved entry name of a node's text.
inline constexpr std::string_view kXMLTextName = "#Text";
//! The name of the root that loading produces.
inline constexpr std::string_view kXMLDocumentName = "#Document";

class TcXMLNode {
public:
    explicit TcXMLNode(std::string_view aName) : fName(aName) {}

    //! Adds a value entry; a name present (in any case) keeps its first value.
    void Add(std::string_view aName, std::string_view aValue) { fValueList.Add(aName, aValue); }
    //! Appends a child, which this node then owns.
    TcXMLNode* Add(std::unique_ptr<TcXMLNode> aNode) { return fNodeList.Add(std::move(aNode)); }

    int NodeCount() const noexcept { return fNodeList.Count(); }
    //! Raises `EListError` outside 0 to NodeCount - 1.
    TcXMLNode* GetNode(int aPos) const { return fNodeList.Get(aPos); }
    TcXMLNode* Nodes(int aPos) const { return GetNode(aPos); }
    //! This node when its name is aElementName (case-sensitive), else the first
    //! match among the children, depth first; nullptr when none.
    TcXMLNode* FindNodeByName(std::string_view aElementName);

    const std::string& Name() const noexcept { return fName; }
    void SetName(std::string_view aName) { fName = aName; }
    //! The "#Text" entry; empty when none.
    std::string Text() const;
    TcValueStringlist& Values() noexcept { return fValueList; }
    const TcValueStringlist& Values() const noexcept { return fValueList; }

    //! Appends this node's lines (see the file's comment) to aStrLst.
    void SaveXMLNode(TStringList& aStrLst, const std::string& aIndent, bool aEncode) const;
    //! Writes the lines as an ANSI text file, each ended by CR LF.
    void SaveXMLToFile(const std::string& aFilename, bool aEncode) const;
    //! Appends the lines, each ended by CR LF, as ANSI text at the stream's position.
    void SaveXMLToStream(TStream& aStream, bool aEncode) const;

private:
    std::string fName;
    TcValueStringlist fValueList;
    TcObjectList<TcXMLNode> fNodeList;
};

//! Parse XML into a new tree with the root "#Document". Raise `EXMLParseError`.
std::unique_ptr<TcXMLNode> LoadXMLFromFile(const std::string& aFilename, TcXMLReadMode aReadMode);
std::unique_ptr<TcXMLNode> LoadXMLFromString(std::string_view aXMLStr, TcXMLReadMode aReadMode);
std::unique_ptr<TcXMLNode> LoadXMLFromStream(TStream& aStream, TcXMLReadMode aReadMode);

void SaveXMLToFile(const TcXMLNode& aRoot, const std::string& aFilename);
//! The encoded lines, each followed by CR LF, as one text.
std::string SaveXMLToString(const TcXMLNode& aRoot);
void SaveXMLToStringList(TStringList& aList, const TcXMLNode& aNode, const std::string& aIndent);

//! Replaces "&#" + decimal digits + ";" by that character ("&#;" by a space);
//! anything else, named entities included, is copied unchanged.
std::string DecodeXMLEntities(std::string_view aText);
//! A value as the writer puts it in an attribute or element text.
std::string EncodeXMLValue(std::string_view aValue, bool aEncode);

} // namespace vor
