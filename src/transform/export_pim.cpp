/*
 * Builds an SQL script that recreates the non-system classes, attributes and rules of model 1 in
 * another database. ExportPIMLines runs a fixed series of queries, and two writers turn the rows
 * into INSERT and UPDATE statements. IDs are not copied: the queries fetch names instead, and
 * mappings keyed by field name turn those into sub-selects that find the ID again when the script
 * runs. The statement order therefore matters, since a row must be inserted before a later
 * statement looks it up. ExportPIM joins the lines and picks the file's encoding.
 */
#include "transform/export_pim.hpp"

#include "core/field_type.hpp"
#include "core/streams.hpp"
#include "core/text_routines.hpp"
#include "db/query.hpp"
#include "db/query_field.hpp"
#include "db/transaction.hpp"
#include "platform/session/base_session.hpp"
#include "platform/session/vor_transaction.hpp"

namespace vor {

namespace {

// Gives nullptr for a field without a mapping, which ColumnAndValue takes as "write the field
// under its own name". The list must be sorted, as MappingsToList leaves it, for Find to work.
const TcMapping* MappingOf(const TStringList& aList, const std::string& aFieldName) {
    int index = -1;
    return aList.Find(aFieldName, index) ? static_cast<const TcMapping*>(aList.Objects(index)) : nullptr;
}

//! A field that is written: not null and not blank.
bool IsWritten(const TcQueryField& aField) {
    return !aField.IsNull() && !Trim(aField.AsString()).empty();
}

//! A text as it stands inside a literal of the script: quotes doubled, and
//! (for inserts) CR LF written as "$$NEWLINE$$".
std::string LiteralText(const std::string& aText, bool aReplaceLineBreaks) {
    const std::string doubled = DoubleChar(aText, '\'');
    return aReplaceLineBreaks ? StringReplace(doubled, "\r\n", "$$NEWLINE$$") : doubled;
}

//! The field's value as the statement writes it.
std::string ValueText(const TcQueryField& aField, bool aReplaceLineBreaks) {
    if (!IsQuotedFieldType(aField.FieldType())) return aField.AsString();
    return "'" + LiteralText(aField.AsString(), aReplaceLineBreaks) + "'";
}

// aValue must already be a finished literal. With ID as return column, Orv$Class as table, Name as
// searched column and 'Person' as value, the result is (SELECT ID FROM Orv$Class WHERE
// Name='Person').
std::string SubSelect(const TcSimpleMapping& aMapping, const std::string& aValue) {
    return Format("(SELECT %s FROM %s WHERE %s=%s)",
                  {aMapping.ReturnColumnName, aMapping.MapsOnTableName, aMapping.MapsOnColumnName, aValue});
}

//! The complex mapping's statement, its "%s" places filled in one pass (a
//! name that holds "%s" itself stays as it is).
std::string ComplexStatement(const TcComplexMapping& aMapping, const TcQuery& aRow, bool aReplaceLineBreaks) {
    // The brackets make the statement usable as a single value in a VALUES list or after SET.
    std::string r = "(";
    size_t next = 0;
    for (size_t i = 0; i < aMapping.SQL.size(); ++i) {
        // Names are used up from left to right, so their order must match the places in the SQL.
        // Once they run out, a further "%s" is copied as plain text. At the last character,
        // compare sees one character only and cannot match.
        if (aMapping.SQL.compare(i, 2, "%s") == 0 && next < aMapping.MapsOnColumnNames.size()) {
            const TcQueryField& field = aRow.FieldByName(aMapping.MapsOnColumnNames[next++]);
            // The quotes around a place belong to the mapping's SQL, so only the inner text goes
            // in. Null becomes an empty text, which a template can match with Coalesce(..., '').
            r += LiteralText(field.IsNull() ? std::string() : field.AsString(), aReplaceLineBreaks);
            // Skips the "s"; the loop's own step skips the "%".
            ++i;
        } else {
            r += aMapping.SQL[i];
        }
    }
    return r + ")";
}

//! The column and value of a written field after its mapping; false for an ignored one.
bool ColumnAndValue(const TStringList& aList, const TcQuery& aRow, const TcQueryField& aField,
                    bool aReplaceLineBreaks, std::string& aColumn, std::string& aValue) {
    // A null mapping makes all the casts below yield null, so an unmapped field ends in the last
    // branch. On false the two output strings are left untouched.
    const TcMapping* mapping = MappingOf(aList, aField.FieldName());
    if (dynamic_cast<const TcIgnoreMapping*>(mapping) != nullptr) return false;
    if (const auto* simple = dynamic_cast<const TcSimpleMapping*>(mapping)) {
        aColumn = simple->ColumnName;
        aValue = SubSelect(*simple, ValueText(aField, aReplaceLineBreaks));
    } else if (const auto* complex = dynamic_cast<const TcComplexMapping*>(mapping)) {
        aColumn = complex->ColumnName;
        // Takes the whole row, since the statement may need other fields besides this one,
        // including fields that are themselves ignored as columns.
        aValue = ComplexStatement(*complex, aRow, aReplaceLineBreaks);
    } else {
        aColumn = aField.FieldName();
        aValue = ValueText(aField, aReplaceLineBreaks);
    }
    return true;
}

// An initializer list would have to copy its elements, which unique_ptr forbids, so the fold moves
// them in one by one, in argument order.
template <typename... T> TMappings Mappings(std::unique_ptr<T>... aMappings) {
    TMappings r;
    (r.push_back(std::move(aMappings)), ...);
    return r;
}

// aNames lists the row's fields in the order of the "%s" places in aSQL.
std::unique_ptr<TcComplexMapping> Complex(const char* aAlias, const char* aColumn, const char* aSQL,
                                          std::vector<std::string> aNames) {
    return std::make_unique<TcComplexMapping>(aAlias, aColumn, aSQL, std::move(aNames));
}

} // namespace

// The list only borrows the mappings: aMappings keeps ownership and must outlive the returned
// list. The writers meet this because their argument lives until the call ends.
TStringList MappingsToList(const TMappings& aMappings) {
    TStringList list;
    list.SetSorted(true);
    // Mappings that share an alias are all kept, but MappingOf returns just one of them.
    list.SetDuplicates(TStringList::TDuplicates::dupAccept);
    for (const auto& mapping : aMappings)
        list.AddObject(mapping->Alias, mapping.get());
    return list;
}

// Writes two script lines per row, one for the columns and one for the values. The heading and the
// closing blank line appear even when the query finds no rows. Example: a rule value with RuleName
// Color and KeyValue R, both text, gives the columns (Rule_, KeyValue) and the values ((SELECT ID
// FROM Orv$Rule WHERE Name='Color'), 'R').
void WriteInsertStatements(IcTransaction& aTA, TStringList& aLines, const std::string& aTableName,
                           const std::string& aSQL, const TMappings& aMappings) {
    const TStringList list = MappingsToList(aMappings);
    aLines.Add(Format("// Insert statements for %s", {aTableName}));
    std::unique_ptr<TcQuery> query = aTA.ExecQry(aSQL);
    for (; !query->Eof(); query->Next()) {
        std::string head = Format("INSERT INTO %s (", {aTableName}), values = "   VALUES (";
        bool first = true;
        for (int i = 0; i < query->FieldCount(); ++i) {
            const TcQueryField& field = query->Fields(i);
            std::string column, value;
            // The blank test runs first, so a mapping is applied only to a field with content. A
            // skipped field leaves first alone, so no stray comma appears.
            if (!IsWritten(field) || !ColumnAndValue(list, *query, field, true, column, value)) continue;
            // Column and value are added in step; the two lists must stay equal in length and
            // order.
            head += (first ? "" : ", ") + column;
            values += (first ? "" : ", ") + value;
            first = false;
        }
        aLines.Add(head + ")");
        aLines.Add(values + ");");
    }
    aLines.Add("");
}

// The query's first field must be the key: it goes into the WHERE clause under its own name,
// without a mapping, and is not set. The remaining fields form the SET list. Line breaks are kept
// as they are, unlike in the inserts.
void WriteUpdateStatements(IcTransaction& aTA, TStringList& aLines, const std::string& aTableName,
                           const std::string& aSQL, const TMappings& aMappings) {
    const TStringList list = MappingsToList(aMappings);
    std::unique_ptr<TcQuery> query = aTA.ExecQry(aSQL);
    // Unlike for inserts, an empty result adds nothing to the script, not even the heading.
    if (query->Eof()) return;
    aLines.Add(Format("// Update statements for %s", {aTableName}));
    for (; !query->Eof(); query->Next()) {
        const TcQueryField& key = query->Fields(0);
        // no update without a key condition
        if (!IsWritten(key)) continue;
        const std::string where = Format("WHERE %s = %s;", {key.FieldName(), ValueText(key, false)});
        std::string set = Format("UPDATE %s SET ", {aTableName});
        bool first = true;
        for (int i = 1; i < query->FieldCount(); ++i) {
            const TcQueryField& field = query->Fields(i);
            std::string column, value;
            if (!IsWritten(field) || !ColumnAndValue(list, *query, field, false, column, value)) continue;
            set += (first ? "" : ", ") + column + " = " + value;
            first = false;
        }
        aLines.Add(set + " " + where);
    }
    aLines.Add("");
}

// Classes come first because the other tables look them up by name. Attributes and rules follow,
// then the rows that link to them. Classes also point back to rules and attributes, and these
// references are filled by updates at the end, when both sides exist.
TStringList ExportPIMLines(IcTransaction& aTA, int32_t aMetaVersion) {
    // The same list serves for switching off and on, so a trigger added here is handled at both
    // ends of the script.
    const char* const kTriggers[] = {"taiOrv$Rule", "taiOrv$RuleAttribute", "tadOrv$RuleAttribute",
                                     "tauOrv$RuleAttribute"};
    // The constraint columns are selected from meta version 18 on; for 17 the suffix is empty. It
    // starts with a comma and ends with a space so that it fits between the last column and FROM.
    const std::string classSuffix = aMetaVersion >= 18 ? ", C.ConstraintCode, C.ConstraintMessage " : "";
    const std::string attributeSuffix = aMetaVersion >= 18 ? ", A.ConstraintCode, A.ConstraintMessage " : "";
    const char* const kClassOfType = "SELECT C.ID FROM Orv$Class C WHERE C.Name='%s' AND C.Type_ = '%s'";
    const char* const kComplexClass = "SELECT C.ID FROM Orv$Class C WHERE C.Name='%s' AND C.Type_ = 'C'";
    const char* const kAttribute = "SELECT A.ID FROM Orv$Attribute A JOIN Orv$Class C ON A.PartOf=C.ID WHERE "
                                   "A.Name='%s' AND C.Name='%s'";

    TStringList lines;
    lines.Add("// Temp. disable system triggers");
    for (const char* trigger : kTriggers)
        lines.Add(Format("ALTER TRIGGER %s INACTIVE;", {trigger}));
    lines.Add("");

    // Needs no mappings, as it selects plain columns only. The references to rules and to the
    // subtype attribute are left out here and set by the updates below.
    WriteInsertStatements(
        aTA, lines, "Orv$Class",
        "SELECT    C.Model_, C.Type_, C.Name, C.Identifier, C.Description, C.Subtypevalue,    C.IsDerivable, "
        "C.Datatype_, C.Length_, C.Scale_, C.Orw_Indicator, C.Pluralname, C.Islookup, C.Generatekey,    "
        "C.Defaultvalue_, C.Displaylength, C.Displayheight, C.Displayformat, C.Editformat, C.Visible, "
        "C.Tabstop,    C.Searchoperator " +
            classSuffix + "FROM    Orv$Class C WHERE    C.Model_ = 1 AND    C.IsSystem = 'N' ",
        {});
    WriteInsertStatements(
        aTA, lines, "Orv$SubtypeRelation",
        "SELECT    Sub.Name SubtypeName, Sup.Name SupertypeName FROM    Orv$Subtyperelation SR    JOIN "
        "Orv$Class Sub ON SR.Subtype_=Sub.ID    JOIN Orv$Class Sup ON SR.Supertype_=Sup.ID WHERE    "
        "Sub.Model_ "
        "= 1 AND    Sub.IsSystem = 'N' ",
        Mappings(
            std::make_unique<TcSimpleMapping>("SubtypeName", "Subtype_", "Orv$Class", "Name", "ID"),
            std::make_unique<TcSimpleMapping>("SupertypeName", "Supertype_", "Orv$Class", "Name", "ID")));
    // The referenced class is searched by name and type together, the type coming from the row's
    // own Referstotype, while the owning class must be of type 'C'. The inner joins drop an
    // attribute that lacks either class.
    WriteInsertStatements(
        aTA, lines, "Orv$Attribute",
        "SELECT    A.Model_, A.Name, A.Identifier, A.Seqnr, A.Referstotype,    A.Referstoidentifier, "
        "A.Description, A.Orw_Indicator, A.Isderivable, A.Shortname,    A.Defaultvalue_, A.Displaylength, "
        "A.Displayheight, A.Displayformat, A.Editformat,    A.Visible, A.Tabstop, A.Searchoperator,    "
        "PO.Name "
        "PartOfName, RT.Name RefersToName " +
            attributeSuffix +
            "FROM    Orv$Attribute A    JOIN Orv$Class PO ON A.PartOf=PO.ID    JOIN Orv$Class RT ON "
            "A.RefersTo=RT.ID WHERE    A.Model_ = 1 AND    PO.IsSystem = 'N' ",
        Mappings(Complex("Partofname", "Partof", kComplexClass, {"PartOfName"}),
                 Complex("RefersToName", "RefersTo", kClassOfType, {"RefersToName", "RefersToType"})));
    // The outer join keeps rules without a class: their ClassName is null, so Class_ is left out
    // of the insert.
    WriteInsertStatements(aTA, lines, "Orv$Rule",
                          "SELECT    R.Model_, R.Type_, R.Name, R.Identifier, R.Description, "
                          "R.Nrofattributes, R.DisplayLength,    "
                          "R.Behavior, R.IsImplemented, R.Enforce, R.PseudoCode, R.SQL, R.Examples,    "
                          "C.Name ClassName FROM    "
                          "Orv$Rule R    LEFT OUTER JOIN Orv$Class C ON R.Class_=C.ID WHERE    R.Model_ = 1 "
                          "AND    R.Type_ <> 'V' "
                          "AND    R.IsSystem = 'N' ",
                          Mappings(Complex("ClassName", "Class_", kComplexClass, {"ClassName"})));
    // Rules of type 'V' go separately because their class is looked up with type 'S' instead of
    // 'C', and fewer columns are written.
    WriteInsertStatements(
        aTA, lines, "Orv$Rule",
        "SELECT    R.Model_, R.Type_, R.Name, R.Identifier, R.Description, R.Nrofattributes, "
        "R.DisplayLength,    "
        "C.Name ClassName FROM    Orv$Rule R    LEFT OUTER JOIN Orv$Class C ON R.Class_=C.ID WHERE    "
        "R.Model_ "
        "= 1 AND    R.Type_ = 'V' AND    R.IsSystem = 'N' ",
        Mappings(Complex("ClassName", "Class_",
                         "SELECT C.ID FROM Orv$Class C WHERE C.Name='%s' AND C.Type_ = 'S'", {"ClassName"})));
    // ClassName and RuleType_ are fetched only to fill the lookups and are ignored as columns. The
    // rule is found by name, type and class; the attribute by its own name and that same class.
    WriteInsertStatements(
        aTA, lines, "Orv$RuleAttribute",
        "SELECT    RA.Seqnr, Coalesce(R.Name, R.Identifier) RuleName, R.Type_ RuleType_, A.Name "
        "AttributeName, C.Name ClassName FROM "
        "   "
        "Orv$Ruleattribute RA    JOIN Orv$Rule R ON R.ID=RA.Rule_    JOIN Orv$Class C ON C.ID=R.Class_    "
        "JOIN "
        "Orv$Attribute A ON A.ID=RA.Attribute_ WHERE    R.Model_ = 1 AND    R.IsSystem = 'N' ",
        Mappings(std::make_unique<TcIgnoreMapping>("ClassName"),
                 std::make_unique<TcIgnoreMapping>("RuleType_"),
                 Complex("RuleName", "Rule_",
                         "SELECT R.ID FROM Orv$Rule R JOIN Orv$Class C ON R.Class_=C.ID WHERE "
                         "Coalesce(R.Name, R.Identifier)='%s' AND "
                         "R.Type_ = '%s' AND C.Name='%s'",
                         {"RuleName", "RuleType_", "ClassName"}),
                 Complex("AttributeName", "Attribute_", kAttribute, {"AttributeName", "ClassName"})));
    // Two classes are involved: ClassName is the trigger's class and RuleClassName the rule's,
    // which may be absent. In that case the lookup compares Coalesce(C.Name, '') with '' and so
    // finds a rule without a class.
    WriteInsertStatements(
        aTA, lines, "Orv$RuleDatabaseTrigger",
        "SELECT Coalesce(R.Name, R.Identifier) RuleName, RDT.Type_, RDT.WhereClause, R.Type_ RuleType_, "
        "C.Name ClassName, CR.Name "
        "RuleClassName FROM    Orv$RuleDatabaseTrigger RDT    JOIN Orv$Rule R ON RDT.Rule_ = R.ID    JOIN "
        "Orv$Class C ON C.ID = RDT.Class_    LEFT OUTER JOIN Orv$Class CR ON CR.ID = R.Class_ WHERE    "
        "R.Model_ = "
        "1 AND    R.IsSystem = 'N' ",
        Mappings(
            std::make_unique<TcIgnoreMapping>("RuleType_"),
            std::make_unique<TcIgnoreMapping>("RuleClassName"),
            Complex("RuleName", "Rule_",
                    "SELECT R.ID FROM Orv$Rule R LEFT OUTER JOIN Orv$Class C ON R.Class_=C.ID WHERE "
                    "Coalesce(R.Name, R.Identifier)='%s' AND R.Type_ = '%s' AND Coalesce(C.Name, '')='%s'",
                    {"RuleName", "RuleType_", "RuleClassName"}),
            Complex("ClassName", "Class_", kComplexClass, {"ClassName"})));
    WriteInsertStatements(
        aTA, lines, "Orv$RuleValue",
        "SELECT    R.Name RuleName, RV.KeyValue, RV.DisplayValue FROM    Orv$RuleValue RV    JOIN Orv$Rule R "
        "ON "
        "R.ID=RV.Rule_ WHERE    R.Model_ = 1 AND    R.IsSystem = 'N' ",
        Mappings(std::make_unique<TcSimpleMapping>("RuleName", "Rule_", "Orv$Rule", "Name", "ID")));
    // Name is selected first because it is the update's key; it also fills the second place of the
    // lookup. For class Person and rule R1 this sets ValueRule to the ID of the rule R1 that
    // belongs to Person.
    WriteUpdateStatements(aTA, lines, "Orv$Class",
                          "SELECT    C.Name, Coalesce(VR.Name, VR.Identifier) RuleName FROM    Orv$Class C   "
                          " JOIN Orv$Rule VR ON C.ValueRule=VR.ID "
                          "WHERE    "
                          "C.Model_ = 1 AND    C.IsSystem = 'N' ",
                          Mappings(Complex("RuleName", "ValueRule",
                                           "SELECT R.ID FROM Orv$Rule R JOIN Orv$Class C ON R.Class_=C.ID "
                                           "WHERE Coalesce(R.Name, R.Identifier)='%s' AND "
                                           "C.Name='%s'",
                                           {"RuleName", "Name"})));
    WriteUpdateStatements(aTA, lines, "Orv$Class",
                          "SELECT    C.Name, Coalesce(VD.Name, VD.Identifier) RuleName FROM    Orv$Class C   "
                          " JOIN Orv$Rule VD ON C.DisplayRule=VD.ID "
                          "WHERE "
                          "   C.Model_ = 1 AND    C.IsSystem = 'N' ",
                          Mappings(Complex("RuleName", "DisplayRule",
                                           "SELECT R.ID FROM Orv$Rule R JOIN Orv$Class C ON R.Class_=C.ID "
                                           "WHERE Coalesce(R.Name, R.Identifier)='%s' AND "
                                           "R.Type_ = 'D' AND C.Name='%s'",
                                           {"RuleName", "Name"})));
    // The class name serves twice, as the key and as the owner of the attribute being looked up.
    WriteUpdateStatements(
        aTA, lines, "Orv$Class",
        "SELECT    C.Name, A.Name SubtypeAttributeName FROM    Orv$Class C    JOIN Orv$Attribute A ON "
        "C.SubtypeAttribute=A.ID WHERE    C.Model_ = 1 AND    C.IsSystem = 'N' ",
        Mappings(Complex("SubtypeAttributeName", "SubtypeAttribute", kAttribute,
                         {"SubtypeAttributeName", "Name"})));

    lines.Add("// Enable system triggers");
    for (const char* trigger : kTriggers)
        lines.Add(Format("ALTER TRIGGER %s ACTIVE;", {trigger}));
    lines.Add("");
    return lines;
}

// Converting to ANSI and back shows whether anything was lost. Plain ASCII survives and is saved
// without a mark; a character missing from the code page comes back changed, so the texts differ
// and UTF-8 is chosen for the whole file.
void ExportPIM(IcTransaction& aTA, int32_t aMetaVersion, const std::string& aFileName) {
    const std::string text = ExportPIMLines(aTA, aMetaVersion).Text();
    const std::string ansi = Utf8ToAnsi(text);
    // a character without a place in the code page would become "?": such a
    // script is written as UTF-8 with its byte-order mark, which readers of
    // the platform's text files recognise
    SaveStringToFile(aFileName, AnsiToUtf8(ansi) == text ? ansi : "\xEF\xBB\xBF" + text);
}

// Takes the meta version from the transaction's session, so the selected columns follow the
// database being read.
void ExportPIM(TcVorTransaction& aVorTransaction, const std::string& aFileName) {
    ExportPIM(aVorTransaction, aVorTransaction.Session().MetaVersion(), aFileName);
}

} // namespace vor
