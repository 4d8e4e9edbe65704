// An ini file held in memory: sections of "ident=value" lines (or an ident
// alone). Lines before the first header belong to the section with the empty
// name. Sections and idents are found without regard to the case of ASCII
// letters; a repeated header starts a second section of that name, and
// lookups find the first.
//
// Every operation runs between the virtual `Lock` and `Unlock`; the plain
// list does nothing there, `TcLockIniStringList` takes a re-entrant mutex, so
// its operations may be called from several threads and from each other.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "core/strings.hpp"

namespace vor {

//! A text file's bytes as UTF-8: a byte-order mark selects UTF-8 or UTF-16;
//! without one, bytes that read as UTF-8 (with a character beyond ASCII) are
//! UTF-8, any others ANSI (Windows-1252).
std::string DecodeTextFile(const std::string& aBytes);

class TcIniStringList {
public:
    TcIniStringList() = default;
    TcIniStringList(const TcIniStringList&) = delete;
    TcIniStringList& operator=(const TcIniStringList&) = delete;
    virtual ~TcIniStringList() = default;

    virtual void Lock() {}
    virtual void Unlock() {}

    //! Replaces the content with the parsed lines: empty lines and lines
    //! starting with ";" are skipped, "[name]" starts a section.
    void Assign(const TStringList& aStrings);
    //! Reads the file (encoding from its byte-order mark, else ANSI); a file
    //! that does not exist, or an empty name, clears the list.
    void LoadFromFile(const std::string& aFileName);
    //! Writes "[name]" and the lines of each section, one empty line between
    //! sections, as ANSI text; an empty name writes nothing.
    void SaveToFile(const std::string& aFileName);
    //! The content as `SaveToFile` writes it (UTF-8).
    std::string Text();
    void SetText(std::string_view aText);
    //! The section names in order.
    TStringList Sections();

    void Clear();
    void EraseSection(std::string_view aSection);
    void RenameSection(std::string_view aSection, std::string_view aNewSection);

    //! The trimmed text after the first "=" of the ident's line ("" for a line
    //! without "="), or aDefault when the section or the ident is absent.
    std::string ReadString(std::string_view aSection, std::string_view aIdent, std::string_view aDefault);
    //! Decimal, or hexadecimal after "0x"/"0X"; aDefault when absent or no number.
    int32_t ReadInteger(std::string_view aSection, std::string_view aIdent, int32_t aDefault);
    //! True exactly when `ReadInteger` gives 1.
    bool ReadBool(std::string_view aSection, std::string_view aIdent, bool aDefault);
    //! Replaces or appends the line ident=value (the ident alone for an
    //! empty value), creating the section when absent.
    void WriteString(std::string_view aSection, std::string_view aIdent, std::string_view aValue);
    void WriteInteger(std::string_view aSection, std::string_view aIdent, int32_t aValue);
    //! The same for a ready "ident=value" text.
    void WriteIdentValue(std::string_view aSection, std::string_view aIdentValue);
    void DeleteItem(std::string_view aSection, std::string_view aIdent);

    //! The section's lines, creating an empty section when absent. The
    //! reference is only safe while the caller holds the lock (or owns the
    //! list alone).
    TStringList& GetSection(std::string_view aSection);
    //! Fills aStrings with the section's idents (creating the section when absent).
    void ReadSection(std::string_view aSection, TStringList& aStrings);
    //! Fills aStrings with the section's lines.
    void ReadSectionValues(std::string_view aSection, TStringList& aStrings);

private:
    struct Section {
        std::string Name;
        TStringList Lines;
    };
    //! Holds the list's lock for one operation (released also on failure).
    class Guard {
    public:
        explicit Guard(TcIniStringList& aList) : fList(aList) { fList.Lock(); }
        ~Guard() { fList.Unlock(); }
        Guard(const Guard&) = delete;
        Guard& operator=(const Guard&) = delete;

    private:
        TcIniStringList& fList;
    };

    void DoAssign(const std::vector<std::string>& aLines);
    Section* FindSection(std::string_view aSection) noexcept;
    Section& EnsureSection(std::string_view aSection);
    static int32_t FindIdent(const TStringList& aLines, std::string_view aIdent) noexcept;
    std::string DoText() const;

    std::vector<std::unique_ptr<Section>> fSections;
};

//! The ini list behind a re-entrant mutex, shared between threads.
class TcLockIniStringList : public TcIniStringList {
public:
    void Lock() override { fLock.lock(); }
    void Unlock() override { fLock.unlock(); }

private:
    std::recursive_mutex fLock;
};

} // namespace vor
