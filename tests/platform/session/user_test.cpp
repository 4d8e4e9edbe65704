// Users, roles, permissions, permission expressions and devices.
#include <gtest/gtest.h>

#include "platform/session/permission_expression.hpp"
#include "platform/session/session_fixture.hpp"

namespace vor::test {
namespace {

// Each helper commits on a connection of its own, so what it writes is in the database before the
// session logs in. Call them before the login, which is when the tests expect roles, permissions
// and settings to be read.
class UserTest : public SessionTest {
protected:
    //! Gives the first user role CLERK (with permission PRINT_FROM_DA and the
    //! user's own OPEN_GENERAL_VIEW) and the DEFAULT device DELETE_FROM_DA.
    void GrantRolesAndPermissions() {
        // The role has to come first: the statements below look up its ID by name, and an INSERT
        // from a SELECT that finds no row adds nothing and raises no error.
        Exec("INSERT INTO Orv$Role (Identifier) VALUES ('CLERK')");
        // The login name is spelled out here while the tests log in with kFirstUserName. Both must
        // name the same user, or CLERK goes to somebody else or to nobody.
        Exec("INSERT INTO Orv$UserRole (Orv$User, Orv$Role) SELECT U.ID, R.ID FROM Orv$User U, Orv$Role R "
             "WHERE "
             "U.LoginName = 'VORTEST' AND R.Identifier = 'CLERK'");
        // OPEN_GENERAL_VIEW is granted to the role on purpose although the user has it already, so
        // that the merged list has a duplicate to drop.
        for (const char* permission : {"PRINT_FROM_DA", "OPEN_GENERAL_VIEW"}) {
            Exec(std::string(
                     "INSERT INTO Orv$RolePermission (Orv$Role, Orv$Permission) SELECT R.ID, P.ID FROM "
                     "Orv$Role R, Orv$Permission P WHERE R.Identifier = 'CLERK' AND P.Identifier = '") +
                 permission + "'");
        }
        // This permission reaches the user only through the device, so finding it in the user's
        // list proves that device permissions are merged in.
        Exec("INSERT INTO Orv$DevicePermission (Orv$Device, Orv$Permission) SELECT D.ID, P.ID FROM "
             "Orv$Device D, "
             "Orv$Permission P WHERE D.Identifier = 'DEFAULT' AND P.Identifier = 'DELETE_FROM_DA'");
    }
    // Key and value go into the SQL text as they stand, so they must not contain a quote. The row
    // hangs on the section VORLANE, and without that section nothing is inserted. An existing
    // value is not replaced.
    void SetRegistry(const std::string& aKey, const std::string& aValue) {
        Exec("INSERT INTO Orv$RegistryKey (Orv$RegistrySection, Name, Value1, Value2) SELECT ID, '" + aKey +
             "', '-', '" + aValue + "' FROM Orv$RegistrySection WHERE Name = 'VORLANE'");
    }
};

TEST_F(UserTest, RolesPermissionsAndDeviceLoad) {
    GrantRolesAndPermissions();
    LoginFirstUser();
    const TcBaseUser& user = Session->User();
    EXPECT_EQ(user.Name, kFirstUserName);
    EXPECT_EQ(user.Roles.CommaText(), "CLERK");
    EXPECT_TRUE(user.HasRole("clerk"));
    EXPECT_FALSE(user.UserInCache);
    // Granted to the user and to its role: listed once.
    EXPECT_EQ(user.Permissions.CommaText(), "DELETE_FROM_DA,OPEN_GENERAL_VIEW,PRINT_FROM_DA");
    // Four grants lead to three IDs: one from the user, two from the role, of which one repeats
    // the user's, and one from the device. The IDs are free of duplicates just like the names.
    EXPECT_EQ(user.PermissionIDs.size(), 3u);
    EXPECT_TRUE(user.IsSuperUser());
    const TcBaseDevice& device = Session->Device();
    EXPECT_GT(device.ID, 0);
    EXPECT_GT(device.Cluster, 0);
    EXPECT_EQ(device.Location, "DEFAULT");
    EXPECT_TRUE(device.DefaultPrinterAllowed); // not its own row: the DEFAULT device
    // Property names are found without regard to case, and a number such as the ID comes back as
    // text.
    EXPECT_EQ(Session->User().GetProperty("userNAME"), kFirstUserName);
    EXPECT_EQ(Session->User().GetProperty("ID"), std::to_string(user.ID));
}

// The expressions are evaluated against a list made here, so no login is needed.
TEST_F(UserTest, PermissionExpressions) {
    TStringList granted;
    granted.SetSorted(true);
    granted.Add("A");
    granted.Add("OPEN_GENERAL_VIEW");
    struct Case {
        const char* Expression;
        bool Holds;
    };
    // Terms are split at single spaces and all of them must hold; "!" negates a term and case is
    // ignored. A doubled or trailing space leaves an empty term, which does not hold: "A " is
    // false although A is granted.
    for (const Case& c :
         {Case{"A", true}, Case{"a", true}, Case{"A B", false}, Case{"A !B", true}, Case{"!A", false},
          Case{"!B", true}, Case{"", false}, Case{"A  OPEN_GENERAL_VIEW", false},
          Case{"open_general_view A", true}, Case{"A ", false}}) {
        EXPECT_EQ(EvaluatePermissionExpression(c.Expression, granted), c.Holds) << '"' << c.Expression << '"';
    }
    // A malformed term raises instead of counting as not granted. This includes a bare "!", unlike
    // an empty term, and a bad term that follows a valid one, as in "A !".
    for (const char* malformed : {"!", "A !", "!!A", "A=1", "A;DROP", "A' OR '1'='1", "(A)"}) {
        // ErrorOf returns "" when nothing is raised, so an expression that is wrongly accepted
        // fails the check below.
        const std::string error = ErrorOf([&] { EvaluatePermissionExpression(malformed, granted); });
        EXPECT_TRUE(error.starts_with("Invalid permission term")) << malformed << ": " << error;
    }
}

TEST_F(UserTest, YesNoValueOrPermission) {
    GrantRolesAndPermissions();
    LoginFirstUser();
    const TcBaseUser& user = Session->User();
    // The words for yes and no are answers in themselves: taken as a permission, "y" would not be
    // granted and give "N". Other values are evaluated as an expression, so "!PRINT_FROM_DA" gives
    // "N" because CLERK grants that permission.
    for (const auto& [value, answer] :
         std::vector<std::pair<std::string, std::string>>{{"y", "Y"},
                                                          {"n", "N"},
                                                          {"yes", "Y"},
                                                          {"No", "N"},
                                                          {"PRINT_FROM_DA", "Y"},
                                                          {"!PRINT_FROM_DA", "N"}}) {
        EXPECT_EQ(user.YesNoValueOrCheckPermission(value), answer) << value;
    }
}

// A workstation without a row of its own logs in as DEFAULT unless the
// registry says "N"; then only development mode registers it.
TEST_F(UserTest, UnregisteredDevices) {
    SetRegistry("ALLOWUNREGISTEREDDEVICELOGIN", "N");
    const std::string error = ErrorOf([&] { LoginFirstUser(); });
    EXPECT_TRUE(error.starts_with("This workstation is not yet registered. [Workstation ")) << error;
    // The failed login has closed the database again, so the same session can be used for the next
    // attempt.
    EXPECT_FALSE(Session->DB().Connected());

    LoginFirstUser("Development");
    const TcBaseDevice& device = Session->Device();
    // The setting still forbids unregistered devices, so it was the Development role that let this
    // login through.
    EXPECT_FALSE(Session->Config().AllowUnregisteredDeviceLogin);
    EXPECT_EQ(Presenter.Messages.back(),
              "This device has been registered. Please adjust the cluster manually.");
    // Counted over a separate connection, so the new device row must already be committed.
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM Orv$Device WHERE Identifier = '" + device.Identifier +
                   "' AND Orv$DeviceType = 'WSN' AND Active_ = 'Y'"),
              std::vector<std::string>{"1"});
    // The session has to be finalized before it logs in again with another role.
    Session->Finalize();

    // Registered now: its own row, also outside development mode.
    LoginFirstUser();
    // The workstation now has a row of its own, and this flag tells it apart from the DEFAULT
    // device, where it is true.
    EXPECT_FALSE(Session->Device().DefaultPrinterAllowed);
    EXPECT_NE(Session->Device().Identifier, "DEFAULT");
}

TEST_F(UserTest, RemoteLoginWithoutClientNameUsesTheComputerName) {
    struct TRemoteDevice : TcBaseDevice {
        std::string ComputerName() override { return "desk1"; }
        // The session is reported as remote but the client has no name, which is the case that
        // must fall back to ComputerName.
        std::string RemoteClientName(bool& aRemote) override {
            aRemote = true;
            return {};
        }
    };
    // The registry is shared by all sessions and is consulted when a session is made. The one from
    // SetUp already exists, so the test needs a second one.
    SessionClasses().RegisterDeviceClass<TRemoteDevice>();
    auto session = MakeSession();
    // Reset as soon as the session has its device, and before the login, so that a login that
    // throws cannot leave the class behind for later tests.
    SessionClasses().DeviceClass() = TcSessionClassRegistry::TDeviceClass();
    session->Login(kFirstUserName, "x", "Application");
    // The computer name "desk1" is turned into capitals for the identifier.
    EXPECT_EQ(session->Device().Identifier, "DESK1");
    EXPECT_TRUE(session->Device().TerminalClient);
}

} // namespace
} // namespace vor::test
