// src/sqlscript/ddl_extract.cpp
// DDL of database objects written from the catalogue. Every statement the
// listings write can be run by the script engine as it stands: procedures and
// triggers come inside SET TERM, foreign keys as ALTER TABLE after the tables.
#include "sqlscript/ddl_extract.hpp"

#include <map>

#include "core/exceptions.hpp"
#include "core/format.hpp"
#include "core/strings.hpp"
#include "firebird/fb_client.hpp"
#include "sqlscript/db_scripter_ib.hpp"

namespace vor {

namespace {

// A plain pointer, so it cannot be added to a string literal; that is why one side of such sums
// below is wrapped in std::string.
const char* const kCrLf = "\r\n";

// Makes a string literal to compare with a catalogue column. It is not meant for identifiers,
// which the listings write as the catalogue holds them.
std::string Quote(const std::string& aName) {
    return QuotedStr(aName);
}

//! Name condition for a catalogue column: all rows when the name is empty.
std::string NameFilter(const std::string& aColumn, const std::string& aName) {
    // Begins with AND, so the query it is added to must already have a WHERE. For
    // RDB$GENERATOR_NAME and GEN_A it gives " AND RDB$GENERATOR_NAME = 'GEN_A'".
    return aName.empty() ? std::string() : " AND " + aColumn + " = " + Quote(aName);
}

// column positions of the field query below
enum FieldColumn {
    // The order must match the select list in kFieldColumns, since rows are read by position.
    fcType,
    fcSubType,
    fcLength,
    fcScale,
    fcPrecision,
    fcCharLength,
    fcCharSet,
    fcSegment,
    // The name of the field's domain. It is the last shared column, so whatever a query selects
    // after kFieldColumns starts at fcSource + 1.
    fcSource
};

// Expects RDB$FIELDS under the alias F and must come first in the select list, or the FieldColumn
// positions no longer fit.
const char* const kFieldColumns =
    "F.RDB$FIELD_TYPE, F.RDB$FIELD_SUB_TYPE, F.RDB$FIELD_LENGTH, F.RDB$FIELD_SCALE, F.RDB$FIELD_PRECISION, "
    "F.RDB$CHARACTER_LENGTH, F.RDB$CHARACTER_SET_ID, F.RDB$SEGMENT_LENGTH, F.RDB$FIELD_NAME";

// Firebird creates a domain such as RDB$12 by itself for a column declared with a plain type. Such
// a name means nothing in another database, so callers write the type out instead.
bool IsImplicitDomain(const std::string& aName) {
    return aName.rfind("RDB$", 0) == 0;
}

// The body contains semicolons of its own, so the terminator is changed to ^ around it and put
// back afterwards, ready for the next statement in the listing.
std::string Terminated(const std::string& aBody) {
    return "SET TERM ^ ;\r\n" + aBody + "^\r\nSET TERM ; ^\r\n";
}

} // namespace

// Runs on the scripter's own connection and transaction, so a listing shows the catalogue as that
// transaction sees it. All rows are fetched before it returns, which lets callers run further
// queries while they loop over the result.
std::vector<TcDDLExtract::TRow> TcDDLExtract::Query(const std::string& aSQL) {
    ib::TcIBDatabase* database = fDB.NativeDatabase();
    ib::TcIBTransaction* transaction = fDB.NativeTransaction();
    if (database == nullptr || transaction == nullptr) {
        RaiseUserError("Not connected.");
    }
    ib::TcIBStatement statement(*database, *transaction);
    statement.Prepare(aSQL, 3);
    statement.Execute();
    std::vector<TRow> rows;
    while (statement.Fetch()) {
        TRow row;
        for (size_t k = 0; k < statement.Columns().size(); ++k) {
            ib::TcIBValue v = statement.Value(k, true);
            // Null becomes an empty text, so callers test for empty and cannot tell the two apart.
            // Trimming removes the blanks that pad fixed-length catalogue names, which would
            // otherwise end up in the DDL and spoil comparisons such as the one with "PRIMARY
            // KEY".
            row.push_back(v.Null ? std::string() : Trim(v.Text));
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

// Keeps the order of the query, so the ORDER BY in aSQL decides the order of the list: rows A and
// B give "A, B". No rows give an empty text.
std::string TcDDLExtract::JoinedFirstColumn(const std::string& aSQL) {
    std::string list;
    for (const auto& row : Query(aSQL)) {
        list += (list.empty() ? "" : ", ") + row[0];
    }
    return list;
}

// Sorted by position because the order of the columns is part of an index and of a key.
std::string TcDDLExtract::IndexColumns(const std::string& aIndex) {
    return JoinedFirstColumn("SELECT RDB$FIELD_NAME FROM RDB$INDEX_SEGMENTS WHERE RDB$INDEX_NAME = " +
                             Quote(aIndex) + " ORDER BY RDB$FIELD_POSITION");
}

// Expects a row that starts with the kFieldColumns columns and turns the numeric type code of
// Firebird into the SQL type. With aWithCharSet it runs one more query for each text field that
// has a character set number.
std::string TcDDLExtract::ColumnType(const TRow& f, bool aWithCharSet) {
    const int type = StrToIntDef(f[fcType], 0);
    const int subType = StrToIntDef(f[fcSubType], 0);
    const int scale = StrToIntDef(f[fcScale], 0);
    const std::string precision = f[fcPrecision];
    // The field length counts bytes and the character length counts characters. A VARCHAR(10) in
    // UTF8 takes 40 bytes, so the byte length is used only where no character length is stored.
    const std::string length = f[fcCharLength].empty() ? f[fcLength] : f[fcCharLength];
    // Whole-number storage also carries NUMERIC and DECIMAL. The catalogue stores the scale as a
    // negative number: scale -2, sub type 1 and precision 9 give NUMERIC(9,2), and sub type 2
    // gives DECIMAL(9,2). With scale and sub type both 0 it is the plain integer type.
    auto exact = [&](const char* aPlain, const char* aDefaultPrecision) -> std::string {
        if (scale == 0 && subType == 0) {
            return aPlain;
        }
        // Without a stored precision the caller's default applies: 4, 9 or 18 digits for the three
        // integer sizes and 15 for a double.
        const std::string p =
            precision.empty() || precision == "0" ? std::string(aDefaultPrecision) : precision;
        return Format("%s(%s,%d)", {subType == 2 ? "DECIMAL" : "NUMERIC", p, -scale});
    };
    std::string text;
    switch (type) {
    case 7:
        text = exact("SMALLINT", "4");
        break;
    case 8:
        text = exact("INTEGER", "9");
        break;
    case 16:
        text = exact("BIGINT", "18");
        break;
    case 10:
        text = "FLOAT";
        break;
    case 27:
        // A double with a scale is a NUMERIC or DECIMAL kept in floating-point form, so scale -2
        // without a precision gives NUMERIC(15,2) for sub type 1.
        text = scale == 0 ? std::string("DOUBLE PRECISION") : exact("DOUBLE PRECISION", "15");
        break;
    case 12:
        text = "DATE";
        break;
    case 13:
        text = "TIME";
        break;
    case 35:
        text = "TIMESTAMP";
        break;
    case 23:
        text = "BOOLEAN";
        break;
    case 14:
        text = "CHAR(" + length + ")";
        break;
    case 37:
        text = "VARCHAR(" + length + ")";
        break;
    case 261:
        text = "BLOB SUB_TYPE " + std::to_string(subType);
        // 80 is Firebird's default segment size, so it is left out like a missing one.
        if (!f[fcSegment].empty() && f[fcSegment] != "0" && f[fcSegment] != "80") {
            text += " SEGMENT SIZE " + f[fcSegment];
        }
        break;
    default:
        text = "UNKNOWN";
        break;
    }
    // A character set matters for CHAR, VARCHAR and text blobs, which are blobs of sub type 1.
    if (aWithCharSet && (type == 14 || type == 37 || (type == 261 && subType == 1)) &&
        !f[fcCharSet].empty()) {
        // RDB$DATABASE has a single row, so the unconditional join simply puts the default
        // character set of the database beside that of the field. If they are equal, the clause is
        // left out.
        const auto sets =
            Query("SELECT C.RDB$CHARACTER_SET_NAME, D.RDB$CHARACTER_SET_NAME FROM RDB$CHARACTER_SETS C, "
                  "RDB$DATABASE D WHERE C.RDB$CHARACTER_SET_ID = " +
                  f[fcCharSet]);
        if (!sets.empty() && sets[0][0] != "NONE" && sets[0][0] != sets[0][1]) {
            text += " CHARACTER SET " + sets[0][0];
        }
    }
    return text;
}

// --- domains ------------------------------------------------------------------

std::string TcDDLExtract::Domains(const std::string& aName) {
    // Domains that Firebird made itself are left out, because Tables and Procedures write their
    // types in place. After the shared columns come the null flag, the default and the check at
    // fcSource + 1, + 2 and + 3.
    const auto rows =
        Query(std::string("SELECT ") + kFieldColumns +
              ", F.RDB$NULL_FLAG, F.RDB$DEFAULT_SOURCE, F.RDB$VALIDATION_SOURCE FROM RDB$FIELDS F "
              "WHERE COALESCE(F.RDB$SYSTEM_FLAG, 0) = 0 AND F.RDB$FIELD_NAME NOT STARTING WITH 'RDB$'" +
              NameFilter("F.RDB$FIELD_NAME", aName) + " ORDER BY F.RDB$FIELD_NAME");
    std::string text;
    for (const auto& f : rows) {
        // Default and check are stored with their keywords, so they are added as they are. The
        // clauses have to follow the order of the syntax, as in CREATE DOMAIN D_QTY AS INTEGER
        // DEFAULT 0 NOT NULL CHECK (VALUE >= 0).
        text += "CREATE DOMAIN " + f[fcSource] + " AS " + ColumnType(f, true);
        if (!f[fcSource + 2].empty()) {
            text += " " + f[fcSource + 2];
        }
        if (f[fcSource + 1] == "1") {
            text += " NOT NULL";
        }
        if (!f[fcSource + 3].empty()) {
            text += " " + f[fcSource + 3];
        }
        text += std::string(";") + kCrLf;
    }
    return text;
}

// --- generators and exceptions ----------------------------------------------------

std::string TcDDLExtract::Generators(const std::string& aName) {
    // The system flag may be null for user objects, hence the COALESCE here and in the other
    // queries. Only the generator itself is written, not its current value.
    const auto rows =
        Query("SELECT RDB$GENERATOR_NAME FROM RDB$GENERATORS WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0" +
              NameFilter("RDB$GENERATOR_NAME", aName) + " ORDER BY RDB$GENERATOR_NAME");
    std::string text;
    for (const auto& g : rows) {
        text += "CREATE GENERATOR " + g[0] + ";" + kCrLf;
    }
    return text;
}

std::string TcDDLExtract::Exceptions(const std::string& aName) {
    const auto rows = Query(
        "SELECT RDB$EXCEPTION_NAME, RDB$MESSAGE FROM RDB$EXCEPTIONS WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0" +
        NameFilter("RDB$EXCEPTION_NAME", aName) + " ORDER BY RDB$EXCEPTION_NAME");
    std::string text;
    for (const auto& e : rows) {
        // The message is free text and goes in as a string literal, while the name is written
        // bare.
        text += "CREATE EXCEPTION " + e[0] + " " + QuotedStr(e[1]) + ";" + kCrLf;
    }
    return text;
}

// --- tables -----------------------------------------------------------------------------

std::string TcDDLExtract::Tables(const std::string& aName) {
    // Tables and views share RDB$RELATIONS; only a view has RDB$VIEW_BLR filled, so this condition
    // keeps views out and Views uses the opposite one.
    const auto tables =
        Query("SELECT RDB$RELATION_NAME FROM RDB$RELATIONS WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0 AND "
              "RDB$VIEW_BLR IS NULL" +
              NameFilter("RDB$RELATION_NAME", aName) + " ORDER BY RDB$RELATION_NAME");
    std::string text;
    // Collected apart and added after the last CREATE TABLE, because a key may refer to a table
    // that comes later in the alphabet, or two tables may refer to each other.
    std::string foreignKeys;
    for (const auto& t : tables) {
        const std::string& table = t[0];
        // After the shared columns come the column name, null flag, default and computed source at
        // fcSource + 1 to + 4. The null flag is that of the column itself; a NOT NULL declared on
        // its domain is written by Domains.
        const auto fields =
            Query(std::string("SELECT ") + kFieldColumns +
                  ", RF.RDB$FIELD_NAME, RF.RDB$NULL_FLAG, RF.RDB$DEFAULT_SOURCE, F.RDB$COMPUTED_SOURCE "
                  "FROM RDB$RELATION_FIELDS RF JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME = RF.RDB$FIELD_SOURCE "
                  "WHERE RF.RDB$RELATION_NAME = " +
                  Quote(table) + " ORDER BY RF.RDB$FIELD_POSITION");
        std::vector<std::string> lines;
        for (const auto& f : fields) {
            std::string line = "   " + f[fcSource + 1] + " ";
            // A computed column gets only its expression, which is stored with its parentheses;
            // type, default and NOT NULL do not apply to it.
            if (!f[fcSource + 4].empty()) {
                line += "COMPUTED BY " + f[fcSource + 4];
            } else {
                // A column based on a declared domain keeps the domain's name, so the domain has
                // to exist before the table is created.
                line += IsImplicitDomain(f[fcSource]) ? ColumnType(f, true) : f[fcSource];
                if (!f[fcSource + 3].empty()) {
                    line += " " + f[fcSource + 3];
                }
                if (f[fcSource + 2] == "1") {
                    line += " NOT NULL";
                }
            }
            lines.push_back(line);
        }
        // Only foreign keys have a row in RDB$REF_CONSTRAINTS. The left join keeps the other
        // constraints, with columns 3 to 5 empty. NOT NULL constraints are listed here as well but
        // match no branch below, as the column lines already carry them.
        const auto constraints =
            Query("SELECT RC.RDB$CONSTRAINT_NAME, RC.RDB$CONSTRAINT_TYPE, RC.RDB$INDEX_NAME, "
                  "REF.RDB$CONST_NAME_UQ, REF.RDB$UPDATE_RULE, REF.RDB$DELETE_RULE "
                  "FROM RDB$RELATION_CONSTRAINTS RC LEFT JOIN RDB$REF_CONSTRAINTS REF ON "
                  "REF.RDB$CONSTRAINT_NAME = RC.RDB$CONSTRAINT_NAME WHERE RC.RDB$RELATION_NAME = " +
                  Quote(table) + " ORDER BY RC.RDB$CONSTRAINT_TYPE DESC, RC.RDB$CONSTRAINT_NAME");
        for (const auto& c : constraints) {
            const std::string& kind = c[1];
            // Firebird itself gives names such as INTEG_12 to unnamed constraints. They are
            // dropped, so the new database can number its own without a clash.
            const std::string name =
                c[0].rfind("INTEG_", 0) == 0 ? std::string() : "CONSTRAINT " + c[0] + " ";
            auto segments = [&](const std::string& aIndex) { return IndexColumns(aIndex); };
            if (kind == "PRIMARY KEY" || kind == "UNIQUE") {
                lines.push_back("   " + name + kind + " (" + segments(c[2]) + ")");
            } else if (kind == "FOREIGN KEY") {
                // The catalogue names the referenced constraint, not its table, so this looks up
                // the table and the index whose columns form the target. If it is not found, the
                // key is left out.
                const auto target =
                    Query("SELECT RDB$RELATION_NAME, RDB$INDEX_NAME FROM RDB$RELATION_CONSTRAINTS WHERE "
                          "RDB$CONSTRAINT_NAME = " +
                          Quote(c[3]));
                if (target.empty()) {
                    continue;
                }
                std::string fk = "ALTER TABLE " + table + " ADD " + name + "FOREIGN KEY (" + segments(c[2]) +
                                 ") REFERENCES " + target[0][0] + " (" + segments(target[0][1]) + ")";
                // RESTRICT is what the catalogue holds when no rule was declared, so it is not
                // written.
                if (!c[4].empty() && c[4] != "RESTRICT") {
                    fk += " ON UPDATE " + c[4];
                }
                if (!c[5].empty() && c[5] != "RESTRICT") {
                    fk += " ON DELETE " + c[5];
                }
                foreignKeys += fk + ";" + kCrLf;
            } else if (kind == "CHECK") {
                // Firebird carries out a CHECK with two triggers that hold the same source, one
                // before insert and one before update. Type 1 takes only the first, or the check
                // would appear twice. The source already begins with CHECK.
                for (const auto& s :
                     Query("SELECT T.RDB$TRIGGER_SOURCE FROM RDB$CHECK_CONSTRAINTS CC JOIN RDB$TRIGGERS T "
                           "ON T.RDB$TRIGGER_NAME = CC.RDB$TRIGGER_NAME WHERE CC.RDB$CONSTRAINT_NAME = " +
                           Quote(c[0]) + " AND T.RDB$TRIGGER_TYPE = 1")) {
                    lines.push_back("   " + name + s[0]);
                }
            }
        }
        text += "CREATE TABLE " + table + " (" + kCrLf;
        // Columns and constraints share one list, so the comma after each line but the last comes
        // out right whichever kind ends it.
        for (size_t k = 0; k < lines.size(); ++k) {
            text += lines[k] + (k + 1 < lines.size() ? "," : "") + kCrLf;
        }
        text += std::string(");") + kCrLf;
    }
    return text + foreignKeys;
}

// --- indexes -------------------------------------------------------------------------------

std::string TcDDLExtract::IndexesWhere(const std::string& aCondition) {
    // Indexes that belong to a constraint are excluded: creating the constraint makes them, and a
    // second statement would duplicate them. aCondition must be empty or begin with AND, and uses
    // the alias I.
    const auto rows =
        Query("SELECT I.RDB$INDEX_NAME, I.RDB$RELATION_NAME, I.RDB$UNIQUE_FLAG, I.RDB$INDEX_TYPE, "
              "I.RDB$INDEX_INACTIVE, I.RDB$EXPRESSION_SOURCE FROM RDB$INDICES I WHERE "
              "COALESCE(I.RDB$SYSTEM_FLAG, 0) = 0 AND NOT EXISTS (SELECT 1 FROM RDB$RELATION_CONSTRAINTS RC "
              "WHERE RC.RDB$INDEX_NAME = I.RDB$INDEX_NAME)" +
              aCondition + " ORDER BY I.RDB$RELATION_NAME, I.RDB$INDEX_NAME");
    std::string text;
    for (const auto& i : rows) {
        text += "CREATE ";
        text += i[2] == "1" ? "UNIQUE " : "";
        text += i[3] == "1" ? "DESCENDING " : "";
        text += "INDEX " + i[0] + " ON " + i[1];
        // An index on an expression has no column list; its source is stored with the parentheses.
        if (!i[5].empty()) {
            text += " COMPUTED BY " + i[5];
        } else {
            text += " (" + IndexColumns(i[0]) + ")";
        }
        text += std::string(";") + kCrLf;
        // The index is created first and switched off by a statement of its own, so the listing
        // ends in the state of the catalogue.
        if (i[4] == "1") {
            text += "ALTER INDEX " + i[0] + " INACTIVE;" + kCrLf;
        }
    }
    return text;
}

// An empty table name does not mean all tables here, unlike the empty name in Index.
std::string TcDDLExtract::IndexesForTable(const std::string& aTable) {
    return IndexesWhere(" AND I.RDB$RELATION_NAME = " + Quote(aTable));
}

// An empty name lists the indexes of all tables, which is how Database calls it.
std::string TcDDLExtract::Index(const std::string& aName) {
    return IndexesWhere(aName.empty() ? std::string() : " AND I.RDB$INDEX_NAME = " + Quote(aName));
}

// --- views --------------------------------------------------------------------------------

std::string TcDDLExtract::Views(const std::string& aName) {
    // The columns are always listed, because a view may name them differently from its SELECT. The
    // stored source is the text after AS, so that word is added here.
    const auto views = Query("SELECT RDB$RELATION_NAME, RDB$VIEW_SOURCE FROM RDB$RELATIONS WHERE "
                             "COALESCE(RDB$SYSTEM_FLAG, 0) = 0 AND RDB$VIEW_BLR IS NOT NULL" +
                             NameFilter("RDB$RELATION_NAME", aName) + " ORDER BY RDB$RELATION_NAME");
    std::string text;
    for (const auto& v : views) {
        const std::string columns = JoinedFirstColumn(
            "SELECT RDB$FIELD_NAME FROM RDB$RELATION_FIELDS WHERE RDB$RELATION_NAME = " + Quote(v[0]) +
            " ORDER BY RDB$FIELD_POSITION");
        text += "CREATE VIEW " + v[0] + " (" + columns + ")" + kCrLf + "AS" + kCrLf + v[1] + ";" + kCrLf;
    }
    return text;
}

// --- procedures ---------------------------------------------------------------------------

std::string TcDDLExtract::Procedure(const std::string& aName) {
    // Returns nothing for an empty name, where Procedures would list every procedure.
    return aName.empty() ? std::string() : Procedures(aName);
}

std::string TcDDLExtract::Procedures(const std::string& aName) {
    const auto procedures = Query("SELECT RDB$PROCEDURE_NAME, RDB$PROCEDURE_SOURCE FROM RDB$PROCEDURES WHERE "
                                  "COALESCE(RDB$SYSTEM_FLAG, 0) = 0" +
                                  NameFilter("RDB$PROCEDURE_NAME", aName) + " ORDER BY RDB$PROCEDURE_NAME");
    std::string text;
    for (const auto& p : procedures) {
        // After the shared columns come the name, direction, null flag and default at fcSource + 1
        // to + 4. Sorting by number within each direction keeps the order in which callers pass
        // the arguments.
        const auto parameters =
            Query(std::string("SELECT ") + kFieldColumns +
                  ", PP.RDB$PARAMETER_NAME, PP.RDB$PARAMETER_TYPE, PP.RDB$NULL_FLAG, "
                  "PP.RDB$DEFAULT_SOURCE FROM RDB$PROCEDURE_PARAMETERS PP JOIN RDB$FIELDS F ON "
                  "F.RDB$FIELD_NAME = PP.RDB$FIELD_SOURCE WHERE PP.RDB$PROCEDURE_NAME = " +
                  Quote(p[0]) + " ORDER BY PP.RDB$PARAMETER_TYPE, PP.RDB$PARAMETER_NUMBER");
        std::string inputs, outputs;
        for (const auto& pp : parameters) {
            std::string item = pp[fcSource + 1] + " " +
                               (IsImplicitDomain(pp[fcSource]) ? ColumnType(pp, true) : pp[fcSource]);
            // For a parameter NOT NULL comes before the default, the reverse of the order for
            // table columns.
            if (pp[fcSource + 3] == "1") {
                item += " NOT NULL";
            }
            if (!pp[fcSource + 4].empty()) {
                item += " " + pp[fcSource + 4];
            }
            // Direction 0 is an input; the rest go to RETURNS. The reference lets the next line
            // add to whichever list was chosen.
            std::string& list = pp[fcSource + 2] == "0" ? inputs : outputs;
            list += (list.empty() ? "" : ",\r\n   ") + item;
        }
        std::string body = "CREATE PROCEDURE " + p[0];
        // A procedure without inputs gets no parentheses, and one without outputs no RETURNS.
        if (!inputs.empty()) {
            body += " (\r\n   " + inputs + ")";
        }
        body += kCrLf;
        if (!outputs.empty()) {
            body += "RETURNS (\r\n   " + outputs + ")" + kCrLf;
        }
        body += "AS" + std::string(kCrLf) + p[1];
        text += Terminated(body);
    }
    return text;
}

// --- triggers -------------------------------------------------------------------------------

namespace {

// Decodes Firebird's trigger type. Less 1, the lowest bit tells BEFORE from AFTER; what is left
// holds up to three actions of two bits each. Type 17 has phase 0 and value 18: shift 1 gives 1,
// INSERT, shift 3 gives 2, UPDATE, and shift 5 gives 0, so the text is "BEFORE INSERT OR UPDATE".
std::string TriggerTypeText(int aType) {
    static const char* const kDatabaseEvents[] = {"ON CONNECT", "ON DISCONNECT", "ON TRANSACTION START",
                                                  "ON TRANSACTION COMMIT", "ON TRANSACTION ROLLBACK"};
    // Database triggers have a range of their own, numbered in the order of the array, so 8193 is
    // ON DISCONNECT.
    if (aType >= 8192 && aType <= 8196) {
        return kDatabaseEvents[aType - 8192];
    }
    static const char* const kActions[] = {"", "INSERT", "UPDATE", "DELETE"};
    const int phase = (aType - 1) & 1;
    // Takes the phase out, so BEFORE and AFTER leave the same action bits: types 1 and 2 both give
    // 2, which is INSERT.
    const int value = aType + 1 - phase;
    std::string text = phase == 0 ? "BEFORE " : "AFTER ";
    bool first = true;
    for (int shift = 1; shift <= 5; shift += 2) {
        const int action = (value >> shift) & 3;
        if (action != 0) {
            text += (first ? "" : " OR ") + std::string(kActions[action]);
            first = false;
        }
    }
    return text;
}

} // namespace

// Triggers that carry out CHECK constraints are left out, because Tables writes those checks.
// aCondition follows the same rule as in IndexesWhere, with the alias T. Sorting by sequence lists
// a table's triggers by their position.
std::string TcDDLExtract::TriggersWhere(const std::string& aCondition) {
    const auto triggers =
        Query("SELECT T.RDB$TRIGGER_NAME, T.RDB$RELATION_NAME, T.RDB$TRIGGER_TYPE, "
              "T.RDB$TRIGGER_SEQUENCE, T.RDB$TRIGGER_INACTIVE, T.RDB$TRIGGER_SOURCE FROM RDB$TRIGGERS T "
              "WHERE COALESCE(T.RDB$SYSTEM_FLAG, 0) = 0 AND NOT EXISTS (SELECT 1 FROM "
              "RDB$CHECK_CONSTRAINTS CC WHERE CC.RDB$TRIGGER_NAME = T.RDB$TRIGGER_NAME)" +
              aCondition + " ORDER BY T.RDB$RELATION_NAME, T.RDB$TRIGGER_SEQUENCE, T.RDB$TRIGGER_NAME");
    std::string text;
    for (const auto& t : triggers) {
        std::string body = "CREATE TRIGGER " + t[0];
        // A database trigger belongs to no table, so it gets no FOR.
        if (!t[1].empty()) {
            body += " FOR " + t[1];
        }
        // The stored source begins with AS. A result reads CREATE TRIGGER T1 FOR ORDERS ACTIVE
        // BEFORE INSERT POSITION 0, then the source on the next line.
        body += std::string(t[4] == "1" ? " INACTIVE " : " ACTIVE ") + TriggerTypeText(StrToIntDef(t[2], 0)) +
                " POSITION " + (t[3].empty() ? std::string("0") : t[3]) + kCrLf + t[5];
        text += Terminated(body);
    }
    return text;
}

std::string TcDDLExtract::Triggers(const std::string& aName) {
    return TriggersWhere(NameFilter("T.RDB$TRIGGER_NAME", aName));
}

std::string TcDDLExtract::TriggersForTable(const std::string& aTable) {
    return TriggersWhere(" AND T.RDB$RELATION_NAME = " + Quote(aTable));
}

// --- grants ---------------------------------------------------------------------------------

std::string TcDDLExtract::Grants() {
    // AND binds before OR, so there are two groups: named grantees, without owners and those who
    // granted to themselves, and PUBLIC, for which only the system objects are excluded. An owner
    // has these rights anyway.
    const auto rows = Query(
        "SELECT P.RDB$USER, P.RDB$PRIVILEGE, P.RDB$GRANT_OPTION, P.RDB$RELATION_NAME, P.RDB$FIELD_NAME, "
        "P.RDB$USER_TYPE, P.RDB$OBJECT_TYPE FROM RDB$USER_PRIVILEGES P WHERE P.RDB$RELATION_NAME NOT "
        "STARTING WITH "
        "'RDB$' AND P.RDB$RELATION_NAME NOT STARTING WITH 'MON$' AND P.RDB$RELATION_NAME NOT STARTING WITH "
        "'SEC$' AND "
        "P.RDB$USER <> P.RDB$GRANTOR AND NOT EXISTS (SELECT 1 FROM RDB$RELATIONS R WHERE R.RDB$RELATION_NAME "
        "= "
        "P.RDB$RELATION_NAME AND R.RDB$OWNER_NAME = P.RDB$USER) AND P.RDB$USER <> 'PUBLIC' OR "
        "(P.RDB$USER = 'PUBLIC' AND P.RDB$RELATION_NAME NOT STARTING WITH 'RDB$' AND P.RDB$RELATION_NAME NOT "
        "STARTING WITH 'MON$' AND P.RDB$RELATION_NAME NOT STARTING WITH 'SEC$') "
        "ORDER BY P.RDB$RELATION_NAME, P.RDB$USER, P.RDB$PRIVILEGE, P.RDB$FIELD_NAME");
    static const std::map<std::string, std::string> kPrivileges{{"S", "SELECT"},     {"I", "INSERT"},
                                                                {"U", "UPDATE"},     {"D", "DELETE"},
                                                                {"R", "REFERENCES"}, {"X", "EXECUTE"}};
    // Views, triggers and procedures can hold rights too and need their kind before the name;
    // other grantees are written by name alone.
    static const std::map<std::string, std::string> kGrantees{
        {"1", "VIEW "}, {"2", "TRIGGER "}, {"5", "PROCEDURE "}};
    std::string text;
    for (const auto& r : rows) {
        const std::string option =
            r[2] == "1" ? (r[1] == "M" ? " WITH ADMIN OPTION" : " WITH GRANT OPTION") : "";
        auto grantee = kGrantees.find(r[5]);
        const std::string to = (grantee == kGrantees.end() ? std::string() : grantee->second) + r[0];
        // Privilege M is membership of a role: the object column then holds the role, and the
        // statement has no ON part.
        if (r[1] == "M") {
            text += "GRANT " + r[3] + " TO " + to + option + ";" + kCrLf;
            continue;
        }
        auto privilege = kPrivileges.find(r[1]);
        // Privilege codes outside the map are passed over.
        if (privilege == kPrivileges.end()) {
            continue;
        }
        std::string what = privilege->second;
        // A right on one column has a row of its own, so it becomes a separate statement such as
        // GRANT UPDATE(PRICE) ON ITEMS TO CLERK.
        if (!r[4].empty()) {
            what += "(" + r[4] + ")";
        }
        const std::string on = r[1] == "X" || r[6] == "5" ? "PROCEDURE " + r[3] : r[3];
        text += "GRANT " + what + " ON " + on + " TO " + to + option + ";" + kCrLf;
    }
    return text;
}

// --- roles ---------------------------------------------------------------------------------

std::string TcDDLExtract::Roles() {
    // Lists only the roles themselves; their members and rights come from Grants.
    std::string text;
    for (const auto& r : Query("SELECT RDB$ROLE_NAME FROM RDB$ROLES WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0 "
                               "ORDER BY RDB$ROLE_NAME")) {
        text += "CREATE ROLE " + r[0] + ";" + kCrLf;
    }
    return text;
}

// --- the whole database ------------------------------------------------------------------

std::string TcDDLExtract::Database() {
    // The order lets each part find what it refers to: domains before the tables that use them,
    // tables before indexes and views, and grants last, when the roles and objects they name
    // exist.
    std::string text;
    // Puts a blank line after each part and skips empty ones, so a database without, say, roles
    // gets no stray blank lines.
    auto add = [&](const std::string& aPart) {
        if (!aPart.empty()) {
            text += aPart + kCrLf;
        }
    };
    add(Roles());
    add(Domains());
    add(Generators());
    add(Exceptions());
    add(Tables());
    add(Index(""));
    add(Views());
    add(Procedures());
    add(Triggers());
    add(Grants());
    return text;
}

} // namespace vor
