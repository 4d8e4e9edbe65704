// src/sqlscript/output_sqlda.hpp
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/strings.hpp"
#include "firebird/fb_client.hpp"

namespace vor {

class TcDBScripter_IB;

//! The kind of a result column, by the server's SQL type.
enum class TcResultColumnKind { rkInteger, rkDecimal, rkDateTime, rkTime, rkDate, rkBlob, rkBoolean, rkText };

struct TcResultColumn {
    std::string Name;
    TcResultColumnKind Kind = TcResultColumnKind::rkText;
    int Size = 0;
    int Scale = 0;
};

//! One value of a result row: display text, or null.
using TcResultValue = ib::TcIBValue;

//! The rows of one statement's result, every value already turned into text.
struct TcResultTable {
    std::vector<TcResultColumn> Columns;
    std::vector<std::vector<TcResultValue>> Rows;
};

//! TcOutputSQLDA holds the result table of the statement the scripter ran
//! last. Every row is kept in memory as text until the next statement.
class TcOutputSQLDA {
public:
    explicit TcOutputSQLDA(TcDBScripter_IB& aDB) : fDB(aDB) {}

    //! Discards the current table and starts a new empty one.
    void Initialize() { fCurrent = std::make_unique<TcResultTable>(); }
    //! Discards the current table without a new one.
    void Clear() { fCurrent.reset(); }
    //! Empties the rows and adds one column per output column of the statement.
    void AllocateStructure(const ib::TcIBStatement& aStatement);
    //! Appends the statement's current row.
    void InitRecord(ib::TcIBStatement& aStatement);

    TcResultTable* Current() const { return fCurrent.get(); }

private:
    TcDBScripter_IB& fDB;
    std::unique_ptr<TcResultTable> fCurrent;
};

//! A reading view over the result table: the current row, the column widths
//! and the fixed-width text that the hosts show.
class TcDBScripter_IBView {
public:
    explicit TcDBScripter_IBView(TcDBScripter_IB& aDB) : fDB(aDB) {}

    std::string GetFieldName(int aIndex) const;
    int FieldCount() const;
    bool IsNull(int aIndex) const;
    bool IsNull(const std::string& aName) const;
    std::string FieldByName(const std::string& aName) const;
    std::string FieldByIndex(int aIndex) const;
    //! Field name, data type name, "NN" mark and domain of a catalogue row.
    void GetFieldInfo(std::string& aFieldName, std::string& aDataType, std::string& aAllowNull,
                      std::string& aDomain) const;
    void InitFieldWidths();
    int FieldWidth(int aIndex) const {
        return aIndex < static_cast<int>(fFieldWidths.size()) ? fFieldWidths[aIndex] : 0;
    }
    std::string GetRecordString() const;
    std::string GetRecordHeader() const;
    bool EOF_() const;
    bool BOF() const { return fRecNo < 1; }
    int RecordCount() const;
    void First() { fRecNo = 0; }
    void Next();
    void Prior();
    //! Adds the lines of the last statement's output: echo, plan, header, rows,
    //! message and statistics.
    void AppendOutput(TStringList& aStrLst);

private:
    int IndexOfField(const std::string& aName) const;
    const TcResultValue* CurrentValue(int aIndex) const;

    TcDBScripter_IB& fDB;
    int fRecNo = 0;
    std::vector<int> fFieldWidths;
    std::vector<bool> fFieldLeftAlign;
};

//! Adds the lines of a text (split at CR LF, CR or LF) to a list.
void AddTextLines(TStringList& aList, const std::string& aText);

} // namespace vor
