// The fixture library itself: the first user's name is checked before it goes
// into a script, every test gets a database of its own, the sample
// application is complete, and the database is gone at the end.
#include <gtest/gtest.h>

#include <filesystem>

#include "core/exceptions.hpp"
#include "fixtures/platform_database.hpp"

namespace vor::test {
namespace {

// Drives the fixture helpers from the outside, first as plain text and then against live
// databases. The placeholder test needs no server: it feeds names and scripts to the fill function
// and reads back either the filled text or the error message. The other tests build a database
// object, open connections from it and query through their transactions. Connections have to be
// closed before their database can be dropped, so the order of resets and scopes matters
// throughout.
TEST(PlatformFixture, OnlyAPlainIdentifierIsFilledInForTheFirstUser) {
    const std::string script = "GRANT Application TO %VORLANE_USERNAME%; -- %vorlane_username%";
    EXPECT_EQ(FillNewProjectPlaceholders(script, "Dev_1$"), "GRANT Application TO Dev_1$; -- Dev_1$");
    EXPECT_EQ(FillNewProjectPlaceholders(script, std::string(31, 'a')).size(), script.size() - 36 + 62);
    for (const std::string& bad :
         {std::string(), std::string("1ABC"), std::string("_ABC"), std::string("A B"), std::string("A-B"),
          std::string("VORTEST; DROP ROLE Application"), std::string("O'Brien"), std::string("\"QUOTED\""),
          std::string("M\xC3\xBCller"), std::string(32, 'a'), std::string("%VORLANE_USERNAME%")}) {
        SCOPED_TRACE(bad);
        try {
            FillNewProjectPlaceholders(script, bad);
            ADD_FAILURE() << "accepted";
        } catch (const EUser& e) {
            EXPECT_NE(e.Message().find("is not a plain identifier"), std::string::npos) << e.Message();
        }
    }
    // PUBLIC has the shape of a plain identifier, so the pattern alone would let it through. The
    // second spelling shows that case is ignored in the check but kept in the message.
    for (const char* everyone : {"PUBLIC", "Public"}) {
        try {
            FillNewProjectPlaceholders(script, everyone);
            ADD_FAILURE() << everyone << " accepted";
        } catch (const EUser& e) {
            EXPECT_EQ(e.Message(), std::string("The user name \"") + everyone +
                                       "\" stands for every user of the database.");
        }
    }
    try {
        // The user name placeholder here is a known one, so only the second can cause the error,
        // and the message quotes it in the script's own spelling.
        FillNewProjectPlaceholders("VALUES ('%VORLANE_USERNAME%', '%Vorlane_Password%')", "VORTEST");
        ADD_FAILURE() << "an unknown placeholder went through";
    } catch (const EUser& e) {
        EXPECT_EQ(e.Message(), "The script holds the unknown placeholder %Vorlane_Password%.");
    }
}

TEST(PlatformFixture, EveryTestGetsItsOwnCopyDroppedAtTheEnd) {
    // Kept outside the block because the path is still needed after both database objects are
    // destroyed.
    std::string firstPath;
    {
        PlatformDatabase first;
        PlatformDatabase second;
        firstPath = first.Path();
        EXPECT_NE(first.Path(), second.Path());
        // Both connections are declared after the databases, so at the end of the block they are
        // destroyed first and no database is dropped while one is open.
        auto a = first.Connect();
        auto b = second.Connect();
        a->ExecSQL("INSERT INTO Orv$Dictionary (Word, Verified) VALUES ('only here', 'N')");
        // Once the row is committed, a zero count in the second database cannot be put down to
        // transaction isolation.
        a->Transaction().Commit(false);
        EXPECT_EQ(a->Transaction().GetDBInt("SELECT COUNT(*) FROM Orv$Dictionary"), 1);
        EXPECT_EQ(b->Transaction().GetDBInt("SELECT COUNT(*) FROM Orv$Dictionary"), 0);
        EXPECT_EQ(b->Transaction().GetDBInt(
                      "SELECT COUNT(*) FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = 'CUSTOMER'"),
                  0)
            << "the plain database has no sample application";
        // UTF8 by default, 8 KiB pages; forced writes stay off, as a throw-away database needs no disk
        EXPECT_EQ(QueryRows(*b, "SELECT M.MON$PAGE_SIZE, M.MON$FORCED_WRITES, TRIM(D.RDB$CHARACTER_SET_NAME) "
                                "FROM MON$DATABASE M CROSS JOIN RDB$DATABASE D"),
                  std::vector<std::string>{"8192|0|UTF8"});
        // Ends the transaction so that the open connection alone has to make the drop fail.
        a->Transaction().Commit(false);
        // a database still in use is not dropped
        EXPECT_ANY_THROW(first.Drop());
        EXPECT_TRUE(std::filesystem::exists(first.Path()));
        // Closing the connection is the only change between the refused drop and the one that
        // succeeds.
        a.reset();
        first.Drop();
        EXPECT_FALSE(std::filesystem::exists(first.Path()));
    }
    // The folder that held the file must be gone too, not just the file.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(firstPath).parent_path()));
}

TEST(PlatformFixture, TheSampleApplicationHasRelatedRowsAndWorksForTheApplicationRole) {
    PlatformDatabase platform(/*withSample=*/true);
    auto db = platform.Connect();
    // An order repeats once per line in this join, hence DISTINCT. Inner joins leave out customers
    // without order lines, so the zero total comes from real lines. The expected name is split
    // after \xA4 because the following c is a hex digit and would be read as part of the escape.
    EXPECT_EQ(QueryRows(*db, "SELECT C.Name, COUNT(DISTINCT O.ID), SUM(L.Quantity * L.Price) FROM Customer C "
                             "JOIN Orders O ON O.Customer = C.ID JOIN OrderLine L ON L.Orders = O.ID "
                             "JOIN Product P ON P.ID = L.Product GROUP BY C.Name ORDER BY C.Name"),
              (std::vector<std::string>{"Anders & Co|2|48.95",
                                        "B\xC3\xA4"
                                        "ckerei M\xC3\xBCller|1|52",
                                        "O'Neill Trading|1|0"}));
    EXPECT_EQ(db->Transaction().GetDBStr("SELECT Notes FROM Product WHERE Code = 'P100'"),
              "Zinc plated, sold per piece.");
    // an order's lines go with it
    db->ExecSQL("DELETE FROM Orders WHERE ID = 1");
    EXPECT_EQ(db->Transaction().GetDBInt("SELECT COUNT(*) FROM OrderLine"), 4);
    // Brings back order 1 and its lines, so the end user below starts from the untouched sample.
    db->Transaction().Rollback(false);
    db.reset();

    // the first user, as an end user: keys from the generators, rows of their own
    auto user = platform.Connect(kFirstUserName, "APPLICATION");
    // No ID is given, so the key has to be filled in by the database.
    user->ExecSQL("INSERT INTO Customer (Code, Name) VALUES ('C005', 'New customer')");
    user->ExecSQL(
        "INSERT INTO Orders (Customer, OrderDate) SELECT ID, CURRENT_DATE FROM Customer WHERE Code = 'C005'");
    user->Transaction().Commit(false);
    // The new customer and the new order both get key 5, and Status reads O although the insert
    // never set it.
    EXPECT_EQ(QueryRows(*user,
                        "SELECT C.ID, O.ID, O.Status FROM Customer C JOIN Orders O ON O.Customer = C.ID "
                        "WHERE C.Code = 'C005'"),
              std::vector<std::string>{"5|5|O"});
    EXPECT_ANY_THROW(user->ExecSQL("DROP TABLE OrderLine")) << "end users do not change the schema";
    user->Transaction().Rollback(false);
}

} // namespace
} // namespace vor::test
