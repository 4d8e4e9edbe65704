// The types the view-definition language shares: token kinds, message
// kinds, comment kinds, the parser interface every definition reads its
// block through, and the two small interfaces the definitions need of the
// world outside: the session (defines, development mode, the logged-in
// user's permissions, language, meta version, its transaction) and the
// application's metadata (what the cache database holds of `Orv$…` rows).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/format.hpp"
#include "core/strings.hpp"
#include "firebird/services/database_vor.hpp"
#include "platform/cachedb/metadata_catalog.hpp"

namespace vor {

class TcTransaction;
class TcCacheDB;

enum TViewTokenKind : uint8_t {
    tkOpenForm = 0,
    tkOpenStatusview = 1,
    tkOpenWizard = 2,
    tkOpenDataset = 3,
    tkOpenFrame = 4,
    tkOpenPage = 5,
    tkOpenAction = 6,
    tkOpenMenu = 7,
    tkOpenFrameBar = 8,
    tkOpenVirtualColumn = 9,
    tkOpenVirtualField = 10,
    tkOpenFilterField = 11,
    tkOpenColumn = 12,
    tkOpenField = 13,
    tkOpenDomain = 14,
    tkClose = 15,
    tkProperty = 16,
};

//! The keyword of a block-opening or closing token kind ("" for tkProperty).
std::string_view ViewTokenKeyword(TViewTokenKind aKind);

enum TViewParseMessageType : uint8_t { vpmWarning = 0, vpmError = 1, vpmDeprecated = 2 };
enum TCommentType : uint8_t { ctNone = 0, ctAll = 1, ctCode = 2, ctSQL = 3 };
enum TViewParserDefineStatus : uint8_t { vpdNone = 0, vpdInDefine = 1, vpdSkipToElse = 2, vpdSkipToEnd = 3 };
enum TViewType : uint8_t {
    vtForm = 0,
    vtStatusView = 1,
    vtWizard = 2,
    vtMenu = 3,
    vtDataset = 4,
    vtDomain = 5
};

struct TcViewParseMessage {
    TcViewParseMessage(std::string aMessage, int aLine, TViewParseMessageType aType)
        : fMessage(std::move(aMessage)), fLine(aLine), fType(aType) {}
    std::string fMessage;
    //! 1-based line number.
    int fLine;
    TViewParseMessageType fType;
};

//! The session as the view definitions see it.
class IViewSession {
public:
    virtual ~IViewSession() = default;
    //! The session's define list holds the name (case ignored).
    virtual bool HasDefine(std::string_view aName) const = 0;
    virtual bool DevelopmentMode() const = 0;
    //! The current user holds the permission expression.
    virtual bool UserHasPermission(std::string_view aPermission) = 0;
    virtual bool UserIsSuperUser() = 0;
    //! The current user holds the `Orv$Permission` row of that ID.
    virtual bool UserHasPermissionID(int aID) = 0;
    virtual TLanguage Language() const = 0;
    virtual int MetaVersion() const = 0;
    //! The configuration data has an item of that identifier.
    virtual bool HasConfigData(std::string_view aIdentifier) = 0;
    //! The session's transaction, or none (then nothing is read through it).
    virtual TcTransaction* Transaction() = 0;
    //! The session's cache database, or none (then the metadata is read
    //! from the database).
    virtual TcCacheDB* CacheDB() { return nullptr; }
    //! The identifier of the running application (menus include
    //! "%application%"); empty for a session without one.
    virtual std::string ApplicationIdentifier() const { return {}; }
};

//! One `Orv$View` row.
struct TcViewRow {
    int ID = -1;
    std::string ViewType;
    std::string Identifier;
    std::string Name;
    std::string ViewScript;
    //! The `Orv$Permission` reference; nothing when null.
    std::optional<int> Permission;
    std::string IsSystem;
};

//! One `Orv$Table` row.
struct TcTableRow {
    int ID = 0;
    std::string Identifier;
    std::string Name;
    std::string PluralName;
    std::string IsLookup;
    std::string IsVirtual;
    std::string IsSystem;
};

//! A table column with its effective (derived) settings and its domain's
//! data type, length and scale; each setting absent when null.
struct TcBaseColumnRow {
    int ID = 0;
    std::string DataType;
    std::optional<std::string> Name, ShortName, Lookup, Length, Required, Scale, DisplayFormat, DisplayLength,
        DisplayHeight, EditFormat, TabStop;
};

//! The application's metadata the definitions check and resolve against.
class IViewCatalog : public IcMetadataCatalog {
public:
    virtual std::optional<TcTableRow> FindTable(std::string_view aIdentifier) = 0;
    //! `FULLTABLESCANALLOWED` of the `ODB$DERIVEDTABLE` row of that ID.
    virtual std::optional<std::string> DerivedTableFullTableScan(int aTableID) = 0;
    virtual std::optional<TcViewRow> FindView(std::string_view aViewType, std::string_view aIdentifier) = 0;
    virtual bool PermissionExists(std::string_view aIdentifier) = 0;
    virtual bool CachedQueryExists(std::string_view aIdentifier) = 0;
    //! The ID of the `Orv$CachedQuery` row with the (upper-cased) identifier; 0 when none.
    virtual int CachedQueryID(std::string_view aIdentifier) = 0;
    virtual bool ForeignKeyExists(std::string_view aIdentifier) = 0;
    //! The ID of the `Orv$Filter` row with the identifier; 0 when none.
    virtual int FilterID(std::string_view aIdentifier) = 0;
    //! The ID of the first `Orv$FilterOperator` row of that identifier
    //! (case ignored); 0 when none.
    virtual int FilterOperatorID(std::string_view aIdentifier) = 0;
    virtual bool WorkflowNodeExists(int aID) = 0;
    //! The column of the table (identifiers upper-cased) when its `Orv$Table`,
    //! `Orv$Column` and `ODB$DerivedColumn` rows all exist; nothing from a
    //! catalog that holds no derived columns.
    virtual std::optional<TcBaseColumnRow> FindBaseColumn(std::string_view, std::string_view) {
        return std::nullopt;
    }
};

class IViewParser {
public:
    virtual ~IViewParser() = default;
    virtual const std::string& LastValue() const = 0;
    virtual bool LastValueIsSubProperty() const = 0;
    virtual bool MultiLine() const = 0;
    //! 0-based index of the line last read.
    virtual int LineNr() const = 0;
    virtual bool CheckForWarnings() const = 0;
    virtual IViewCatalog* CacheDB() const = 0;
    virtual int ViewVersion() const = 0;
    virtual IViewSession* Session() const = 0;
    //! The next token; aToken keeps its value for a line that is neither a
    //! property line nor a keyword.
    virtual void GetNextToken(TViewTokenKind& aToken, std::string& aName, std::string& aValue) = 0;
    //! aLineNr < 0 means the current line (0-based otherwise).
    virtual void AddMessage(std::string_view aMessage, int aLineNr, TViewParseMessageType aType) = 0;
    void AddMessage(std::string_view aFormat, FormatArgs aArgs, int aLineNr, TViewParseMessageType aType) {
        AddMessage(Format(aFormat, aArgs), aLineNr, aType);
    }
    virtual void GetMultiLine_EnterSeparated(TCommentType aSkipComment, std::string& aValue) = 0;
    virtual void GetMultiLine_SpaceSeparated(TCommentType aSkipComment, std::string& aValue) = 0;
    virtual void GetMultiLine_Stringlist(TStringList& aStringlist, char aSeparator,
                                         TCommentType aSkipComment) = 0;
    virtual void YesNoValueOrCheckPermission(std::string_view aValue, std::string& aResult) = 0;
    virtual int GetLineOfIdentifier(std::string_view aIdentifier, std::string_view aProperty) = 0;
    virtual bool IsValidPermission(std::string_view aPermission) = 0;
};

class IViewDef {
public:
    virtual ~IViewDef() = default;
    virtual bool Parsed() const = 0;
    virtual void Parse(IViewParser& aParser) = 0;
};

} // namespace vor
