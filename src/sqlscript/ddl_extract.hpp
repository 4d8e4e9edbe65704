// src/sqlscript/ddl_extract.hpp
#pragma once

#include <string>
#include <vector>

namespace vor {

class TcDBScripter_IB;

//! TcDDLExtract writes the DDL of database objects from the RDB$ catalogue
//! tables, one object after another, as lines separated by CR LF. Each
//! listing returns an empty text when the object does not exist. It reads on
//! the scripter's connection and current transaction.
class TcDDLExtract {
public:
    explicit TcDDLExtract(TcDBScripter_IB& aDB) : fDB(aDB) {}

    std::string Database();
    std::string Tables(const std::string& aName = {});
    std::string Procedure(const std::string& aName);
    std::string Procedures(const std::string& aName = {});
    std::string TriggersForTable(const std::string& aTable);
    std::string Triggers(const std::string& aName = {});
    std::string Generators(const std::string& aName = {});
    std::string Exceptions(const std::string& aName = {});
    std::string Domains(const std::string& aName = {});
    std::string IndexesForTable(const std::string& aTable);
    std::string Index(const std::string& aName);
    std::string Views(const std::string& aName = {});
    std::string Grants();
    std::string Roles();

    using TRow = std::vector<std::string>;
    //! Rows of a catalogue query, every value as trimmed text (null: empty).
    std::vector<TRow> Query(const std::string& aSQL);

private:
    std::string JoinedFirstColumn(const std::string& aSQL);
    std::string IndexColumns(const std::string& aIndex);
    std::string IndexesWhere(const std::string& aCondition);
    std::string TriggersWhere(const std::string& aCondition);
    std::string ColumnType(const TRow& aField, bool aWithCharSet);
    std::string DomainLine(const TRow& aField);
    TcDBScripter_IB& fDB;
};

//! Proper case of an identifier: "ID" stays upper case, other names are lower
//! case with a capital first letter and after every "$" or "_".
std::string ProperCaseIdentifier(const std::string& aName);

} // namespace vor
