// Query analyzer: reads the SELECT statement of a dataset and fills a table
// list and a column list: which tables it reads under which aliases, which
// columns it returns, which of them are table columns known to the metadata
// (`Orv$Table`, `Orv$Column`) and which are expressions, and whether the
// statement has a WHERE clause or a UNION. It does not rewrite the
// statement. It is a hand-written reader of the SELECT forms that dataset
// definitions use, not a full SQL parser: LEFT, RIGHT and FULL joins are
// understood only with OUTER written out, "AS" between a table and its alias
// is taken as the alias, a join condition of more than one comparison must
// stand in parentheses, and x AS y is read as an expression named Y.
#pragma once

#include <string>
#include <vector>

#include "platform/cachedb/sql_tokenizer.hpp"

namespace vor {

class IcMetadataCatalog;

enum class TcColumnKind : uint8_t { ckData, ckExpression };

//! One table the statement reads.
struct TcQueryTableInfo {
    std::string Identifier;
    std::string Alias;
    int ID = 0;
};

//! One column the statement returns.
struct TcQueryColumnInfo {
    TcColumnKind Kind = TcColumnKind::ckData;
    std::string TableAlias;
    std::string Identifier;
    std::string FieldName;
    std::string Alias;
    //! Index into the table list; -1 when the column has no table.
    int Table = -1;
    int ID = 0;
    int DatasetIndex = 0;
};

//! What the analysis fills: the tables and columns (which keep what was
//! appended before an error), and the two flags of the statement.
struct TcQueryAnalysis {
    std::vector<TcQueryTableInfo> Tables;
    std::vector<TcQueryColumnInfo> Columns;
    bool HasWhereClause = false;
    bool HasUnion = false;
};

class TcQueryAnalyzer : public TcSQLTokenizer {
public:
    TcQueryAnalyzer(TcQueryAnalysis& aResult, IcMetadataCatalog& aCatalog, std::string aSQL);

    //! `Parse`, then the resolution against the metadata. Raises developer
    //! errors on statements it cannot read.
    void Analyze();
    //! Tokenizes and reads the statement into the lists.
    void Parse();
    //! A token of the kind occurs anywhere in the statement.
    bool HasToken(TTokenKind aKind) const;

private:
    void ReadSelect();
    void ReadSelectItem();
    void ReadFromList();
    void ReadChain();
    void ReadTable();
    void ReadJoinCondition();
    void SkipSpace();
    std::string Fetch();
    void Resolve();

    TcQueryAnalysis& fResult;
    IcMetadataCatalog& fCatalog;
    std::vector<TcQueryColumnInfo> fSourceColumns;
    bool fHasSourceColumns = false;
};

//! Analyzes a statement into a fresh result.
TcQueryAnalysis AnalyzeQuery(IcMetadataCatalog& aCatalog, const std::string& aSQL);

} // namespace vor
