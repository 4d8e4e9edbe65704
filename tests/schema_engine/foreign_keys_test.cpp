// Declared references hold: statements that would break one are refused by
// the server and reach the caller as the database layer's error, with the
// statement appended. A handful of cases of each kind; the isql check of the
// schema tries every foreign key.
#include <gtest/gtest.h>

#include "core/exceptions.hpp"
#include "fixtures/platform_database.hpp"

namespace vor::test {
namespace {

// Runs a table of statements, each of which breaks one declared reference, against a single
// database with the sample application. For each case the loop executes the statement, compares
// the caught error with the case's constraint and text, and rolls back. The cases share one
// connection, so each relies on the rollback before it, and a final query counts rows to confirm
// that the data is unchanged.
struct BrokenReference {
    const char* Name;
    // Also searched for word for word in the error message.
    const char* Statement;
    // Spelled in upper case, as the server reports it.
    const char* Constraint;
};

const BrokenReference kCases[] = {
    {"registry key of a missing section",
     "INSERT INTO Orv$RegistryKey (Orv$RegistrySection, Name, Value1) VALUES (-1, 'X', '-')",
     "FK1_ORV$REGISTRYKEY"},
    {"setting of a missing user",
     "INSERT INTO Orv$UserSetting (Orv$User, Name, Value_) VALUES (-1, 'X', 'Y')", "FK1_ORV$USERSETTING"},
    {"permission moved to a missing user", "UPDATE Orv$UserPermission SET Orv$User = -1",
     "FK1_ORV$USERPERMISSION"},
    {"column of a missing table", "INSERT INTO Orv$Column (Orv$Table, SeqNr, Identifier) VALUES (-1, 1, 'X')",
     "FK1_ORV$COLUMN"},
    {"lookup of an unknown lookup type",
     "INSERT INTO Orv$CachedQuery (Identifier, Orv$CachedQueryType) VALUES ('X', 'Q')",
     "FK1_ORV$CACHEDQUERY"},
    {"deleting a lookup type still in use", "DELETE FROM Orv$CachedQueryType WHERE Code = 'F'",
     "FK1_ORV$CACHEDQUERY"},
    {"deleting a user who holds a permission", "DELETE FROM Orv$User", "FK1_ORV$USERPERMISSION"},
    {"order of a missing customer", "INSERT INTO Orders (Customer, OrderDate) VALUES (99, '2026-04-01')",
     "FK1_ORDERS"},
    {"order line moved to a missing product", "UPDATE OrderLine SET Product = 99 WHERE ID = 1",
     "FK2_ORDERLINE"},
    {"deleting a customer with orders", "DELETE FROM Customer WHERE ID = 1", "FK1_ORDERS"},
};

TEST(ForeignKeys, BrokenReferencesAreRefusedWithTheLayersError) {
    PlatformDatabase platform(/*withSample=*/true);
    auto db = platform.Connect();
    for (const BrokenReference& c : kCases) {
        SCOPED_TRACE(c.Name);
        try {
            db->ExecSQL(c.Statement);
            ADD_FAILURE() << "the statement went through";
        } catch (const EDeveloper& e) {
            const std::string& message = e.Message();
            // The closing quote is part of the search, so a longer constraint name with the same
            // beginning does not match.
            EXPECT_NE(
                message.find(std::string("violation of FOREIGN KEY constraint \"") + c.Constraint + "\""),
                std::string::npos)
                << message;
            // The line break before the bracket is \n\r, in that order.
            const std::string appended = std::string("\n\r(") + c.Statement + ")";
            EXPECT_NE(message.find(appended), std::string::npos) << message;
        }
        // Runs whether or not the statement was refused, so one that wrongly went through cannot
        // affect the next case.
        db->Transaction().Rollback(false);
    }
    // nothing of the refused statements stayed
    EXPECT_EQ(QueryRows(*db, "SELECT (SELECT COUNT(*) FROM Orv$RegistryKey WHERE Orv$RegistrySection < 0), "
                             "(SELECT COUNT(*) FROM Orv$User), (SELECT COUNT(*) FROM Orders), "
                             "(SELECT COUNT(*) FROM OrderLine WHERE Product = 99) FROM RDB$DATABASE"),
              std::vector<std::string>{"0|1|4|0"});
}

} // namespace
} // namespace vor::test
