// The export of the information model (the conceptual model of model 1
// without its system rows) as a text file of SQL statements that recreate it
// in another project database: INSERT statements whose references are
// sub-selects by name instead of IDs, UPDATE statements for the references
// a class holds to its own rules and attributes, and around them the
// statements that switch the rule tables' system triggers off and on.
//
// Every model text stands in a string literal with its quotes doubled; line
// breaks inside inserted texts are written as "$$NEWLINE$$", which the SQL
// script engine turns back into CR LF.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/strings.hpp"

namespace vor {

class IcTransaction;
class TcVorTransaction;

//! How a query field becomes a column of the statement; `Alias` names the
//! field (case ignored).
struct TcMapping {
    explicit TcMapping(std::string aAlias) : Alias(std::move(aAlias)) {}
    virtual ~TcMapping() = default;
    std::string Alias;
};

//! The field's value v written as (SELECT ReturnColumnName FROM MapsOnTableName WHERE MapsOnColumnName=v).
struct TcSimpleMapping : TcMapping {
    TcSimpleMapping(std::string aAlias, std::string aColumnName, std::string aMapsOnTableName,
                    std::string aMapsOnColumnName, std::string aReturnColumnName)
        : TcMapping(std::move(aAlias)), ColumnName(std::move(aColumnName)),
          MapsOnTableName(std::move(aMapsOnTableName)), MapsOnColumnName(std::move(aMapsOnColumnName)),
          ReturnColumnName(std::move(aReturnColumnName)) {}
    std::string ColumnName, MapsOnTableName, MapsOnColumnName, ReturnColumnName;
};

//! The field written as "(" + SQL + ")", each "%s" of SQL (in order) taking
//! the text of the next field named in MapsOnColumnNames, quotes doubled.
struct TcComplexMapping : TcMapping {
    TcComplexMapping(std::string aAlias, std::string aColumnName, std::string aSQL,
                     std::vector<std::string> aMapsOnColumnNames)
        : TcMapping(std::move(aAlias)), ColumnName(std::move(aColumnName)), SQL(std::move(aSQL)),
          MapsOnColumnNames(std::move(aMapsOnColumnNames)) {}
    std::string ColumnName, SQL;
    std::vector<std::string> MapsOnColumnNames;
};

//! The field is not written; it only feeds complex mappings.
struct TcIgnoreMapping : TcMapping {
    using TcMapping::TcMapping;
};

using TMappings = std::vector<std::unique_ptr<TcMapping>>;

//! The mappings sorted by `Alias` (case ignored), each line's object its mapping.
TStringList MappingsToList(const TMappings& aMappings);
//! Runs aSQL and appends the comment line, one INSERT statement (two lines)
//! per row and an empty line.
void WriteInsertStatements(IcTransaction& aTA, TStringList& aLines, const std::string& aTableName,
                           const std::string& aSQL, const TMappings& aMappings);
//! Runs aSQL (the first field is the key) and appends, when it has rows, the
//! comment line, one UPDATE statement per row whose key is not blank and an
//! empty line.
void WriteUpdateStatements(IcTransaction& aTA, TStringList& aLines, const std::string& aTableName,
                           const std::string& aSQL, const TMappings& aMappings);
//! The whole script, in the order its statements must run.
TStringList ExportPIMLines(IcTransaction& aTA, int32_t aMetaVersion);
//! Saves the script to aFileName with CR LF line ends, replacing the file:
//! in Windows-1252 when every character has a place there, else in UTF-8
//! with a byte-order mark (no text is lost). Raises when the file cannot be written; nothing is
//! written unless the whole script was built.
void ExportPIM(IcTransaction& aTA, int32_t aMetaVersion, const std::string& aFileName);
//! The same on a session's transaction wrapper, with the session's meta version.
void ExportPIM(TcVorTransaction& aVorTransaction, const std::string& aFileName);

} // namespace vor
