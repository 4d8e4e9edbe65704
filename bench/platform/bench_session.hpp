// The session the platform benchmarks work in: the first user of a fixture
// database logged in with the application role, through a project ini
// beside the database.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/text_routines.hpp"
#include "fixtures/platform_database.hpp"
#include "platform/session/base_session.hpp"

namespace vor::bench {

//! The metadata of the sample's customers and orders: both tables with their
//! keys, the customer columns ID, CODE, NAME (and CITY when asked), the order
//! columns ID, REMARK, CUSTOMER and the foreign key FK_ORDERS_CUSTOMER.
inline std::vector<std::string> OrderMetadataRows(bool aWithCity) {
    std::vector<std::string> rows{
        "INSERT INTO Orv$Table (ID, Identifier, Name, PluralName) VALUES (8001, 'CUSTOMER', 'Customer', "
        "'Customers')",
        "INSERT INTO Orv$Table (ID, Identifier, Name) VALUES (8002, 'ORDERS', 'Order')",
        "INSERT INTO Orv$Column (ID, Orv$Table, SeqNr, Identifier, Name) VALUES (8011, 8001, 1, 'ID', 'Id')",
        "INSERT INTO Orv$Column (ID, Orv$Table, SeqNr, Identifier, Name) VALUES (8012, 8001, 2, 'CODE', "
        "'Code')",
        "INSERT INTO Orv$Column (ID, Orv$Table, SeqNr, Identifier, Name) VALUES (8013, 8001, 3, 'NAME', "
        "'Name')",
        "INSERT INTO Orv$Column (ID, Orv$Table, SeqNr, Identifier, Name) VALUES (8015, 8002, 1, 'ID', 'Id')",
        "INSERT INTO Orv$Column (ID, Orv$Table, SeqNr, Identifier, Name) VALUES (8016, 8002, 2, 'REMARK', "
        "'Remark')",
        "INSERT INTO Orv$Column (ID, Orv$Table, SeqNr, Identifier, Name) VALUES (8017, 8002, 3, 'CUSTOMER', "
        "'Customer')",
        "INSERT INTO Orv$Index (ID, Identifier, Orv$Table, Primary_, Unique_) VALUES (8021, 'PK_CUSTOMER', "
        "8001, "
        "'Y', 'Y')",
        "INSERT INTO Orv$IndexColumn (ID, Orv$Index, Orv$Column, SeqNr) VALUES (8031, 8021, 8011, 1)",
        "INSERT INTO Orv$Index (ID, Identifier, Orv$Table, Primary_, Unique_) VALUES (8022, 'PK_ORDERS', "
        "8002, "
        "'Y', 'Y')",
        "INSERT INTO Orv$IndexColumn (ID, Orv$Index, Orv$Column, SeqNr) VALUES (8032, 8022, 8015, 1)",
        "INSERT INTO Orv$ForeignKey (ID, Identifier, Orv$BaseTable, Orv$BaseColumn, Orv$RefTable, "
        "Orv$RefColumn) "
        "VALUES (8041, 'FK_ORDERS_CUSTOMER', 8002, 8017, 8001, 8011)",
    };
    if (aWithCity)
        rows.push_back(
            "INSERT INTO Orv$Column (ID, Orv$Table, SeqNr, Identifier, Name) VALUES (8014, 8001, 4, "
            "'CITY', 'City')");
    return rows;
}

inline std::unique_ptr<TcBaseSession> LoginBenchSession(const test::PlatformDatabase& aDatabase) {
    const std::string ini = aDatabase.Folder() + "/project.ini";
    SaveStringAsUTF8("[Database]\nMain=" + aDatabase.Path() + "\n", ini, false);
    std::unique_ptr<TcBaseSession> session = TcBaseSession::Create();
    session->SetIniFileName(ini);
    session->LoadIniSettings();
    session->Login(test::kFirstUserName, "bench", "Application");
    return session;
}

} // namespace vor::bench
