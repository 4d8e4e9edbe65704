// Reads back the PDF files the document tests write: the cross-reference
// table is followed to every object, and each offset must point at the
// object it names.
#pragma once

#include <gtest/gtest.h>
#include <zlib.h>

#include <map>
#include <regex>
#include <string>
#include <vector>

namespace vor::test {

// Parses a whole PDF in the constructor and keeps its objects as text by number. Parse goes from
// the last startxref to the cross-reference table, from there to each object, and finally to the
// trailer behind the table; Ok and Problem hold the outcome, so a test looks at Ok first. From
// there a test starts at Trailer() and walks on with Referenced and Object, picking single values
// out of the text with the static helpers. These search with regular expressions for a key, one
// space and the value, the plain form they expect, and do not parse PDF in general.
class TPdfReader {
public:
    explicit TPdfReader(std::string aBytes) : fBytes(std::move(aBytes)) { Ok = Parse(); }

    bool Ok = false;
    // Names the first check that failed, since parsing stops there; it stays empty when Ok is
    // true.
    std::string Problem;
    const std::string& Trailer() const { return fTrailer; }
    const std::string& Bytes() const { return fBytes; }
    //! The object's text between "N 0 obj" and "endobj".
    std::string Object(int aNumber) const {
        // An unknown number gives an empty text instead of an error. Object 0, the free entry, is
        // never stored and so gives the same.
        auto it = fObjects.find(aNumber);
        return it == fObjects.end() ? std::string() : it->second;
    }
    //! The object a "N 0 R" reference after /aKey in aText names.
    std::string Referenced(const std::string& aText, const std::string& aKey) const {
        // When the key is not there RefNumber gives -1, which no object has, and the result is an
        // empty text.
        return Object(RefNumber(aText, aKey));
    }
    // For the key Pages, "/Pages 2 0 R" gives 2. References with a generation other than 0 are not
    // matched.
    static int RefNumber(const std::string& aText, const std::string& aKey) {
        std::smatch match;
        if (!std::regex_search(aText, match, std::regex("/" + aKey + " (\\d+) 0 R"))) return -1;
        return std::stoi(match[1]);
    }
    //! The value after /aKey: a number, a name, a string or an array.
    static std::string Value(const std::string& aText, const std::string& aKey) {
        // The value comes back as written, with its delimiters: "/Type /Page" gives "/Page" with
        // the slash, and a string keeps its parentheses. An escaped parenthesis does not end a
        // string. A key that is not found gives an empty text.
        std::smatch match;
        if (!std::regex_search(
                aText, match,
                std::regex("/" + aKey + " (\\[[^\\]]*\\]|\\((?:\\\\.|[^\\\\)])*\\)|<[0-9A-F]*>|/?[\\w.]+)")))
            return {};
        return match[1];
    }
    //! All "N 0 R" numbers of an array value.
    static std::vector<int> Refs(const std::string& aArray) {
        std::vector<int> refs;
        // The expression is a named variable because the iterator keeps a pointer to it; a
        // temporary would be gone before the first step. "[3 0 R 5 0 R]" gives 3 and 5.
        std::regex ref("(\\d+) 0 R");
        for (auto it = std::sregex_iterator(aArray.begin(), aArray.end(), ref); it != std::sregex_iterator();
             ++it)
            refs.push_back(std::stoi((*it)[1]));
        return refs;
    }
    //! The stream of an object, inflated when it is Flate-compressed.
    static std::string Stream(const std::string& aObject) {
        const size_t start = aObject.find(">>\nstream\n");
        if (start == std::string::npos) return {};
        const size_t length = std::stoul(Value(aObject, "Length"));
        // The marker found above is 10 characters long, so the data starts right behind it. Its
        // length is taken from /Length and not by searching for "endstream", which binary data
        // might contain.
        std::string data = aObject.substr(start + 10, length);
        // Checks /Length itself: "endstream" must stand exactly where the announced data ends. The
        // error texts returned here and below take the place of the data, so a comparison in a
        // test fails with a readable reason.
        if (aObject.compare(start + 10 + length, 11, "\nendstream\n") != 0) return "<bad length>";
        if (aObject.find("/FlateDecode") == std::string::npos) return data;
        std::string out;
        // Zeroing the structure selects zlib's own memory functions and gives inflateInit an empty
        // input.
        z_stream z{};
        inflateInit(&z);
        z.next_in = reinterpret_cast<Bytef*>(data.data());
        z.avail_in = static_cast<uInt>(data.size());
        char buffer[65536];
        int rc;
        // Each round offers a fresh 64 KiB and appends what was filled. Z_OK means there is more
        // to do; data that breaks off ends the loop with another code than Z_STREAM_END.
        do {
            z.next_out = reinterpret_cast<Bytef*>(buffer);
            z.avail_out = sizeof buffer;
            rc = inflate(&z, Z_NO_FLUSH);
            out.append(buffer, sizeof buffer - z.avail_out);
        } while (rc == Z_OK);
        inflateEnd(&z);
        return rc == Z_STREAM_END ? out : "<bad deflate>";
    }

private:
    bool Error(const std::string& aProblem) {
        Problem = aProblem;
        return false;
    }
    bool Parse() {
        // The last startxref counts, as a PDF is read from its end.
        const size_t start = fBytes.rfind("startxref\n");
        if (start == std::string::npos) return Error("no startxref");
        const size_t xref = std::stoul(fBytes.substr(start + 10));
        if (fBytes.compare(xref, 5, "xref\n") != 0) return Error("startxref does not point at xref");
        size_t at = xref + 5;
        // The table opens with a line such as "0 6": first object number, a space, number of
        // entries.
        const size_t space = fBytes.find(' ', at);
        const size_t first = std::stoul(fBytes.substr(at, space - at));
        const size_t count = std::stoul(fBytes.substr(space + 1));
        if (first != 0) return Error("the table does not start at object 0");
        at = fBytes.find('\n', space) + 1;
        for (size_t i = 0; i < count; ++i, at += 20) {
            // An entry is 20 bytes, for example "0000000015 00000 n " and a newline: ten digits of
            // offset, five of generation and the type at index 17. Entry 0 must be of type f, the
            // others of type n.
            const std::string entry = fBytes.substr(at, 20);
            if (entry.size() != 20 || entry[10] != ' ' || entry[16] != ' ' || entry[17] != (i ? 'n' : 'f') ||
                entry.substr(18) != " \n")
                return Error("bad entry " + std::to_string(i));
            if (i == 0) continue;
            const size_t offset = std::stoul(entry.substr(0, 10));
            const std::string head = std::to_string(i) + " 0 obj\n";
            if (fBytes.compare(offset, head.size(), head) != 0)
                return Error("entry " + std::to_string(i) + " does not point at its object");
            // The added 1 keeps the newline before "endobj" in the object's text; Stream needs it
            // behind "endstream".
            const size_t end = fBytes.find("\nendobj\n", offset) + 1;
            fObjects[int(i)] = fBytes.substr(offset + head.size(), end - offset - head.size());
        }
        // The loop has moved on by 20 bytes per entry, so a wrong entry count in the table's
        // header shows up here.
        if (fBytes.compare(at, 8, "trailer\n") != 0) return Error("no trailer after the table");
        fTrailer = fBytes.substr(at);
        // Size counts object 0 as well: five objects give 6.
        if (Value(fTrailer, "Size") != std::to_string(count)) return Error("trailer size");
        return true;
    }

    std::string fBytes;
    std::map<int, std::string> fObjects;
    std::string fTrailer;
};

} // namespace vor::test
