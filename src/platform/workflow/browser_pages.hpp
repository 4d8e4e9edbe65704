// The pages of the process and workflow browsers: HTML built from the system
// tables on the caller's transaction, one builder per page kind. The process
// pages carry Dutch texts whatever the session language; the workflow pages
// Dutch or English ones. Users' texts may begin lines with a four-character
// marker (<LD> bullet, <LS> indented dash, <LQ> question, <LA> red arrow).
// Every text read from the database is HTML-escaped where it is inserted,
// so a description holding markup is shown as text. No toolkit: the desktop
// browsers and the web serve the same pages.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vor {

class IcTransaction;
class TcQuery;

//! A name that holds both "(" and ") " from the character after the first
//! ") " on: "(2) Sales" reads "Sales".
std::string RemoveNamePrefix(std::string_view aName);

//! The user's text as a table of marked lines; an empty text is aFallback
//! (markup, inserted as it stands).
std::string FormatLines(std::string_view aText, std::string_view aFallback);

class TcBrowserPages {
public:
    //! aDutch chooses the workflow pages' language; aExtraProcessInfo (the
    //! permission VIEW_EXTRA_PROCESS_INFO) adds the remarks to a process page.
    TcBrowserPages(IcTransaction& aCT, bool aDutch, bool aExtraProcessInfo);

    // the process browser
    std::string ProcessList();
    std::string ProcessRoles();
    std::string ProcessDocuments();
    std::string ProcessUsers();
    std::string ProcessCheck();
    std::string ProcessPage(int32_t aProcessID);

    // the workflow browser
    std::string TaskList();
    std::string TasksPerRole();
    std::string DocumentTypes();
    std::string WorkflowUsers();
    std::string ActionPage(int32_t aNodeID);

private:
    const char* Text(const char* aDutch, const char* aEnglish) const { return fDutch ? aDutch : aEnglish; }
    std::string Head(std::string_view aTitle, std::string_view aNote) const;
    std::string NameList(const std::string& aTitle, const std::string& aNote, const std::string& aSQL);
    std::string GroupedList(const std::string& aTitle, const std::string& aSQL);
    std::string UsersPage(const std::string& aTitle, const std::string& aNote);
    std::string DocumentsTable(const std::string& aTitle, const std::string& aNote, const std::string& aSQL,
                               bool aWithDescription);

    IcTransaction& fCT;
    bool fDutch;
    bool fExtraProcessInfo;
};

} // namespace vor
