// The rows of the outside repository fixture's model (layer 1 "Logisch
// Model"; what tests/drv/drv_fixture.hpp describes), as statements, for any
// test that loads tests/fixtures/drv_repository.sql.
#pragma once

#include <string>
#include <vector>

namespace vor::test {

//! An element row of layer 1 (SyncID = ID + 1000) with further columns and their values.
inline std::string DRVElementRow(int aID, const char* aSoort, const std::string& aNaam,
                                 const std::string& aColumns = {}, const std::string& aValues = {}) {
    // The values are spliced into the text as they are, so aNaam must hold no single quote and
    // aValues must bring its own quotes. aColumns and aValues have to be given together, with the
    // same number of items. Element 1 is the layer itself and gets NULL for Laag; other IDs belong
    // to layer 1. DRVElementRow(3, "S", "Extra", "Volgnummer", "2") ends in VALUES (3, 1003, 1,
    // 'S', 'Extra', 2).
    const std::string id = std::to_string(aID);
    return "INSERT INTO Element (ID, SyncID, Laag, Soort, Naam" + (aColumns.empty() ? "" : ", " + aColumns) +
           ") VALUES (" + id + ", " + std::to_string(aID + 1000) + ", " + (aID == 1 ? "NULL" : "1") + ", '" +
           aSoort + "', '" + aNaam + "'" + (aValues.empty() ? "" : ", " + aValues) + ")";
}
// A row stands after the rows it names: the layer first, colour 1 before schema 2, group 30 before
// attribute 23, type 40 before attribute 25. The tests count on these IDs and positions. Attribute
// 22 has no Type_, and group 32 has VolgnummerG 5 after 1 and 2, a gap that renumbering closes.
inline std::vector<std::string> DRVModelRows() {
    return {
        DRVElementRow(1, "L", "Logisch Model"),
        "INSERT INTO Kleur (ID, Waarde) VALUES (1, '$112233')",
        DRVElementRow(2, "S", "Kern", "Kleur, Volgnummer", "1, 1"),
        DRVElementRow(3, "S", "Extra", "Volgnummer", "2"),
        DRVElementRow(10, "AT", "Tekst"),
        DRVElementRow(20, "OT", "Persoon", "Schema_", "2"),
        DRVElementRow(40, "OT", "Adres", "Schema_", "2"),
        DRVElementRow(21, "A", "Naam", "Ouder, Volgnummer, Type_, Verplicht", "20, 1, 10, 'J'"),
        DRVElementRow(22, "A", "Geboortedatum", "Ouder, Volgnummer", "20, 2"),
        DRVElementRow(30, "G", "Adresgegevens", "Ouder, Volgnummer, VolgnummerG", "20, 1, 1"),
        DRVElementRow(31, "G", "Historie", "Ouder, Volgnummer, VolgnummerG", "20, 2, 2"),
        DRVElementRow(32, "G", "Overig", "Ouder, Volgnummer, VolgnummerG", "20, 3, 5"),
        DRVElementRow(23, "A", "Straat", "Ouder, Groep, Volgnummer, Type_", "20, 30, 3, 10"),
        DRVElementRow(25, "A", "Woonadres", "Ouder, Volgnummer, Type_", "20, 4, 40"),
        DRVElementRow(50, "R", "Identificatie", "Ouder, Regel_Soort", "20, 'ID'"),
        "INSERT INTO Regelattribuut (Regel, Attribuut, VolgNummer) VALUES (50, 21, 1)",
        "INSERT INTO Tekst (ID, Element, Tekst) VALUES (1, 21, 'De naam')",
        "INSERT INTO Controle (ID, Element) VALUES (1, 21)",
        "INSERT INTO Trace (Van, Naar) VALUES (21, 22)",
        "INSERT INTO Objecttype_Statistiek (Objecttype_SyncID, Aantal) VALUES (1020, 7)",
    };
}

} // namespace vor::test
