// Statement monitoring of the platform's database: which lines the monitor
// writes for statements and transactions, as the trace flags select them,
// and that passwords never appear in them.
#include <gtest/gtest.h>

#include "core/strings.hpp"
#include "services_fixture.hpp"

namespace vor::test {
namespace {

// Records the lines that DB's statement monitor writes and compares their text, order and
// selection by flag. Monitor installs a callback that appends each line to Lines, the tests run
// statements on DB, and this helper joins the lines for searching and for failure messages. Lines
// keeps growing until a test clears it, so it must be cleared before each part that is measured
// separately.
std::string Joined(const std::vector<std::string>& aLines) {
    std::string text;
    for (const std::string& line : aLines)
        text += line + "\n";
    return text;
}

class SQLMonitor : public PeopleDatabase {
protected:
    void Monitor(bool aTransaction, bool aFetch, bool aExecute, bool aPrepare) {
        // The callback holds this and stays installed until monitoring is switched off. TearDown
        // resets DB while Lines still exists, so a line written by the rollback there has
        // somewhere to go.
        DB->SQLMonitoring(
            true,
            [this](const std::string& aText, TDateTime aTime) {
                Lines.push_back(aText);
                EXPECT_GT(aTime, 0);
            },
            aTransaction, aFetch, aExecute, aPrepare);
    }
    // Lines begin with the query's component name, which the tests do not set, so they read it
    // here. The reference cast throws if the query is of another class.
    static std::string Name(const TcQuery& aQuery) {
        return dynamic_cast<const TcQuery_IBX&>(aQuery).ComponentName();
    }
    std::vector<std::string> Lines;
};

TEST_F(SQLMonitor, LinesForPrepareExecuteFetchAndTransactions) {
    // Runs before the monitor is switched on, so that its own statements add no lines.
    FillPeople(2);
    TcTransaction_IBX& ta = static_cast<TcTransaction_IBX&>(DB->Transaction());
    ta.SetComponentName("trMain");
    Monitor(true, true, true, true);
    // NAME occurs twice in the text but is one parameter, so the Execute line below lists it once.
    const std::string sql =
        "SELECT ID FROM PEOPLE WHERE ID <= :MAXID AND (:NAME IS NULL OR NAME <> :NAME) ORDER BY ID";
    auto query = ta.CreateQry(sql);
    query->ParamByName("MAXID").SetAsInteger(5);
    // A null NAME makes the IS NULL test true, so both rows pass: their IDs 1 and 2 are within
    // MAXID = 5.
    query->ParamByName("NAME").Clear();
    query->Open();
    while (!query->Eof())
        query->Next();
    query->Next(); // past the end: nothing fetched, nothing written
    // Taken before the query is destroyed, since the expected lines need it.
    const std::string name = Name(*query);
    query.reset();
    ta.Commit();

    // One start, one prepare, one execute, a fetch for each of the two rows, a fetch that meets
    // the end, and one commit make seven.
    ASSERT_EQ(Lines.size(), 7u) << Joined(Lines);
    EXPECT_EQ(Lines[0], "trMain: [Start transaction]");
    // Only the beginning of the plan is compared, because the server words the rest.
    EXPECT_TRUE(StartsStr(name + ": [Prepare] " + sql + "\r\n  Plan: PLAN ", Lines[1])) << Lines[1];
    EXPECT_EQ(Lines[2], name + ": [Execute] " + sql + "\r\n  MAXID = 5\r\n  NAME = <NULL>");
    EXPECT_EQ(Lines[3], name + ": [Fetch] " + sql);
    EXPECT_EQ(Lines[4], name + ": [Fetch] " + sql);
    EXPECT_EQ(Lines[5], name + ": [Fetch] " + sql + "\r\n  End of result");
    EXPECT_EQ(Lines[6], "trMain: [Commit]");

    // The statements of data sets are monitored the same way.
    Lines.clear();
    auto ds = OpenPeople();
    // The newline in the searched text comes from Joined and shows that the line ends with the
    // SQL, with no parameters after it.
    EXPECT_NE(Joined(Lines).find(": [Execute] SELECT ID, NAME, AMOUNT FROM PEOPLE ORDER BY ID\n"),
              std::string::npos)
        << Joined(Lines);
}

TEST_F(SQLMonitor, FlagsSelectTheLinesAndDisablingEndsThem) {
    struct Case {
        bool Transaction, Fetch, Execute, Prepare;
        std::vector<std::string> Kinds; // the bracketed kinds written, in order
    };
    // The third case shows that lines follow the order of the work, not of the flags: Prepare
    // comes before Fetch. It has no Execute line, since that flag is off.
    const Case cases[] = {
        {false, false, false, false, {}},
        {false, false, true, false, {"Execute"}},
        {false, true, false, true, {"Prepare", "Fetch"}}, // one row read
        {true, false, false, false, {"Start transaction", "Rollback"}},
    };
    FillPeople(1);
    for (const Case& c : cases) {
        Lines.clear();
        Monitor(c.Transaction, c.Fetch, c.Execute, c.Prepare);
        DB->Transaction().GetDBInt("SELECT COUNT(*) FROM PEOPLE");
        // Ends the transaction, so that the next case has to start a new one; the last case
        // expects that start.
        DB->Transaction().Rollback();
        std::vector<std::string> kinds;
        for (const std::string& line : Lines) {
            // The kind is the text between the first pair of brackets: in "trMain: [Commit]" they
            // stand at 8 and 15, which leaves 15 - 8 - 1 = 6 characters.
            const size_t open = line.find('[');
            kinds.push_back(line.substr(open + 1, line.find(']') - open - 1));
        }
        EXPECT_EQ(kinds, c.Kinds) << Joined(Lines);
    }
    // Errors are always traced while the monitor is on.
    Monitor(false, false, false, false);
    Lines.clear();
    EXPECT_ANY_THROW(DB->Transaction().ExecSQL("SELECT NOPE FROM PEOPLE"));
    ASSERT_EQ(Lines.size(), 1u);
    EXPECT_NE(Lines[0].find(": [Error] "), std::string::npos) << Lines[0];
    EXPECT_NE(Lines[0].find("NOPE"), std::string::npos) << Lines[0];
    DB->Transaction().Rollback();

    // The first argument wins: all four flags are on, yet the hook is gone and nothing is written.
    DB->SQLMonitoring(false, nullptr, true, true, true, true);
    EXPECT_EQ(DB->StatementHook(), nullptr);
    Lines.clear();
    DB->Transaction().GetDBInt("SELECT COUNT(*) FROM PEOPLE");
    DB->Transaction().Rollback();
    EXPECT_TRUE(Lines.empty());
}

TEST_F(SQLMonitor, PasswordsAreHidden) {
    const std::string secret = "Top-Secret-42";
    Monitor(true, true, true, true);
    auto query = DB->Transaction().CreateQry(
        "SELECT COUNT(*) FROM PEOPLE WHERE NAME <> :USER_PASSWORD AND NAME <> :PWD AND NAME <> :LOGIN");
    query->ParamByName("USER_PASSWORD").SetAsString(secret);
    query->ParamByName("PWD").SetAsString(secret);
    query->ParamByName("LOGIN").SetAsString("jan");
    query->Open();
    query.reset();
    DB->Transaction().Rollback();
    const std::string all = Joined(Lines);
    EXPECT_EQ(all.find(secret), std::string::npos) << all;
    // Masking goes by parameter name. LOGIN must keep its value, which shows that not every
    // parameter is hidden.
    EXPECT_NE(all.find("USER_PASSWORD = *****\r\n  PWD = *****\r\n  LOGIN = jan"), std::string::npos) << all;

    struct Case {
        const char* SQL;
        const char* Shown;
    };
    // Only the literal after the PASSWORD keyword is masked, with case and spacing around it kept.
    // The doubled quote in 'it''s' does not end the literal, and an unterminated one is masked to
    // the end of the text. In the last case PASSWORD is part of a longer name or itself the
    // literal, so nothing changes.
    const Case cases[] = {
        {"CREATE USER JAN PASSWORD 'x1'", "CREATE USER JAN PASSWORD '*****'"},
        {"alter user jan password  'it''s' firstname 'Jan'",
         "alter user jan password  '*****' firstname 'Jan'"},
        {"ALTER USER A PASSWORD 'a' USING PLUGIN P; ALTER USER B PASSWORD 'b'",
         "ALTER USER A PASSWORD '*****' USING PLUGIN P; ALTER USER B PASSWORD '*****'"},
        {"CREATE USER U PASSWORD 'unterminated", "CREATE USER U PASSWORD '*****"},
        {"SELECT PASSWORD_HINT FROM T WHERE X = 'PASSWORD'",
         "SELECT PASSWORD_HINT FROM T WHERE X = 'PASSWORD'"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HidePasswordLiterals(c.SQL), c.Shown) << c.SQL;
}

} // namespace
} // namespace vor::test
