/*
 * Turns a SELECT statement into lists of its result columns and source tables, then ties both to
 * metadata IDs. Parsing moves forward over one token list with a shared position: the select list
 * fills fResult.Columns, the FROM list fills fResult.Tables, and reading stops at the first clause
 * after FROM. Resolving has to come second, because a column's alias may name a table that is only
 * read later. For a derived table the outer columns wait in fSourceColumns and are laid over the
 * inner ones by position at the end.
 */
#include "platform/cachedb/query_analyzer.hpp"

#include "core/exceptions.hpp"
#include "core/strings.hpp"
#include "platform/cachedb/metadata_catalog.hpp"

namespace vor {

namespace {

constexpr std::string_view kSelectExpected = "SELECT clause expected.";
constexpr std::string_view kSelectSyntax = "Syntax error in SELECT clause.";
constexpr std::string_view kFromExpected = "FROM clause expected.";
constexpr std::string_view kFromSyntax = "Syntax error in FROM clause.";

// Longer forms stand before their own prefixes, and a form counts only when a separator or FROM
// ends it. T.A + 1 starts like a column but goes on, so ReadSelectItem reads it as an expression.
const TcTestTokenPatternDef& SimpleColumnPatterns() {
    static const TcTestTokenPatternDef def = [] {
        TcTestTokenPatternDef d;
        d.AddStartPattern({tkIdentifier, tkDot, tkIdentifier, tkSpace, tkIdentifier});
        d.AddStartPattern({tkIdentifier, tkDot, tkIdentifier});
        d.AddStartPattern({tkIdentifier, tkSpace, tkIdentifier});
        d.AddStartPattern({tkIdentifier});
        d.AddEndPattern({tkSeparator});
        d.AddEndPattern({tkFrom});
        return d;
    }();
    return def;
}

const TcTestTokenPatternDef& StarColumnPatterns() {
    static const TcTestTokenPatternDef def = [] {
        TcTestTokenPatternDef d;
        d.AddStartPattern({tkStar});
        d.AddStartPattern({tkIdentifier, tkDot, tkStar});
        d.AddEndPattern({tkSeparator});
        d.AddEndPattern({tkFrom});
        return d;
    }();
    return def;
}

// The left reference is the start pattern, the equal sign with the right reference the end
// pattern, so either side can come with or without an alias independently of the other.
const TcTestTokenPatternDef& JoinEqualityPatterns() {
    static const TcTestTokenPatternDef def = [] {
        TcTestTokenPatternDef d;
        d.AddStartPattern({tkIdentifier, tkDot, tkIdentifier, tkSpace});
        d.AddStartPattern({tkIdentifier, tkDot, tkIdentifier});
        d.AddStartPattern({tkIdentifier, tkSpace});
        d.AddStartPattern({tkIdentifier});
        d.AddEndPattern({tkEqual, tkSpace, tkIdentifier, tkDot, tkIdentifier});
        d.AddEndPattern({tkEqual, tkIdentifier, tkDot, tkIdentifier});
        d.AddEndPattern({tkEqual, tkSpace, tkIdentifier});
        d.AddEndPattern({tkEqual, tkIdentifier});
        return d;
    }();
    return def;
}

// ReadChain fetches as many tokens as the matched pattern holds, so a pattern has to list the
// spaces between its keywords too.
const std::vector<TTokenPattern>& JoinPatterns() {
    static const std::vector<TTokenPattern> p{
        {tkLeft, tkSpace, tkOuter, tkSpace, tkJoin},
        {tkRight, tkSpace, tkOuter, tkSpace, tkJoin},
        {tkFull, tkSpace, tkOuter, tkSpace, tkJoin},
        {tkOuter, tkSpace, tkJoin},
        {tkInner, tkSpace, tkJoin},
        {tkJoin},
    };
    return p;
}

} // namespace

// The result is filled in place and the catalog is asked during Resolve, so both must outlive the
// analyzer.
TcQueryAnalyzer::TcQueryAnalyzer(TcQueryAnalysis& aResult, IcMetadataCatalog& aCatalog, std::string aSQL)
    : TcSQLTokenizer(std::move(aSQL)), fResult(aResult), fCatalog(aCatalog) {}

bool TcQueryAnalyzer::HasToken(TTokenKind aKind) const {
    for (const TToken& t : fTokens)
        if (t.Kind == aKind) return true;
    return false;
}

void TcQueryAnalyzer::SkipSpace() {
    if (TestToken(tkSpace)) ++fTokenCounter;
}

std::string TcQueryAnalyzer::Fetch() {
    std::string text;
    FetchToken(text);
    return text;
}

void TcQueryAnalyzer::Analyze() {
    Parse();
    Resolve();
}

void TcQueryAnalyzer::Parse() {
    Tokenize(IdentifierStartChars(), IdentifierChars());
    if (TestToken(tkCTEWith)) {
        // One common table expression is passed over; its content is not read.
        Fetch();
        while (!EndOfTokenList() && !TestToken(tkBracketOpen))
            Fetch();
        // Depth is tested after the fetch, so the bracket that brings it back to 0 is consumed too
        // and the position ends up behind the expression.
        int depth = 0;
        while (!EndOfTokenList()) {
            if (TestToken(tkBracketOpen))
                ++depth;
            else if (TestToken(tkBracketClose))
                --depth;
            Fetch();
            if (depth == 0) break;
        }
        SkipSpace();
    }
    ReadSelect();
}

// Reads one SELECT level and calls itself for a derived table, so fResult.Columns ends up holding
// the columns of the innermost level.
void TcQueryAnalyzer::ReadSelect() {
    std::string text;
    FetchToken(tkSelect, kSelectExpected, text);
    FetchToken(tkSpace, kSelectSyntax, text);
    if (TestToken(tkDistinct)) Fetch();
    bool haveFrom = false;
    while (!EndOfTokenList()) {
        ReadSelectItem();
        SkipSpace();
        if (TestToken(tkFrom)) {
            haveFrom = true;
            break;
        }
        // Passes the separator, so that the next round starts on the next item.
        Fetch();
    }
    if (!haveFrom) RaiseDeveloperError(kFromExpected);
    Fetch();
    FetchToken(tkSpace, kSelectSyntax, text);
    if (TestToken(tkBracketOpen)) {
        // A derived table: the columns read so far are the outer columns.
        Fetch();
        SkipSpace();
        fSourceColumns = std::move(fResult.Columns);
        // A moved-from vector has no guaranteed content; the inner select must start from an empty
        // list for positions to match.
        fResult.Columns.clear();
        fHasSourceColumns = true;
        ReadSelect();
        return;
    }
    ReadFromList();
}

// Appends one column and reads the item up to, but not including, its separator or FROM. The
// reference stays valid because nothing else is appended to the list meanwhile. FieldName is the
// alias if there is one, else the identifier.
void TcQueryAnalyzer::ReadSelectItem() {
    TcQueryColumnInfo& col = fResult.Columns.emplace_back();
    const int position = static_cast<int>(fResult.Columns.size()) - 1;
    SkipSpace();
    if (TestTokenPatterns(SimpleColumnPatterns(), true)) {
        if (TestTokenPattern({tkIdentifier, tkDot})) {
            col.TableAlias = UpperCase(Fetch());
            Fetch();
        }
        col.Identifier = UpperCase(Fetch());
        col.FieldName = col.Identifier;
        if (TestTokenPattern({tkSpace, tkIdentifier})) {
            Fetch();
            col.Alias = UpperCase(Fetch());
            col.FieldName = col.Alias;
        }
    } else if (TestTokenPatterns(StarColumnPatterns(), true)) {
        if (TestTokenPattern({tkIdentifier, tkDot})) {
            col.TableAlias = UpperCase(Fetch());
            Fetch();
        }
        Fetch();
        col.Identifier = "*";
        col.FieldName = "*";
    } else {
        // The name is the last identifier outside brackets, and every bracket clears it.
        // COUNT(T.ID) N gives N; COUNT(T.ID) alone leaves nothing, so as the third item it becomes
        // CALCULATED2. A separator or FROM inside brackets does not end the item.
        int depth = 0;
        std::string name;
        while (!EndOfTokenList()) {
            if (depth == 0 && (TestToken(tkSeparator) || TestToken(tkFrom))) break;
            TTokenKind kind;
            std::string text;
            GetToken(kind, text);
            if (kind == tkBracketOpen) {
                ++depth;
                name.clear();
            } else if (kind == tkBracketClose) {
                --depth;
                name.clear();
            } else if (depth == 0 && kind == tkIdentifier) {
                name = text;
            }
        }
        if (name.empty()) name = "CALCULATED" + IntToStr(position);
        col.Kind = TcColumnKind::ckExpression;
        col.Identifier = UpperCase(name);
        col.FieldName = col.Identifier;
        col.Alias = col.Identifier;
    }
}

// Reads chains until a clause keyword or the end of the tokens. The token behind a chain is
// consumed whatever it is; if it is not one of the listed keywords, as with a comma, another chain
// must follow.
void TcQueryAnalyzer::ReadFromList() {
    while (true) {
        ReadChain();
        SkipSpace();
        if (TestToken(tkWhere)) fResult.HasWhereClause = true;
        TTokenKind kind;
        std::string text;
        if (!GetToken(kind, text)) break;
        if (kind == tkWhere || kind == tkOrder || kind == tkHaving || kind == tkGroup || kind == tkUnion)
            break;
    }
}

// Reads a table or a bracketed chain, then any joins behind it. Tables are appended in the order
// they are written, whatever the nesting.
void TcQueryAnalyzer::ReadChain() {
    std::string text;
    SkipSpace();
    if (TestToken(tkBracketOpen)) {
        Fetch();
        ReadChain();
        SkipSpace();
        FetchToken(tkBracketClose, kFromSyntax, text);
    } else {
        ReadTable();
    }
    while (true) {
        // The space is only looked past, not consumed, so the position is unchanged when no join
        // follows.
        const int offset = TestToken(tkSpace) ? 1 : 0;
        const TTokenPattern* join = nullptr;
        for (const TTokenPattern& p : JoinPatterns())
            if (TestTokenPatternAtRelativePos(offset, p)) {
                join = &p;
                break;
            }
        if (!join) break;
        SkipSpace();
        for (size_t i = 0; i < join->size(); ++i)
            Fetch();
        SkipSpace();
        if (TestToken(tkBracketOpen)) {
            Fetch();
            ReadChain();
            SkipSpace();
            FetchToken(tkBracketClose, kFromSyntax, text);
        } else {
            // The right side is a chain itself, so in A JOIN B JOIN C ON x ON y the inner call
            // takes B, C and x, and y is left for the outer join.
            ReadChain();
        }
        SkipSpace();
        if (TestToken(tkON)) {
            Fetch();
            SkipSpace();
            ReadJoinCondition();
        }
    }
}

// Moves past a join condition without storing it. Outside brackets it must be one equality between
// two column references, otherwise a developer error is raised.
void TcQueryAnalyzer::ReadJoinCondition() {
    if (TestToken(tkBracketOpen)) {
        // A condition in parentheses may hold anything.
        int depth = 0;
        while (!EndOfTokenList()) {
            if (TestToken(tkBracketOpen))
                ++depth;
            else if (TestToken(tkBracketClose))
                --depth;
            Fetch();
            if (depth == 0) break;
        }
        return;
    }
    if (!TestTokenPatterns(JoinEqualityPatterns(), false)) RaiseDeveloperError(kFromSyntax);
    // Takes one token for A and three for T.A.
    auto readReference = [this] {
        Fetch();
        if (TestTokenPattern({tkDot, tkIdentifier})) {
            Fetch();
            Fetch();
        }
    };
    readReference();
    SkipSpace();
    Fetch(); // "="
    SkipSpace();
    readReference();
}

// Appends the table entry first, then fills it from one of three forms: a procedure call, a name
// with an alias, or a bare name. MYPROC(1, 2) P gives the identifier MYPROC and the alias P.
void TcQueryAnalyzer::ReadTable() {
    SkipSpace();
    fResult.Tables.emplace_back();
    const size_t index = fResult.Tables.size() - 1;
    std::string text;
    if (TestTokenPattern({tkIdentifier, tkBracketOpen})) {
        // A selectable procedure: its arguments are passed over.
        fResult.Tables[index].Identifier = UpperCase(Fetch());
        while (!EndOfTokenList() && !TestToken(tkBracketClose))
            Fetch();
        if (!EndOfTokenList()) Fetch();
        SkipSpace();
        if (TestToken(tkIdentifier)) fResult.Tables[index].Alias = UpperCase(Fetch());
    } else if (TestTokenPattern({tkIdentifier, tkSpace, tkIdentifier})) {
        fResult.Tables[index].Identifier = UpperCase(Fetch());
        Fetch();
        fResult.Tables[index].Alias = UpperCase(Fetch());
    } else {
        FetchToken(tkIdentifier, kFromSyntax, text);
        fResult.Tables[index].Identifier = UpperCase(text);
    }
}

void TcQueryAnalyzer::Resolve() {
    // Parsing stops at the first UNION behind the FROM list, so the whole token list is searched
    // instead.
    fResult.HasUnion = HasToken(tkUnion);
    auto& tables = fResult.Tables;
    auto& columns = fResult.Columns;
    for (TcQueryTableInfo& t : tables)
        t.ID = fCatalog.TableID(t.Identifier);
    for (TcQueryColumnInfo& c : columns) {
        if (c.TableAlias.empty()) continue;
        c.Table = -1;
        // The search runs backwards, so the last table wins when several match by alias or
        // identifier.
        for (int i = static_cast<int>(tables.size()) - 1; i >= 0; --i) {
            const TcQueryTableInfo& t = tables[static_cast<size_t>(i)];
            if (SameText(t.Alias, c.TableAlias) || SameText(t.Identifier, c.TableAlias)) {
                c.Table = i;
                break;
            }
        }
        if (c.Table < 0) RaiseDeveloperErrorFmt("The table alias %s was not defined.", {c.TableAlias});
    }
    // Names from a star are appended at the end and the star is erased without advancing i. With
    // columns X and Y in T, the list A, T.* becomes A, X, Y, and the same loop later looks up the
    // IDs of X and Y.
    size_t i = 0;
    while (i < columns.size()) {
        if (columns[i].Identifier == "*") {
            const int table = columns[i].Table >= 0 ? columns[i].Table : (tables.empty() ? -1 : 0);
            if (table >= 0) {
                if (auto names = fCatalog.TableColumns(tables[static_cast<size_t>(table)].ID)) {
                    for (const std::string& n : *names) {
                        TcQueryColumnInfo& added = columns.emplace_back();
                        added.Identifier = n;
                        added.FieldName = n;
                        // Any value but 0 keeps the loop from overwriting it with the list
                        // position.
                        added.DatasetIndex = -1;
                        added.Table = table;
                    }
                }
            }
            columns.erase(columns.begin() + static_cast<std::ptrdiff_t>(i));
            continue;
        }
        TcQueryColumnInfo& c = columns[i];
        if (c.DatasetIndex == 0) c.DatasetIndex = static_cast<int>(i);
        if (c.Kind == TcColumnKind::ckData) {
            int id = 0;
            // With a known table the column must exist there, or an error is raised. A table
            // without an ID cannot be checked, and its columns become expressions.
            if (c.Table >= 0) {
                const int tableID = tables[static_cast<size_t>(c.Table)].ID;
                if (tableID != 0) id = fCatalog.ColumnID(tableID, c.Identifier);
                if (id == 0 && tableID != 0) RaiseDeveloperErrorFmt("Column %s not found.", {c.Identifier});
            } else {
                // Without an alias, the first table in FROM order that has the column wins; if
                // none has it, the column becomes an expression instead of an error.
                for (size_t t = 0; t < tables.size() && id == 0; ++t) {
                    if (tables[t].ID == 0) continue;
                    id = fCatalog.ColumnID(tables[t].ID, c.Identifier);
                    if (id != 0) c.Table = static_cast<int>(t);
                }
            }
            if (id != 0)
                c.ID = id;
            else
                c.Kind = TcColumnKind::ckExpression;
            // For SELECT X.A B FROM (SELECT T.C D FROM T) X, the ID and table found for T.C stay,
            // while the alias, identifier and field name become X, A and B.
            if (c.Kind == TcColumnKind::ckData && fHasSourceColumns && i < fSourceColumns.size()) {
                c.TableAlias = fSourceColumns[i].TableAlias;
                c.Identifier = fSourceColumns[i].Identifier;
                c.FieldName = fSourceColumns[i].FieldName;
            }
        }
        ++i;
    }
    if (fHasSourceColumns) {
        if (!tables.empty()) tables.front().Alias.clear();
        fSourceColumns.clear();
        fHasSourceColumns = false;
    }
}

TcQueryAnalysis AnalyzeQuery(IcMetadataCatalog& aCatalog, const std::string& aSQL) {
    TcQueryAnalysis result;
    TcQueryAnalyzer analyzer(result, aCatalog, aSQL);
    analyzer.Analyze();
    return result;
}

} // namespace vor
