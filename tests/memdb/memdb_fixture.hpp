// Small tables shared by the memory-database tests.
#pragma once

#include <string>
#include <vector>

#include "memdb/memory_database.hpp"

namespace vor::test {

//! PERSON (ID numeric, NAME varchar 40 case-insensitive, SALARY decimal 2)
//! with a unique main index on ID and a non-unique index on NAME.
inline TcmTable* AddPersonTable(TcmDatabase& aDatabase, const std::string& aIdentifier = "PERSON") {
    TcmTable* table = aDatabase.CreateTable(aIdentifier);
    table->AddColumn(mdtNumeric, "ID", 0, true);
    table->AddColumn(mdtVarChar, "NAME", 40, false, true);
    table->AddColumn(mdtDecimal, "SALARY", 0, false, false, 2);
    table->AddIndex("PK_" + aIdentifier, true, {0});
    table->AddIndex("BY_NAME", false, {1});
    return table;
}

inline std::vector<int> KeysInOrder(const TcmTable& aTable, int aIndexNr = 0, int aColumnNr = 0) {
    std::vector<int> keys;
    TcmIndex* index = aTable.Indexes(aIndexNr);
    for (int i = 0; i < index->Count(); ++i)
        keys.push_back(index->Records(i)->GetAsNumeric(aColumnNr));
    return keys;
}

} // namespace vor::test
