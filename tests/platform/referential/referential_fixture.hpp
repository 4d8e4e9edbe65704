// A platform database with a small schema of referencing tables described
// in its system tables, and a session whose cache database was built from it.
//
//     R_KIND (ID)            referenced by R_ITEM.KIND, R_ITEM.ALTKIND, R_NOTE.KIND
//     R_LONELY (ID)          referenced by nothing
//     R_LOOSE (ID)           in the metadata without a primary key
//
// Rows: R_KIND 1, 2, 3; R_ITEM (10, KIND 1, ALTKIND 2), (11, KIND 1, ALTKIND 1);
// R_NOTE (20, KIND 3).
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "fixtures/platform_database.hpp"
#include "platform/cachedb/cache_db.hpp"
#include "platform/session/base_session.hpp"
#include "platform/session/vor_transaction.hpp"

namespace vor::test {

class ReferentialTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    TcCacheDB& Cache();
    //! Rows of a query in the test's transaction (see `QueryRows`).
    std::vector<std::string> Rows(const std::string& aSQL);

    std::unique_ptr<TcDatabase> DB;
    std::unique_ptr<TcBaseSession> Session;
    std::unique_ptr<TcVorTransaction> CT;
};

//! The message of what aCall raises; "" when it raises nothing.
template <class F> std::string ErrorOf(F&& aCall) {
    try {
        aCall();
    } catch (const std::exception& e) {
        return e.what();
    }
    return {};
}

} // namespace vor::test
