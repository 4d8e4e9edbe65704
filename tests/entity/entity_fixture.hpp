// The referential fixture's cache database with the columns pointed at their
// foreign keys (its metadata names the columns only from the keys' side):
// R_ITEM.KIND (9312) and R_ITEM.ALTKIND (9313) reference R_KIND (9101),
// R_NOTE.KIND (9322) too.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "memdb/memory_record.hpp"
#include "memdb/memory_table.hpp"
#include "platform/cachedb/cache_db_mapping.hpp"
#include "platform/referential/referential_fixture.hpp"

namespace vor::test {

class EntityFixture : public ReferentialTest {
protected:
    void SetUp() override {
        ReferentialTest::SetUp();
        SetForeignKey(9312, 9401);
        SetForeignKey(9313, 9402);
        SetForeignKey(9322, 9403);
    }
    void SetForeignKey(int32_t aColumnID, int32_t aForeignKeyID) {
        TcmTable& columns = *Cache().Tables(tblColumn);
        TcmRecord* column = columns.Find(aColumnID);
        ASSERT_NE(column, nullptr);
        columns.Remove(column); // out of the indexes while its key column changes
        column->SetAsString(fldColumn_Orv_ForeignKey, std::to_string(aForeignKeyID));
        columns.Add(column);
    }
};

} // namespace vor::test
