// The per-connection cache of column facts used by generated update statements.
#include "firebird/fb_schema.hpp"

#include "core/strings.hpp"
#include "db/query.hpp"
#include "firebird/fb_database.hpp"

namespace vor {

// Drops the facts of every table, so the next question about a table reads the system tables
// again. The lock matters because Node hands out pointers into fRelations, and clearing the map
// destroys what they point to.
void TMySchema::FreeNodes() {
    std::lock_guard guard(fLock);
    fRelations.clear();
}

// Expects the caller to hold fLock, since it may fill fRelations and returns a pointer into it.
// The first question about a table runs two queries in a transaction of its own; later ones are
// answered from the map. Names are compared exactly, including case.
const TMySchema::TFieldNode* TMySchema::Node(TcDatabase_IBX& aDatabase, const std::string& aRelation,
                                             const std::string& aField) {
    auto relation = fRelations.find(aRelation);
    if (relation == fRelations.end()) {
        std::map<std::string, TFieldNode> nodes;
        std::unique_ptr<TcTransaction> transaction = aDatabase.CreateTransaction();
        transaction->SetTransactionMode(tmReadOnly);
        {
            // Selects only columns that are computed or have a default, so ordinary columns get no
            // node here. The block ends the query's scope before the commit below.
            auto query = transaction->CreateQry(
                "Select F.RDB$COMPUTED_BLR, F.RDB$DEFAULT_VALUE, R.RDB$DEFAULT_VALUE, R.RDB$FIELD_NAME from "
                "RDB$RELATION_FIELDS R, RDB$FIELDS F where R.RDB$RELATION_NAME = :RELATION and "
                "R.RDB$FIELD_SOURCE = "
                "F.RDB$FIELD_NAME and ((not F.RDB$COMPUTED_BLR is NULL) or      (not (F.RDB$DEFAULT_VALUE is "
                "NULL and "
                "R.RDB$DEFAULT_VALUE is NULL))) ");
            query->ParamByName("RELATION").SetAsString(aRelation);
            query->Open();
            while (!query->Eof()) {
                TFieldNode node;
                // System-table names can come padded with blanks; untrimmed, they would not match
                // aField in the lookup.
                node.FieldName = TrimRight(query->Fields(3).AsString());
                node.COMPUTED_BLR = !query->Fields(0).IsNull();
                // A default may come from the column's domain (F) or from the column itself (R);
                // either one counts.
                node.DEFAULT_VALUE = !query->Fields(1).IsNull() || !query->Fields(2).IsNull();
                nodes[node.FieldName] = node;
                query->Next();
            }
        }
        {
            auto query =
                transaction->CreateQry("SELECT RDB$FIELD_NAME, RDB$FIELD_POSITION FROM "
                                       "RDB$RELATION_CONSTRAINTS RR JOIN RDB$INDEX_SEGMENTS RI "
                                       "ON      RR.RDB$INDEX_NAME = RI.RDB$INDEX_NAME WHERE "
                                       "RDB$RELATION_NAME = :relation_name AND       "
                                       "RDB$CONSTRAINT_TYPE = 'PRIMARY KEY ' ORDER BY RDB$FIELD_POSITION ");
            query->ParamByName("relation_name").SetAsString(aRelation);
            query->Open();
            while (!query->Eof()) {
                const std::string name = TrimRight(query->Fields(0).AsString());
                // Reuses the node if the first query made one, so a key column with a default
                // keeps both flags; otherwise a new node starts with all flags false.
                TFieldNode& node = nodes[name];
                node.FieldName = name;
                node.In_Key = true;
                query->Next();
            }
        }
        transaction->Commit();
        // Stored only after both reads and the commit went through: an exception earlier leaves
        // the table uncached, and the next call tries again. A table without such columns is
        // stored as an empty map and is not queried again.
        relation = fRelations.emplace(aRelation, std::move(nodes)).first;
    }
    auto node = relation->second.find(aField);
    // Null means that none of the three facts was found for the column, which the callers turn
    // into false.
    return node == relation->second.end() ? nullptr : &node->second;
}

bool TMySchema::Has_DEFAULT_VALUE(TcDatabase_IBX& aDatabase, const std::string& aRelation,
                                  const std::string& aField) {
    // Held during the server queries too, so a second thread asking about the same table waits and
    // then finds it cached.
    std::lock_guard guard(fLock);
    const TFieldNode* node = Node(aDatabase, aRelation, aField);
    return node && node->DEFAULT_VALUE;
}

bool TMySchema::Has_COMPUTED_BLR(TcDatabase_IBX& aDatabase, const std::string& aRelation,
                                 const std::string& aField) {
    std::lock_guard guard(fLock);
    const TFieldNode* node = Node(aDatabase, aRelation, aField);
    return node && node->COMPUTED_BLR;
}

bool TMySchema::In_Key(TcDatabase_IBX& aDatabase, const std::string& aRelation, const std::string& aField) {
    std::lock_guard guard(fLock);
    const TFieldNode* node = Node(aDatabase, aRelation, aField);
    return node && node->In_Key;
}

} // namespace vor
