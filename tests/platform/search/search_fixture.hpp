// The fixture application's search definitions (see `SearchFixture`) and
// the table of operators with the rows each finds, shared by the search
// engine's tests and the web search's.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/search/search.hpp"
#include "platform/search/window_fixture.hpp"

namespace vor::test {

class SearchFixture : public WindowFixture {
protected:
    void TearDown() override {
        fSearch.reset();
        WindowFixture::TearDown();
    }
    //! Customers 6 and 7 whose names hold quotes, LIKE wildcards and "--".
    //! Search 8501 over Customer (A) with Orders (B) hanging on it:
    //! conditions CODE, NAME, CITY, ID of A and REMARK of B; results ID,
    //! CODE, NAME of A. Search 8510 over Orders (A) with Customer (C):
    //! condition REMARK of A and CITY of C, results ID and REMARK of A and
    //! NAME of C. Search 8520 has no name and no filter def. Search 8540
    //! reaches a condition table through one that only a result column uses.
    std::vector<std::string> ExtraRows() const override {
        return {
            "INSERT INTO Customer (ID, Code, Name, City) VALUES (6, 'C006', '50%_off -- it''s', 'Gouda')",
            "INSERT INTO Customer (ID, Code, Name, City) VALUES (7, 'C007', '50%Xoff -- it''s', 'Gouda')",
            "INSERT INTO Orv$Filter (ID, Identifier, Name, FullTableScanAllowed) VALUES (8501, 'CUSTOMERS', "
            "'Customers', 'N')",
            "INSERT INTO Orv$FilterDef (ID, Orv$Filter, SeqNr, Orv$Table, Alias) VALUES (8502, 8501, 1, "
            "8001, "
            "'A')",
            "INSERT INTO Orv$FilterDef (ID, Orv$Filter, SeqNr, Orv$Table, Alias, JoinedAlias, JoinCondition) "
            "VALUES (8503, 8501, 2, 8002, 'B', 'A', 'B.CUSTOMER=A.ID')",
            "INSERT INTO Orv$FilterFilterColumn (ID, Orv$Filter, SeqNr, Orv$Column, Orv$FilterDef, "
            "Defaultdisplay) VALUES (8504, 8501, 1, 8012, 8502, 'Y')",
            "INSERT INTO Orv$FilterFilterColumn (ID, Orv$Filter, SeqNr, Orv$Column, Orv$FilterDef, "
            "Defaultdisplay, Orv$FilterOperator) VALUES (8505, 8501, 2, 8013, 8502, 'Y', 7)",
            "INSERT INTO Orv$FilterFilterColumn (ID, Orv$Filter, SeqNr, Orv$Column, Orv$FilterDef, "
            "Defaultdisplay) VALUES (8506, 8501, 3, 8014, 8502, 'Y')",
            "INSERT INTO Orv$FilterFilterColumn (ID, Orv$Filter, SeqNr, Orv$Column, Orv$FilterDef, "
            "Defaultdisplay) VALUES (8507, 8501, 4, 8011, 8502, 'N')",
            "INSERT INTO Orv$FilterResultColumn (ID, Orv$Filter, SeqNr, Orv$Column, Orv$FilterDef, Visible) "
            "VALUES (8508, 8501, 1, 8011, 8502, 'N')",
            "INSERT INTO Orv$FilterResultColumn (ID, Orv$Filter, SeqNr, Orv$Column, Orv$FilterDef, Visible, "
            "Name) VALUES (8509, 8501, 2, 8012, 8502, 'Y', 'Number')",
            "INSERT INTO Orv$FilterResultColumn (ID, Orv$Filter, SeqNr, Orv$Column, Orv$FilterDef, Visible) "
            "VALUES (8511, 8501, 3, 8013, 8502, 'Y')",
            "INSERT INTO Orv$Filter (ID, Identifier, Name, FullTableScanAllowed) VALUES (8510, 'ORDERS2', "
            "'Orders', 'Y')",
            "INSERT INTO Orv$FilterDef (ID, Orv$Filter, SeqNr, Orv$Table, Alias) VALUES (8512, 8510, 1, "
            "8002, "
            "'A')",
            "INSERT INTO Orv$FilterDef (ID, Orv$Filter, SeqNr, Orv$Table, Alias, JoinedAlias, JoinCondition) "
            "VALUES (8513, 8510, 2, 8001, 'C', 'A', '(C.ID=A.CUSTOMER)')",
            "INSERT INTO Orv$FilterFilterColumn (ID, Orv$Filter, SeqNr, Orv$Column, Orv$FilterDef, "
            "Defaultdisplay) VALUES (8514, 8510, 1, 8016, 8512, 'Y')",
            "INSERT INTO Orv$FilterFilterColumn (ID, Orv$Filter, SeqNr, Orv$Column, Orv$FilterDef, "
            "Defaultdisplay) VALUES (8515, 8510, 2, 8014, 8513, 'Y')",
            "INSERT INTO Orv$FilterFilterColumn (ID, Orv$Filter, SeqNr, Orv$Column, Orv$FilterDef, "
            "Defaultdisplay) VALUES (8519, 8510, 3, 8020, 8512, 'Y')",
            "INSERT INTO Orv$FilterResultColumn (ID, Orv$Filter, SeqNr, Orv$Column, Orv$FilterDef, Visible) "
            "VALUES (8516, 8510, 1, 8015, 8512, 'Y')",
            "INSERT INTO Orv$FilterResultColumn (ID, Orv$Filter, SeqNr, Orv$Column, Orv$FilterDef, Visible) "
            "VALUES (8517, 8510, 2, 8016, 8512, 'Y')",
            "INSERT INTO Orv$FilterResultColumn (ID, Orv$Filter, SeqNr, Orv$Column, Orv$FilterDef, Visible) "
            "VALUES (8518, 8510, 3, 8013, 8513, 'Y')",
            "INSERT INTO Orv$Filter (ID, Identifier, FullTableScanAllowed) VALUES (8520, 'NO_DEFS', 'N')",
            // 8530: Orders (A) with the customer of the active dataset's ID
            // always joined by its parameter.
            "INSERT INTO Orv$Filter (ID, Identifier, Name, FullTableScanAllowed) VALUES (8530, 'MINE', "
            "'Mine', 'Y')",
            "INSERT INTO Orv$FilterDef (ID, Orv$Filter, SeqNr, Orv$Table, Alias) VALUES (8531, 8530, 1, "
            "8002, "
            "'A')",
            "INSERT INTO Orv$FilterDef (ID, Orv$Filter, SeqNr, Orv$Table, Alias, JoinedAlias, JoinCondition) "
            "VALUES (8532, 8530, 2, 8001, 'C', 'A', 'C.ID=A.CUSTOMER AND C.ID=:FIELD_ID')",
            "INSERT INTO Orv$FilterFilterColumn (ID, Orv$Filter, SeqNr, Orv$Column, Orv$FilterDef, "
            "Defaultdisplay) VALUES (8533, 8530, 1, 8016, 8531, 'Y')",
            "INSERT INTO Orv$FilterResultColumn (ID, Orv$Filter, SeqNr, Orv$Column, Orv$FilterDef, Visible) "
            "VALUES (8534, 8530, 1, 8015, 8531, 'Y')",
            // 8540: Orders (A) with their customer (B) only for a result
            // column, and the customer's orders (C) hanging on B for a
            // condition on their remark.
            "INSERT INTO Orv$Filter (ID, Identifier, Name, FullTableScanAllowed) VALUES (8540, 'SIBLINGS', "
            "'Orders of the customer', 'N')",
            "INSERT INTO Orv$FilterDef (ID, Orv$Filter, SeqNr, Orv$Table, Alias) VALUES (8541, 8540, 1, "
            "8002, "
            "'A')",
            "INSERT INTO Orv$FilterDef (ID, Orv$Filter, SeqNr, Orv$Table, Alias, JoinedAlias, JoinCondition) "
            "VALUES (8542, 8540, 2, 8001, 'B', 'A', 'B.ID=A.CUSTOMER')",
            "INSERT INTO Orv$FilterDef (ID, Orv$Filter, SeqNr, Orv$Table, Alias, JoinedAlias, JoinCondition) "
            "VALUES (8543, 8540, 3, 8002, 'C', 'B', 'C.CUSTOMER=B.ID')",
            "INSERT INTO Orv$FilterFilterColumn (ID, Orv$Filter, SeqNr, Orv$Column, Orv$FilterDef, "
            "Defaultdisplay, Orv$FilterOperator) VALUES (8544, 8540, 1, 8016, 8543, 'Y', 7)",
            "INSERT INTO Orv$FilterResultColumn (ID, Orv$Filter, SeqNr, Orv$Column, Orv$FilterDef, Visible) "
            "VALUES (8545, 8540, 1, 8015, 8541, 'Y')",
            "INSERT INTO Orv$FilterResultColumn (ID, Orv$Filter, SeqNr, Orv$Column, Orv$FilterDef, Visible) "
            "VALUES (8546, 8540, 2, 8013, 8542, 'Y')",
            // CODE is a VARCHAR(10) in the metadata as in the table.
            "INSERT INTO Orv$Domain (ID, Identifier, Name, Datatype, Length_) VALUES (8047, 'CODE_', 'Code', "
            "'STR', 10)",
            "UPDATE Orv$Column SET Orv$Domain = 8047 WHERE ID = 8012",
        };
    }

    TcSearch& Search(int32_t aFilterID, std::string aCaption = {}, bool aDialog = true) {
        TcSearchArgs args;
        args.CT = &Session->CT();
        args.FilterID = aFilterID;
        args.Caption = std::move(aCaption);
        fSearch = SearchClasses().Search.Create(args);
        if (aDialog) fSearch->CreateSearchDialog();
        return *fSearch;
    }
    static void Set(TcSearch& aSearch, int aIndex, int32_t aOperator, const std::string& aFrom,
                    const std::string& aTo = {}) {
        auto& info = dynamic_cast<TcSearchInfoText&>(*aSearch.SearchInfo(aIndex));
        info.SetOperator(aOperator);
        info.SetValues(aFrom, aTo);
    }
    static std::string Parameters(TcSearch& aSearch) {
        std::string text;
        for (const TcSearchParameter& p : aSearch.SearchParameters({}))
            text +=
                (text.empty() ? "" : " ") + p.Name + "=" + (p.Value.IsNull() ? "(null)" : p.Value.AsString());
        return text;
    }
    std::vector<std::string> Found(TcSearch& aSearch) {
        aSearch.OpenSearchDataset();
        if (aSearch.QueryResultCode() == sqrEmpty) return {};
        return Keys(*aSearch.ResultMDS());
    }

    std::unique_ptr<TcSearch> fSearch;
};

//! The condition of a starts-with or ends-with on a qualified column.
inline std::string LikeCondition(const std::string& aColumn, const std::string& aParameter) {
    return "UPPER(" + aColumn + ") LIKE UPPER(CAST(:" + aParameter +
           " AS VARCHAR(8191) CHARACTER SET UTF8)) ESCAPE '\\'";
}

//! One operator on one condition (0 CODE, 1 NAME, 2 CITY, 3 ID of search
//! 8501): the statement's condition, its parameters and the keys found.
struct TcOperatorCase {
    int Index;
    int32_t Operator;
    const char* From;
    const char* To;
    std::string Condition;
    const char* Parameters;
    std::vector<std::string> Keys;
};

inline const std::vector<TcOperatorCase>& OperatorCases() {
    static const std::vector<TcOperatorCase> cases = {
        {1, 1, "five", "", "UPPER(A.NAME)=UPPER(:PF1)", "PF1=five", {"5"}},
        {3, 2, "3", "", "A.ID<:PF3", "PF3=3", {"1", "2"}},
        {3, 3, "5", "", "A.ID>:PF3", "PF3=5", {"6", "7"}},
        {3, 4, "2", "", "A.ID<=:PF3", "PF3=2", {"1", "2"}},
        {3, 5, "6", "", "A.ID>=:PF3", "PF3=6", {"6", "7"}},
        {3, 6, "2", "4", "A.ID BETWEEN :PF3 AND :PT3", "PF3=2 PT3=4", {"2", "3", "4"}},
        {1, 7, "Trad", "", "A.NAME CONTAINING :PF1", "PF1=Trad", {"3"}},
        {0, 8, "c00", "", LikeCondition("A.CODE", "PF0"), "PF0=c00%", {"1", "2", "3", "4", "5", "6", "7"}},
        {1, 9, "ltd", "", LikeCondition("A.NAME", "PF1"), "PF1=%ltd", {"4"}},
        {2, 10, "", "", "A.CITY IS NULL", "", {"4"}},
        {2, 11, "", "", "A.CITY IS NOT NULL", "", {"1", "2", "3", "5", "6", "7"}},
        {0, 12, "C001", "", "A.CODE <> :PF0", "PF0=C001", {"2", "3", "4", "5", "6", "7"}},
        {1, 13, "Five", "", "A.NAME=:PF1", "PF1=Five", {"5"}},
        {1, 13, "five", "", "A.NAME=:PF1", "PF1=five", {}},
        // The case is ignored by the database's own upper-casing: letters
        // beyond ASCII ("Bäckerei Müller") too.
        {1, 1, "bäckerei müller", "", "UPPER(A.NAME)=UPPER(:PF1)", "PF1=bäckerei müller", {"2"}},
        {1, 8, "bäck", "", LikeCondition("A.NAME", "PF1"), "PF1=bäck%", {"2"}},
        {1, 9, "MÜLLER", "", LikeCondition("A.NAME", "PF1"), "PF1=%MÜLLER", {"2"}},
        {2, 8, "kö", "", LikeCondition("A.CITY", "PF2"), "PF2=kö%", {"2"}},
        // What the user types is a value, never SQL: quotes, "--" and wildcards.
        {1, 13, "O'Neill Trading", "", "A.NAME=:PF1", "PF1=O'Neill Trading", {"3"}},
        {1, 13, "x' OR '1'='1", "", "A.NAME=:PF1", "PF1=x' OR '1'='1", {}},
        {1, 13, "50%_off -- it's", "", "A.NAME=:PF1", "PF1=50%_off -- it's", {"6"}},
        {1, 7, "50%_off -- it", "", "A.NAME CONTAINING :PF1", "PF1=50%_off -- it", {"6"}},
        {1, 1, "50%_OFF -- IT'S", "", "UPPER(A.NAME)=UPPER(:PF1)", "PF1=50%_OFF -- IT'S", {"6"}},
        // Starts-with and ends-with: a typed "%" or "_" is that character,
        // escaped; only the operator's own "%" is a wildcard.
        {1, 8, "50%_", "", LikeCondition("A.NAME", "PF1"), "PF1=50\\%\\_%", {"6"}},
        {1, 8, "50%", "", LikeCondition("A.NAME", "PF1"), "PF1=50\\%%", {"6", "7"}},
        {1, 8, "%", "", LikeCondition("A.NAME", "PF1"), "PF1=\\%%", {}},
        {1, 8, "_", "", LikeCondition("A.NAME", "PF1"), "PF1=\\_%", {}},
        {1, 9, "_off -- it's", "", LikeCondition("A.NAME", "PF1"), "PF1=%\\_off -- it's", {"6"}},
        {1, 9, "\\", "", LikeCondition("A.NAME", "PF1"), "PF1=%\\\\", {}},
    };
    return cases;
}

} // namespace vor::test
