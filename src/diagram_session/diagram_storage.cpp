/*
 * Keeps diagrams in database rows. The base class carries out the operations, and each subclass
 * supplies the SQL for its own table, which must use the parameter names ID, Data, Type and Name
 * that the base binds. A diagram is saved to a stream, packed and written to Data; loading runs
 * the same path backwards. The second storage also keeps a PNG of a diagram in a row of its own,
 * found by name and a derived type code. Nothing here commits: that is left to the owner of the
 * transaction.
 */
#include "diagram_session/diagram_storage.hpp"

#include <QDir>
#include <QTemporaryFile>

#include "core/compress.hpp"
#include "core/exceptions.hpp"
#include "core/format.hpp"
#include "core/streams.hpp"
#include "core/text_routines.hpp"
#include "db/query.hpp"
#include "db/query_field.hpp"
#include "diagram/diagram.hpp"
#include "platform/session/vor_transaction.hpp"

namespace vor {

// The transaction is held by reference and must outlive the storage.
TcBaseDiagramStorage::TcBaseDiagramStorage(TcVorTransaction& aCT, std::string aDiagramType)
    : fCT(aCT), fDiagramType(std::move(aDiagramType)) {}

// Pack and Unpack must stay each other's inverse, and a change of format would make rows already
// stored unreadable.
std::string TcBaseDiagramStorage::Pack(const std::string& aStream) {
    return LZHPack(aStream);
}

std::string TcBaseDiagramStorage::Unpack(const std::string& aPacked) {
    return LZHUnpack(aPacked);
}

// Reads the columns by the names ID and Name, so a subclass whose table calls them otherwise has
// to alias them.
std::vector<TcDiagramEntry> TcBaseDiagramStorage::ListDiagrams() const {
    std::vector<TcDiagramEntry> list;
    std::unique_ptr<TcQuery> query = fCT.ExecQry(GetSQLSelectDiagrams());
    for (; !query->Eof(); query->Next())
        list.push_back({query->FieldByName("ID").AsInteger(), query->FieldByName("Name").AsString()});
    return list;
}

// Only updates: the row must have been made by InsertDiagram before, and an ID without a row
// stores nothing and raises no error here.
void TcBaseDiagramStorage::StoreDiagram(int32_t aID, TcdDiagram& aDiagram) const {
    TMemoryStream stream;
    aDiagram.SaveToStream(stream);
    TMemoryStream packed(Pack(stream.ToString()));
    std::unique_ptr<TcQuery> query = fCT.CreateQry(GetSQLUpdateDiagramData());
    query->ParamByName("ID").SetAsInteger(aID);
    query->ParamByName("Data").LoadFromStream(packed);
    query->Execute();
}

// Returns true when stored data was read and false when the diagram was started afresh. The forced
// style is passed on only with stored data; a new diagram does not get it.
bool TcBaseDiagramStorage::LoadDiagram(int32_t aID, TcdDiagram& aDiagram, TcdStyle* aForcedStyle,
                                       const std::function<void(TcQuery& aQuery, bool aNew)>& aLoaded) const {
    std::unique_ptr<TcQuery> query = fCT.CreateQry(GetSQLSelectDiagramData());
    query->ParamByName("ID").SetAsInteger(aID);
    query->Open();
    // The order matters: Eof is tested first so that the field is not read without a row.
    // InsertDiagram leaves Data out, so a row just made, with Data still NULL, opens as a new
    // diagram.
    const bool fresh = query->Eof() || query->FieldByName("Data").IsNull();
    if (fresh) {
        aDiagram.NewDiagram();
    } else {
        TMemoryStream packed;
        query->FieldByName("Data").SaveToStream(packed);
        TMemoryStream stream(Unpack(packed.ToString()));
        aDiagram.LoadFromStream(stream, aForcedStyle);
    }
    // The callback gets the query while it is still open, so it can read other columns that the
    // subclass selected. When its second argument is true there may be no row at all, so it has to
    // check Eof first.
    if (aLoaded) aLoaded(*query, fresh);
    return !fresh;
}

// Does not return the new row's ID; a caller finds it through ListDiagrams.
void TcBaseDiagramStorage::InsertDiagram(const std::string& aName) const {
    std::unique_ptr<TcQuery> query = fCT.CreateQry(GetSQLInsertDiagram());
    query->ParamByName("Type").SetAsString(fDiagramType);
    query->ParamByName("Name").SetAsString(aName);
    query->Execute();
}

void TcBaseDiagramStorage::RenameDiagram(int32_t aID, const std::string& aName) const {
    std::unique_ptr<TcQuery> query = fCT.CreateQry(GetSQLRenameDiagram());
    query->ParamByName("Name").SetAsString(aName);
    query->ParamByName("ID").SetAsInteger(aID);
    query->Execute();
}

void TcBaseDiagramStorage::DeleteDiagram(int32_t aID) const {
    std::unique_ptr<TcQuery> query = fCT.CreateQry(GetSQLDeleteDiagram());
    query->ParamByName("ID").SetAsInteger(aID);
    query->Execute();
}

// ---- Orv$Diagram

std::string TcDiagramStorage::GetSQLSelectDiagrams() const {
    // the type is the window's own code, never a user's text; doubled
    // quotes keep it a literal all the same
    return Format("SELECT ID, Name FROM Orv$Diagram WHERE Orv$DiagramType='%s' ORDER BY Name",
                  {DoubleChar(DiagramType(), '\'')});
}
std::string TcDiagramStorage::GetSQLSelectDiagramData() const {
    return "SELECT Data FROM Orv$Diagram WHERE ID=:ID";
}
std::string TcDiagramStorage::GetSQLUpdateDiagramData() const {
    return "UPDATE Orv$Diagram SET Data=:Data WHERE ID=:ID";
}
std::string TcDiagramStorage::GetSQLInsertDiagram() const {
    return "INSERT INTO Orv$Diagram (Orv$DiagramType, Name) VALUES (:Type, :Name)";
}
std::string TcDiagramStorage::GetSQLRenameDiagram() const {
    return "UPDATE Orv$Diagram SET Name=:Name WHERE ID=:ID";
}
std::string TcDiagramStorage::GetSQLDeleteDiagram() const {
    return "DELETE FROM Orv$Diagram WHERE ID=:ID";
}

// ---- the repository's Diagram table

std::string TcDiagramStorageEx::GetSQLSelectDiagrams() const {
    // The alias gives ListDiagrams the column Name it asks for. The filter on Soort also keeps
    // picture rows out of the list when their code differs from the diagram type.
    return Format("SELECT ID, Naam Name FROM Diagram WHERE Soort='%s' ORDER BY Naam",
                  {DoubleChar(DiagramType(), '\'')});
}
std::string TcDiagramStorageEx::GetSQLSelectDiagramData() const {
    // Naam is selected for the callback of LoadDiagram and, unlike in the list, is not aliased, so
    // it must be read as "Naam".
    return "SELECT Naam, Data FROM Diagram WHERE ID=:ID";
}
std::string TcDiagramStorageEx::GetSQLUpdateDiagramData() const {
    return "UPDATE Diagram SET Data=:Data WHERE ID=:ID";
}
std::string TcDiagramStorageEx::GetSQLInsertDiagram() const {
    // The columns are Dutch, but the parameters keep the names that InsertDiagram binds.
    return "INSERT INTO Diagram (Soort, Naam) VALUES (:Type, :Name)";
}
std::string TcDiagramStorageEx::GetSQLRenameDiagram() const {
    return "UPDATE Diagram SET Naam=:Name WHERE ID=:ID";
}
std::string TcDiagramStorageEx::GetSQLDeleteDiagram() const {
    return "DELETE FROM Diagram WHERE ID=:ID";
}

// Takes at most two characters of the type and adds a P: "ABC" and "AB" both become "ABP", "A"
// becomes "AP", and an empty type stays empty. Types that share their first two characters
// therefore share a picture code, and their pictures are told apart by name alone.
std::string TcDiagramStorageEx::DiagramTypePNG() const {
    const std::string& type = DiagramType();
    return type.empty() ? std::string() : type.substr(0, 2) + "P";
}

// Updates the picture row and inserts one only when the update touched none. The first save of a
// name changes 0 rows and goes on to the insert; the second changes 1 and returns early.
void TcDiagramStorageEx::StorePicture(TcdDiagram& aDiagram, const std::string& aName) const {
    // Removes the file from disk when it goes out of scope. The picture stream is declared later
    // and so is destroyed earlier, before that removal.
    QTemporaryFile file;
    file.setFileTemplate(QDir::tempPath() + "/diagram-XXXXXX.png");
    if (!file.open()) RaiseUserError("Cannot make a temporary file for the diagram picture");
    // Opening created the file and fixed its unique name; closing lets the export write to it by
    // that name while the object still owns it.
    file.close();
    const std::string fileName = file.fileName().toStdString();
    aDiagram.ExportToPng(fileName, 100);
    TFileStream picture(fileName, TFileStream::TMode::fmOpenRead);
    std::unique_ptr<TcQuery> update =
        CT().CreateQry("UPDATE Diagram SET Data = :Data WHERE Naam = :Naam AND Soort = :Soort");
    // The PNG goes in as it is, without Pack, so a picture row cannot be read back with
    // LoadDiagram.
    update->ParamByName("Data").LoadFromStream(picture);
    update->ParamByName("Naam").SetAsString(aName);
    update->ParamByName("Soort").SetAsString(DiagramTypePNG());
    update->Execute();
    if (update->RowsAffected() > 0) return;
    // The update has already read the stream, so it must be rewound or the insert could store an
    // empty picture.
    picture.SetPosition(0);
    std::unique_ptr<TcQuery> insert =
        CT().CreateQry("INSERT INTO Diagram(Naam, Data, Soort) VALUES (:Naam, :Data, :Soort)");
    insert->ParamByName("Naam").SetAsString(aName);
    insert->ParamByName("Data").LoadFromStream(picture);
    insert->ParamByName("Soort").SetAsString(DiagramTypePNG());
    insert->Execute();
}

// The picture is tied to its diagram by name only, and RenameDiagram leaves it alone. Call both,
// or the next StorePicture under the new name adds a second row beside the old one. A diagram
// without a picture changes nothing.
void TcDiagramStorageEx::RenamePicture(const std::string& aOldName, const std::string& aNewName) const {
    std::unique_ptr<TcQuery> query =
        CT().CreateQry("UPDATE Diagram SET Naam = :Naam WHERE Naam = :OldNaam AND Soort = :Soort");
    query->ParamByName("Naam").SetAsString(aNewName);
    query->ParamByName("OldNaam").SetAsString(aOldName);
    query->ParamByName("Soort").SetAsString(DiagramTypePNG());
    query->Execute();
}

// DeleteDiagram removes only the row with the given ID, so the picture needs this separate call
// with the diagram's name. No matching row is not an error here.
void TcDiagramStorageEx::DeletePicture(const std::string& aName) const {
    std::unique_ptr<TcQuery> query =
        CT().CreateQry("DELETE FROM Diagram WHERE Naam = :Naam AND Soort = :Soort");
    query->ParamByName("Naam").SetAsString(aName);
    query->ParamByName("Soort").SetAsString(DiagramTypePNG());
    query->Execute();
}

} // namespace vor
