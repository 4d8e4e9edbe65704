/*
 * Imports views, configuration entries, lookups and filters from converter document elements into
 * the Orv$ tables of the destination database. Each `Execute` handles one element: it looks up the
 * stored row by its upper-cased identifier, plus the type for a view or the application and
 * language for a configuration entry. With Action "DELETE" it removes the row it found; otherwise
 * it updates that row or inserts a new one. Where scripts, fixed rows or filter parts hang on the
 * main row, they are written afterwards, because they need its ID. Every statement runs in the
 * converter's destination transaction, and nothing here commits or rolls it back.
 */
#include "upgrade/metadata_import.hpp"

#include <optional>
#include <vector>

#include "core/exceptions.hpp"
#include "core/format.hpp"
#include "core/strings.hpp"
#include "db/query.hpp"
#include "db/query_field.hpp"

namespace vor {

namespace {

//! A required attribute; raises the value list's "No value defined for %s.".
std::string Required(const TcXMLNode& aNode, std::string_view aName) {
    return aNode.Values().GetValue(aName);
}

// The comparison ignores case. A missing Action attribute reads as empty text and so means insert
// or update.
bool IsDelete(const TcXMLNode& aNode) {
    return SameText(XMLAttribute(aNode, "Action"), "DELETE");
}

// Anything but "Y" or "y", including a missing attribute, counts as no.
bool IsYes(const TcXMLNode& aNode, std::string_view aName) {
    return SameText(XMLAttribute(aNode, aName), "Y");
}

//! The text of the first child element of that name; nullopt without one.
std::optional<std::string> ChildText(const TcXMLNode& aNode, std::string_view aName) {
    // Looks at direct children only, unlike `FindXMLNode`, which goes down the whole tree. An
    // element that is present but empty gives an empty string, not nullopt, and the filter import
    // relies on that difference to choose between empty text and NULL.
    for (int i = 0; i < aNode.NodeCount(); ++i) {
        if (SameText(aNode.Nodes(i)->Name(), aName)) return XMLNodeText(*aNode.Nodes(i));
    }
    return std::nullopt;
}

//! Multi-line text as it is stored: every line ended by CR LF.
std::string AsStoredLines(const std::string& aText) {
    std::string result;
    size_t start = 0;
    // Empty text stays empty, and a final line break adds no extra line: "a\nb" becomes
    // "a\r\nb\r\n", and feeding that result in again returns it unchanged.
    while (start < aText.size()) {
        size_t end = aText.find('\n', start);
        if (end == std::string::npos) end = aText.size();
        std::string line = aText.substr(start, end - start);
        // Drops the CR of a line that already ended in CR LF, which would otherwise be stored as
        // CR CR LF.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        result += line + "\r\n";
        start = end + 1;
    }
    return result;
}

//! The ID of the first row of a query, nullopt when there is none.
std::optional<int64_t> FirstID(TcQuery& aQuery) {
    // Reads only the first column of the first row, so a query passed in must select the ID first.
    // The value is taken before `Close`, while the row is still current.
    aQuery.Open();
    std::optional<int64_t> id;
    if (!aQuery.Eof()) id = aQuery.Fields(0).AsInt64();
    aQuery.Close();
    return id;
}

// Empty text is stored as NULL. The configuration import depends on this: it searches with IS NULL
// when the application or language is empty, so a row stored with empty text would not be found
// again on the next run.
void SetOrNull(TcQueryParam& aParam, const std::string& aValue) {
    if (aValue.empty())
        aParam.SetAsVariant(Variant::Null());
    else
        aParam.SetAsString(aValue);
}

//! Clears the references to a lookup or a filter wherever they live in this
//! database: lookups are referred to by domains and columns, filters by
//! domains before meta version 14 and by tables since.
void ClearReferences(TcTransaction& aDst, const std::string& aColumn, int64_t aID) {
    // Asks the system catalogue which of the candidate tables have the column, so a table that is
    // absent in this database or lacks the column is left out instead of making an UPDATE fail.
    // TRIM removes the blanks that pad names in the system tables.
    auto holders = aDst.CreateQry(
        "SELECT TRIM(RDB$RELATION_NAME) FROM RDB$RELATION_FIELDS WHERE RDB$FIELD_NAME = :Column AND "
        "RDB$RELATION_NAME IN ('ORV$DOMAIN', 'ORV$CUSTOMDOMAIN', 'ODB$DERIVEDDOMAIN', 'ORV$COLUMN', "
        "'ORV$CUSTOMCOLUMN', 'ODB$DERIVEDCOLUMN', 'ORV$TABLE', 'ORV$CUSTOMTABLE', 'ODB$DERIVEDTABLE') "
        "ORDER BY RDB$RELATION_NAME");
    // Unquoted names are kept in upper case in the system tables, so "Orv$Filter" has to be
    // searched as "ORV$FILTER".
    holders->ParamByName("Column").SetAsString(UpperCase(aColumn));
    std::vector<std::string> tables;
    // The names are collected and the cursor closed before the first update runs.
    for (holders->Open(); !holders->Eof(); holders->Next())
        tables.push_back(holders->Fields(0).AsString());
    holders->Close();
    for (const std::string& table : tables) {
        // Table and column names cannot be parameters, so they are put into the text. They come
        // from the fixed list above and from the callers' literals, not from the document; only
        // the ID varies with the data and it is bound. A filter may give "UPDATE ORV$TABLE SET
        // Orv$Filter = NULL WHERE Orv$Filter = :ID".
        auto query =
            aDst.CreateQry(Format("UPDATE %s SET %s = NULL WHERE %s = :ID", {table, aColumn, aColumn}));
        query->ParamByName("ID").SetAsInt64(aID);
        query->Execute();
    }
}

// The statement must contain the parameter :ID, the only one that is bound.
void ExecWithID(TcTransaction& aDst, const std::string& aSQL, int64_t aID) {
    auto query = aDst.CreateQry(aSQL);
    query->ParamByName("ID").SetAsInt64(aID);
    query->Execute();
}

} // namespace

// Collects six bits per character and emits a byte whenever eight or more are waiting. "TWFu" has
// the values 19, 22, 5 and 46; after the second, 12 bits are held, the top 8 give 77 ("M") and 4
// remain, and the next two characters complete "a" and "n".
std::string DecodeBase64(const std::string& aText) {
    static constexpr std::string_view kAlphabet =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string result;
    uint32_t buffer = 0;
    int bits = 0;
    for (char c : aText) {
        // Line breaks, blanks and tabs may stand anywhere, so wrapped text decodes like a single
        // line.
        if (c == '\r' || c == '\n' || c == ' ' || c == '\t') continue;
        // Padding ends the data and whatever follows it is ignored. With "TQ==" 12 bits have been
        // read by then: one byte, "M", has been emitted and the 4 left over are dropped.
        if (c == '=') break;
        const size_t value = kAlphabet.find(c);
        if (value == std::string_view::npos) RaiseUserError("The data is not valid Base64 text.");
        // Bytes already emitted stay in the upper part of the buffer and are shifted out over
        // time. That is harmless because the type is unsigned, at most 7 bits are waiting between
        // characters, and the mask below keeps just the current byte.
        buffer = (buffer << 6) | static_cast<uint32_t>(value);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            result.push_back(static_cast<char>((buffer >> bits) & 0xFF));
        }
    }
    return result;
}

// Handles a view, or just a category path when the type is "CATEGORY". The category is resolved
// first because the view row stores its ID, and the scripts come last because they are written by
// the view's ID.
void TcConverterOrvComponent::Execute(const TcXMLNode& aNode) {
    TcTransaction& dst = *Converter().Dst();
    const std::string identifier = UpperCase(Required(aNode, "Identifier"));
    const bool isDelete = IsDelete(aNode);
    const std::string type = Required(aNode, "Type");
    const bool categoryOnly = type == "CATEGORY";
    std::string isSystem = XMLAttribute(aNode, "IsSystem");
    if (isSystem.empty()) isSystem = "N";

    std::optional<int64_t> category;
    const std::string path = XMLAttribute(aNode, "Category");
    // A deletion skips the walk, so it creates no categories on the way.
    if (!path.empty() && !isDelete) {
        size_t start = 0;
        // Walks the path from the top, creating what is missing, and leaves the last category's ID
        // in `category`. For "Sales/Reports" it finds or creates SALES, then REPORTS with SALES as
        // parent. The last part sets `start` to one past the size, which ends the loop.
        while (start <= path.size()) {
            size_t end = path.find('/', start);
            if (end == std::string::npos) end = path.size();
            const std::string part = UpperCase(path.substr(start, end - start));
            // Must come before the empty-part check: the `continue` would otherwise look at the
            // same position for ever. Empty parts, as in "/A//B/", are skipped.
            start = end + 1;
            if (part.empty()) continue;
            std::string sql = "SELECT ID FROM Orv$ViewCategory WHERE Upper(Identifier)=:Identifier";
            // From the second part on, the category must also lie directly below the one just
            // found, so equal names under different parents stay apart.
            if (category) sql += " AND Orv$ViewCategory = :Parent";
            auto find = dst.CreateQry(sql);
            find->ParamByName("Identifier").SetAsString(part);
            if (category) find->ParamByName("Parent").SetAsInt64(*category);
            std::optional<int64_t> found = FirstID(*find);
            if (!found) {
                auto insert =
                    dst.CreateQry("INSERT INTO Orv$ViewCategory (ID, Identifier, Orv$ViewCategory, "
                                  "IsSystem, Expand) VALUES (:ID, :Identifier, :Parent, :IsSystem, :Expand)");
                insert->ParamByName("Identifier").SetAsString(part);
                if (category)
                    insert->ParamByName("Parent").SetAsInt64(*category);
                else
                    insert->ParamByName("Parent").SetAsVariant(Variant::Null());
                insert->ParamByName("IsSystem").SetAsString(isSystem);
                insert->ParamByName("Expand").SetAsString(categoryOnly ? "Y" : "N");
                // The statement's :ID is not bound here; `GetIDAndExecute` gets the generator's
                // name and returns the new ID, which becomes the parent of the next part.
                found = insert->GetIDAndExecute("gOrv$ViewCategory");
            }
            category = found;
        }
    }
    // The path itself was the whole job; no view is looked up or written.
    if (categoryOnly) return;

    auto find = dst.CreateQry(
        "SELECT ID FROM Orv$View WHERE Orv$ViewType = :Orv$ViewType AND Identifier=:Identifier");
    find->ParamByName("Orv$ViewType").SetAsString(type);
    find->ParamByName("Identifier").SetAsString(identifier);
    std::optional<int64_t> id = FirstID(*find);
    if (isDelete) {
        // Deleting a view that does not exist is no error, so the same document can run twice.
        if (id) ExecWithID(dst, "DELETE FROM Orv$View WHERE ID = :ID", *id);
        return;
    }
    if (!id) {
        auto insert =
            dst.CreateQry("INSERT INTO Orv$View (ID, Orv$Viewtype, Identifier, Orv$Viewcategory, Name, "
                          "IsSystem) VALUES(:ID, :Orv$Viewtype, :Identifier, :Orv$Viewcategory, :Name, "
                          ":IsSystem)");
        insert->ParamByName("Orv$Viewtype").SetAsString(type);
        insert->ParamByName("Identifier").SetAsString(identifier);
        if (category)
            insert->ParamByName("Orv$Viewcategory").SetAsInt64(*category);
        else
            insert->ParamByName("Orv$Viewcategory").SetAsVariant(Variant::Null());
        insert->ParamByName("Name").SetAsString(XMLAttribute(aNode, "Name"));
        insert->ParamByName("IsSystem").SetAsString(isSystem);
        id = insert->GetIDAndExecute("gOrv$View");
    } else {
        // An existing view keeps its IsSystem value, while IsHidden is set back to "N". Name and
        // category are always overwritten: without a Category attribute the view ends up in no
        // category, and without a Name its name becomes empty.
        auto update = dst.CreateQry("UPDATE Orv$View SET Name = :Name, Orv$Viewcategory = :Orv$ViewCategory, "
                                    "IsHidden = 'N' WHERE ID = :ID");
        update->ParamByName("Name").SetAsString(XMLAttribute(aNode, "Name"));
        if (category)
            update->ParamByName("Orv$ViewCategory").SetAsInt64(*category);
        else
            update->ParamByName("Orv$ViewCategory").SetAsVariant(Variant::Null());
        update->ParamByName("ID").SetAsInt64(*id);
        update->Execute();
    }
    // The element names double as column names, which is why they can go into the statement
    // through `Format`. A missing or empty script element leaves the stored script as it is, so an
    // import cannot blank a script.
    for (const char* script : {"ViewScript", "CodeScript"}) {
        const std::optional<std::string> text = ChildText(aNode, script);
        if (!text || text->empty()) continue;
        auto update = dst.CreateQry(Format("UPDATE Orv$View SET %s = :Script WHERE ID = :ID", {script}));
        update->ParamByName("Script").SetAsString(AsStoredLines(*text));
        update->ParamByName("ID").SetAsInt64(*id);
        update->Execute();
    }
    // Runs after all writes: an unknown child is reported through `OnError`, but the view has been
    // imported by then.
    for (int i = 0; i < aNode.NodeCount(); ++i) {
        const std::string& name = aNode.Nodes(i)->Name();
        if (!SameText(name, "ViewScript") && !SameText(name, "CodeScript"))
            Converter().DisplayError("Unknown tag: " + name);
    }
}

// One identifier can have several entries, told apart by application and language. An empty one of
// these is part of the key as well: it selects the entry where that column is NULL, not an entry
// for some other application or language.
void TcConverterOrvConfig::Execute(const TcXMLNode& aNode) {
    TcTransaction& dst = *Converter().Dst();
    const std::string identifier = UpperCase(Required(aNode, "Identifier"));
    const std::string application = UpperCase(XMLAttribute(aNode, "Application"));
    const std::string language = UpperCase(XMLAttribute(aNode, "Language"));
    std::string sql = "SELECT ID FROM Orv$Config WHERE Identifier = :Identifier ";
    // In SQL a comparison with NULL is never true, so an empty key part needs IS NULL. The
    // parameter then does not occur in the statement, and the binding below is skipped under the
    // same condition.
    sql += application.empty() ? " AND Application IS NULL " : " AND Application = :Application ";
    sql += language.empty() ? " AND Orv$Language IS NULL " : " AND Orv$Language = :Language ";
    auto find = dst.CreateQry(sql);
    find->ParamByName("Identifier").SetAsString(identifier);
    if (!application.empty()) find->ParamByName("Application").SetAsString(application);
    if (!language.empty()) find->ParamByName("Language").SetAsString(language);
    const std::optional<int64_t> id = FirstID(*find);
    if (IsDelete(aNode)) {
        if (id) ExecWithID(dst, "DELETE FROM Orv$config WHERE ID = :ID", *id);
        return;
    }
    // Read after the deletion branch, so a DELETE element needs no DataType. For the rest a
    // missing one raises before anything is written.
    const std::string dataType = UpperCase(Required(aNode, "DataType"));
    // Without a Data element the entry is written with empty data.
    const std::string text = ChildText(aNode, "Data").value_or("");
    for (int i = 0; i < aNode.NodeCount(); ++i) {
        if (!SameText(aNode.Nodes(i)->Name(), "Data"))
            Converter().DisplayError("Unknown tag: " + aNode.Nodes(i)->Name());
    }
    std::string data;
    // "TXT" is stored as text with CR LF line ends; every other data type is expected as Base64
    // and is decoded to its raw bytes.
    if (dataType == "TXT") {
        data = AsStoredLines(text);
    } else {
        std::string joined;
        for (char c : text)
            if (c != '\r' && c != '\n') joined.push_back(c);
        data = DecodeBase64(joined);
    }
    std::unique_ptr<TcQuery> write;
    if (!id) {
        write =
            dst.CreateQry("INSERT INTO Orv$Config (Identifier, Application, Orv$Language, Data, Datatype) "
                          "VALUES(:Identifier, :Application, :Language, :Data, :Datatype)");
        write->ParamByName("Identifier").SetAsString(identifier);
        SetOrNull(write->ParamByName("Application"), application);
        SetOrNull(write->ParamByName("Language"), language);
    } else {
        // Identifier, application and language are what the row was found by, so only the data and
        // its type can differ.
        write = dst.CreateQry("UPDATE Orv$Config SET Data = :Data, Datatype = :DataType WHERE ID = :ID");
        write->ParamByName("ID").SetAsInt64(*id);
    }
    // Bound as bytes for both kinds, since decoded data may hold any byte value, zero included.
    write->ParamByName("Data").SetAsVariant(Variant::FromBytes(data));
    write->ParamByName("Datatype").SetAsString(dataType);
    write->Execute();
}

// The main row is written first, then its fixed rows, which refer to it by ID.
void TcConverterOrvLookup::Execute(const TcXMLNode& aNode) {
    TcTransaction& dst = *Converter().Dst();
    const std::string identifier = UpperCase(Required(aNode, "Identifier"));
    auto find = dst.CreateQry("SELECT ID FROM Orv$CachedQuery WHERE Identifier = :Identifier");
    find->ParamByName("Identifier").SetAsString(identifier);
    std::optional<int64_t> id = FirstID(*find);
    if (IsDelete(aNode)) {
        if (!id) return;
        // References are cleared and the fixed rows deleted before the lookup itself, so that no
        // row still points to it when it goes.
        ClearReferences(dst, "Orv$CachedQuery", *id);
        ExecWithID(dst, "DELETE FROM Orv$CachedQueryFixedRow WHERE Orv$CachedQuery = :ID", *id);
        ExecWithID(dst, "DELETE FROM Orv$CachedQuery WHERE ID = :ID", *id);
        return;
    }
    const std::string type = UpperCase(Required(aNode, "Type"));
    const bool isSystem = IsYes(aNode, "IsSystem");
    // IsSystem enters the statement only when the element says "Y". The insert then ends in
    // "LinkToMaster, IsSystem" and ":LinkToMaster, 'Y'"; otherwise the column is not mentioned, so
    // an update never takes the mark away from an existing lookup.
    const std::string system = isSystem ? ", IsSystem" : "";
    std::unique_ptr<TcQuery> write;
    if (!id) {
        write = dst.CreateQry(
            Format("INSERT INTO Orv$CachedQuery (ID, Identifier, Orv$CachedQueryType, SQL, "
                   "DisplayLength, AddAllowed, LinkToMaster%s) VALUES (:ID, :Identifier, :Type, "
                   ":SQL, :DisplayLength, :AddAllowed, :LinkToMaster%s)",
                   {system, isSystem ? ", 'Y'" : ""}));
        write->ParamByName("Identifier").SetAsString(identifier);
    } else {
        write = dst.CreateQry(Format("UPDATE Orv$CachedQuery SET Orv$CachedQueryType = :Type, SQL = :SQL, "
                                     "DisplayLength = :DisplayLength, AddAllowed = :AddAllowed, "
                                     "LinkToMaster = :LinkToMaster%s WHERE ID = :ID",
                                     {isSystem ? ", IsSystem = 'Y'" : ""}));
        write->ParamByName("ID").SetAsInt64(*id);
    }
    write->ParamByName("Type").SetAsString(type);
    const std::string sql = ChildText(aNode, "SQL").value_or("");
    if (sql.empty())
        write->ParamByName("SQL").SetAsVariant(Variant::Null());
    else
        write->ParamByName("SQL").SetAsString(AsStoredLines(sql));
    int32_t displayLength = 0;
    // Missing or non-numeric text counts as 0, and anything below 1 is stored as NULL: "25" gives
    // 25, while "0", "-3" and "abc" give NULL.
    if (!TryStrToInt(XMLAttribute(aNode, "DisplayLength"), displayLength)) displayLength = 0;
    if (displayLength < 1)
        write->ParamByName("DisplayLength").SetAsVariant(Variant::Null());
    else
        write->ParamByName("DisplayLength").SetAsInteger(displayLength);
    write->ParamByName("AddAllowed").SetAsString(IsYes(aNode, "AddAllowed") ? "Y" : "N");
    write->ParamByName("LinkToMaster").SetAsString(IsYes(aNode, "LinkToMaster") ? "Y" : "N");
    if (!id)
        id = write->GetIDAndExecute("gOrv$CachedQuery");
    else
        write->Execute();

    // Fixed rows have no key to match them by, so the old set is replaced as a whole. An element
    // without FixedRow children leaves the lookup with none.
    ExecWithID(dst, "DELETE FROM Orv$CachedQueryFixedRow WHERE Orv$CachedQuery = :ID", *id);
    for (int i = 0; i < aNode.NodeCount(); ++i) {
        const TcXMLNode& child = *aNode.Nodes(i);
        if (SameText(child.Name(), "FixedRow")) {
            auto insert = dst.CreateQry("INSERT INTO Orv$CachedQueryFixedRow (Orv$CachedQuery, KeyValue, "
                                        "DisplayValue) VALUES (:ID, :KeyValue, :DisplayValue)");
            insert->ParamByName("ID").SetAsInt64(*id);
            insert->ParamByName("KeyValue").SetAsString(XMLAttribute(child, "KeyValue"));
            insert->ParamByName("DisplayValue").SetAsString(XMLAttribute(child, "DisplayValue"));
            insert->Execute();
        } else if (!SameText(child.Name(), "SQL")) {
            Converter().DisplayError("Unknown tag: " + child.Name());
        }
    }
}

// Writes the filter row, clears its old parts and builds them anew from the Def children. Each
// definition is inserted before its columns, which store both the filter's and the definition's
// ID.
void TcConverterOrvFilter::Execute(const TcXMLNode& aNode) {
    TcTransaction& dst = *Converter().Dst();
    const std::string identifier = UpperCase(Required(aNode, "Identifier"));
    auto find = dst.CreateQry("SELECT ID FROM Orv$Filter WHERE Identifier = :Identifier");
    find->ParamByName("Identifier").SetAsString(identifier);
    std::optional<int64_t> id = FirstID(*find);
    // The two column tables refer to the definitions through Orv$FilterDef, so they are emptied
    // first. Used for a deletion and also before the parts are rebuilt.
    auto clearParts = [&](int64_t aID) {
        ExecWithID(dst, "DELETE FROM Orv$FilterFilterColumn WHERE Orv$Filter = :ID", aID);
        ExecWithID(dst, "DELETE FROM Orv$FilterResultColumn WHERE Orv$Filter = :ID", aID);
        ExecWithID(dst, "DELETE FROM Orv$FilterDef WHERE Orv$Filter = :ID", aID);
    };
    if (IsDelete(aNode)) {
        if (!id) return;
        ClearReferences(dst, "Orv$Filter", *id);
        clearParts(*id);
        ExecWithID(dst, "DELETE FROM Orv$Filter WHERE ID = :ID", *id);
        return;
    }
    const std::string fullTableScan = Required(aNode, "FullTableScanAllowed");
    std::string isSystem = XMLAttribute(aNode, "IsSystem");
    if (isSystem.empty()) isSystem = "N";
    std::unique_ptr<TcQuery> write;
    if (!id) {
        write = dst.CreateQry("INSERT INTO Orv$Filter (ID, Identifier, Name, FullTableScanAllowed, IsSystem) "
                              "VALUES (:ID, :Identifier, :Name, :FullTableScanAllowed, :IsSystem)");
        write->ParamByName("Identifier").SetAsString(identifier);
    } else {
        write =
            dst.CreateQry("UPDATE Orv$Filter SET Name = :Name, FullTableScanAllowed = :FullTableScanAllowed, "
                          "IsSystem = :IsSystem WHERE ID = :ID");
        write->ParamByName("ID").SetAsInt64(*id);
    }
    write->ParamByName("Name").SetAsString(XMLAttribute(aNode, "Name"));
    write->ParamByName("FullTableScanAllowed").SetAsString(fullTableScan);
    write->ParamByName("IsSystem").SetAsString(isSystem);
    if (!id)
        id = write->GetIDAndExecute("gOrv$Filter");
    else
        write->Execute();
    // Needed on an update, where the old definitions would otherwise stay beside the new ones; for
    // a new filter it finds nothing. If a name below cannot be resolved, the raise comes after
    // this point, and undoing the work so far is up to the owner of the transaction.
    clearParts(*id);

    // a definition or column that names nothing in the model is refused
    // with its names, rather than stored with a missing reference
    auto tableID = [&](const std::string& aTable) {
        auto query = dst.CreateQry("SELECT ID FROM Orv$Table WHERE Identifier = :Identifier");
        query->ParamByName("Identifier").SetAsString(aTable);
        const std::optional<int64_t> found = FirstID(*query);
        if (!found) RaiseUserErrorFmt("Filter %s: table %s not found.", {identifier, aTable});
        return *found;
    };
    auto columnID = [&](const std::string& aTable, const std::string& aColumn) {
        // Columns are searched within their table, because the same column name can occur in
        // several tables.
        auto query = dst.CreateQry("SELECT C.ID FROM Orv$Column C JOIN Orv$Table T ON T.ID = C.Orv$Table "
                                   "WHERE T.Identifier = :TableName AND C.Identifier = :ColumnName");
        query->ParamByName("TableName").SetAsString(aTable);
        query->ParamByName("ColumnName").SetAsString(aColumn);
        const std::optional<int64_t> found = FirstID(*query);
        if (!found) RaiseUserErrorFmt("Filter %s: column %s.%s not found.", {identifier, aTable, aColumn});
        return *found;
    };
    auto optionalParam = [](TcQuery& aQuery, const char* aParam, const TcXMLNode& aFrom, const char* aName) {
        // Tells a missing attribute from an empty one: Alias="" is stored as empty text, no Alias
        // as NULL. `SetOrNull` would turn both into NULL.
        if (aFrom.Values().HasName(aName))
            aQuery.ParamByName(aParam).SetAsString(XMLAttribute(aFrom, aName));
        else
            aQuery.ParamByName(aParam).SetAsVariant(Variant::Null());
    };

    for (int i = 0; i < aNode.NodeCount(); ++i) {
        const TcXMLNode& def = *aNode.Nodes(i);
        // Other children are passed over without a message, unlike in the other imports.
        if (!SameText(def.Name(), "Def")) continue;
        auto insertDef =
            dst.CreateQry("INSERT INTO Orv$FilterDef (ID, Orv$Filter, SeqNr, Orv$Table, Alias, "
                          "JoinedAlias, JoinCondition, WhereClause) VALUES (:ID, :Filter, :SeqNr, "
                          ":TableID, :Alias, :JoinedAlias, :JoinCondition, :WhereClause)");
        insertDef->ParamByName("Filter").SetAsInt64(*id);
        insertDef->ParamByName("SeqNr").SetAsString(Required(def, "SeqNr"));
        // The name is resolved while the parameters are being bound, so an unknown table raises
        // before this definition is inserted.
        insertDef->ParamByName("TableID").SetAsInt64(tableID(Required(def, "Table")));
        optionalParam(*insertDef, "Alias", def, "Alias");
        optionalParam(*insertDef, "JoinedAlias", def, "JoinedAlias");
        const auto join = ChildText(def, "Joincondition");
        const auto where = ChildText(def, "Whereclause");
        if (join)
            insertDef->ParamByName("JoinCondition").SetAsString(*join);
        else
            insertDef->ParamByName("JoinCondition").SetAsVariant(Variant::Null());
        if (where)
            insertDef->ParamByName("WhereClause").SetAsString(*where);
        else
            insertDef->ParamByName("WhereClause").SetAsVariant(Variant::Null());
        const int64_t defID = insertDef->GetIDAndExecute("gOrv$FilterDef");

        for (int k = 0; k < def.NodeCount(); ++k) {
            const TcXMLNode& column = *def.Nodes(k);
            const bool isFilter = SameText(column.Name(), "Filter");
            if (!isFilter && !SameText(column.Name(), "Result")) continue;
            // Both statements name their shared parameters alike, with :Flag standing for
            // Defaultdisplay or Visible, so one block of bindings serves both. Only
            // :FilterOperator is peculiar to filter columns.
            auto insert = dst.CreateQry(
                isFilter
                    ? "INSERT INTO Orv$FilterFilterColumn (Orv$Filter, Orv$FilterDef, SeqNr, Orv$Column, "
                      "Defaultdisplay, Name, Orv$FilterOperator) VALUES (:Filter, :Def, :SeqNr, :ColumnID, "
                      ":Flag, :Name, :FilterOperator)"
                    : "INSERT INTO Orv$FilterResultColumn (Orv$Filter, Orv$FilterDef, SeqNr, Orv$Column, "
                      "Visible, Name) VALUES (:Filter, :Def, :SeqNr, :ColumnID, :Flag, :Name)");
            insert->ParamByName("Filter").SetAsInt64(*id);
            insert->ParamByName("Def").SetAsInt64(defID);
            insert->ParamByName("SeqNr").SetAsString(Required(column, "SeqNr"));
            insert->ParamByName("ColumnID")
                .SetAsInt64(columnID(Required(column, "Table"), Required(column, "Column")));
            insert->ParamByName("Flag").SetAsString(
                Required(column, isFilter ? "Defaultdisplay" : "Visible"));
            optionalParam(*insert, "Name", column, "Name");
            if (isFilter) optionalParam(*insert, "FilterOperator", column, "Filteroperator");
            insert->Execute();
        }
    }
}

} // namespace vor
