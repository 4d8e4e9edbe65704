// The storage of the diagram windows: a list of the stored diagrams of one
// diagram type, and their streams written packed (the core's LZH packing:
// the unpacked size, then the code) into a binary column and read back.
// `TcBaseDiagramStorage` runs the six statements a subclass gives:
// `TcDiagramStorage` those of the system table Orv$Diagram,
// `TcDiagramStorageEx` those of the outside repository's Diagram table,
// which also keeps a PNG picture of each diagram beside it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vor {

class TcQuery;
class TcVorTransaction;
class TcdDiagram;
class TcdStyle;

struct TcDiagramEntry {
    int32_t ID = -1;
    std::string Name;
};

class TcBaseDiagramStorage {
public:
    TcBaseDiagramStorage(TcVorTransaction& aCT, std::string aDiagramType);
    virtual ~TcBaseDiagramStorage() = default;
    TcBaseDiagramStorage(const TcBaseDiagramStorage&) = delete;
    TcBaseDiagramStorage& operator=(const TcBaseDiagramStorage&) = delete;

    TcVorTransaction& CT() const noexcept { return fCT; }
    const std::string& DiagramType() const noexcept { return fDiagramType; }

    // The statements: ID and Name of the type's diagrams; Data of one
    // diagram by :ID; :Data of one by :ID; a new one from :Type and :Name;
    // :Name of one by :ID; deleting one by :ID.
    virtual std::string GetSQLSelectDiagrams() const = 0;
    virtual std::string GetSQLSelectDiagramData() const = 0;
    virtual std::string GetSQLUpdateDiagramData() const = 0;
    virtual std::string GetSQLInsertDiagram() const = 0;
    virtual std::string GetSQLRenameDiagram() const = 0;
    virtual std::string GetSQLDeleteDiagram() const = 0;

    std::vector<TcDiagramEntry> ListDiagrams() const;
    //! Writes the diagram's stream packed into the row (whether modified or not).
    void StoreDiagram(int32_t aID, TcdDiagram& aDiagram) const;
    //! Reads the row into the diagram; false, with a fresh empty diagram,
    //! when there is no row or its Data is NULL. aLoaded sees the still
    //! open query (and whether the diagram is new) before it is freed. A
    //! stream that cannot be unpacked or read raises its error.
    bool LoadDiagram(int32_t aID, TcdDiagram& aDiagram, TcdStyle* aForcedStyle,
                     const std::function<void(TcQuery& aQuery, bool aNew)>& aLoaded = {}) const;
    void InsertDiagram(const std::string& aName) const;
    void RenameDiagram(int32_t aID, const std::string& aName) const;
    void DeleteDiagram(int32_t aID) const;

    //! The stream packed as the column keeps it, and back.
    static std::string Pack(const std::string& aStream);
    static std::string Unpack(const std::string& aPacked);

private:
    TcVorTransaction& fCT;
    std::string fDiagramType;
};

//! Orv$Diagram: the diagram types "ERD", "WFL", "PRO", "INF".
class TcDiagramStorage : public TcBaseDiagramStorage {
public:
    using TcBaseDiagramStorage::TcBaseDiagramStorage;
    std::string GetSQLSelectDiagrams() const override;
    std::string GetSQLSelectDiagramData() const override;
    std::string GetSQLUpdateDiagramData() const override;
    std::string GetSQLInsertDiagram() const override;
    std::string GetSQLRenameDiagram() const override;
    std::string GetSQLDeleteDiagram() const override;
};

//! The outside repository's Diagram (ID, Naam, Soort, Data): diagram rows
//! of the window's type, picture rows of `DiagramTypePNG` under the same Naam.
class TcDiagramStorageEx : public TcBaseDiagramStorage {
public:
    using TcBaseDiagramStorage::TcBaseDiagramStorage;
    std::string GetSQLSelectDiagrams() const override;
    std::string GetSQLSelectDiagramData() const override;
    std::string GetSQLUpdateDiagramData() const override;
    std::string GetSQLInsertDiagram() const override;
    std::string GetSQLRenameDiagram() const override;
    std::string GetSQLDeleteDiagram() const override;

    //! The first two characters of the type followed by "P"; empty for an empty type.
    std::string DiagramTypePNG() const;
    //! The diagram at 100 % as PNG into the picture row of aName (updated,
    //! else inserted); the temporary file goes whatever happens.
    void StorePicture(TcdDiagram& aDiagram, const std::string& aName) const;
    void RenamePicture(const std::string& aOldName, const std::string& aNewName) const;
    void DeletePicture(const std::string& aName) const;
};

} // namespace vor
