/*
 * Checks that a default-constructed database builds and starts without tables.
 */
#include "memdb/datatype_conversion.hpp"
#include "memdb/memory_database.hpp"
#include "memdb/table_view.hpp"
#include <gtest/gtest.h>
TEST(MemdbSmoke, Builds) {
    vor::TcmDatabase db;
    EXPECT_EQ(db.NrTables(), 0);
}
