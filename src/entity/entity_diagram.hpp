// The entity diagram: the application's physical tables as they stand in the
// session's cache database, one box per table with its columns, "NN" for
// required and "RF" for referencing columns, coloured bars for the columns
// of its indexes (maroon primary, navy unique, gray other), and one line per
// foreign-key column from the referencing to the referenced table.
//
// The diagram's stream keeps the entities with a snapshot of their texts,
// their places and the lines' routes; loading re-reads every entity from the
// cache database (when the diagram has one) and drops the tables that are
// gone.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "diagram/diagram.hpp"
#include "diagram/object.hpp"
#include "entity/entity_data.hpp"

class QMenu;

namespace vor {
class TcVorTransaction;
} // namespace vor

namespace vor::cdentity {

class TcdEntityDiagram;

//! The data of an entity line: the referencing column.
class TcdEntityLine : public TcdLineConData {
public:
    explicit TcdEntityLine(int32_t aID = 0) : ID(aID) {}
    void LoadFromStream(TStream& aStream) override;
    void SaveToStream(TStream& aStream) override;
    int32_t ID;
};

//! One table on the diagram.
class TcdEntity : public TcdDragObject {
public:
    explicit TcdEntity(TcdDiagram* aDiagram);

    int32_t ID() const noexcept { return fID; }
    const std::string& Identifier() const noexcept { return fIdentifier; }
    const std::string& Title() const noexcept { return fTitle; }
    const std::vector<TcdAttribute>& Attributes() const noexcept { return fAttributes; }
    const std::vector<TcdIndex>& Indexes() const noexcept { return fIndexes; }
    int32_t PaintPos_Index() const noexcept { return fPaintPos_Index; }
    int32_t PaintPos_Title() const noexcept { return fPaintPos_Title; }
    int32_t PaintPos_Required() const noexcept { return fPaintPos_Required; }
    int32_t PaintPos_ForeignKey() const noexcept { return fPaintPos_ForeignKey; }

    //! Takes the table's texts, columns and indexes from the cache database.
    void LoadFromData(TcCacheDB& aCacheDB, int32_t aID);
    void Assign(const TEntityData& aData);
    //! The first of its lines that ends at aEntity for the column aAttributeID.
    TcdLine* ConnectedTo(const TcdEntity* aEntity, int32_t aAttributeID) const;
    //! The position of the column in the attribute list, −1 when not there.
    int32_t AttributeIndex(int32_t aAttributeID) const;

    void DeriveGeometry() override;
    QPoint GetConnectionPoint(TcdLine* aLine, QPoint aPoint) override;
    void PaintOnCanvas(QPainter* aCanvas) override;
    void LoadFromStream(TStream& aStream) override;
    void SaveToStream(TStream& aStream) override;
    void MouseDown(const TcdMouse& aMouse) override;

private:
    TcdEntityDiagram& EntityDiagram() const;
    const std::string& RowText(const TcdAttribute& aAttribute) const;
    const std::string& HeadingText() const;

    int32_t fID = 0;
    std::string fIdentifier;
    std::string fTitle;
    std::vector<TcdAttribute> fAttributes;
    int32_t fPaintPos_Index = 0, fPaintPos_Title = 0, fPaintPos_Required = 0, fPaintPos_ForeignKey = 0;
    std::vector<TcdIndex> fIndexes;
};

class TcdEntityDiagram : public TcdDiagram {
public:
    //! aScrollBox may be nullptr (a diagram only drawn into pictures, or the
    //! unseen diagram of the missing-entities list).
    TcdEntityDiagram(TcdScrollBox* aScrollBox, const std::string& aStylename);
    ~TcdEntityDiagram() override;

    //! Scales from the style, then the transaction whose session's cache
    //! database the entities are read from.
    void Init(TcVorTransaction& aVorTransaction);
    //! The cache database to read from directly (tools and tests).
    void Init(TcCacheDB& aCacheDB);
    TcCacheDB* CacheDB() const noexcept { return fCacheDB; }

    //! The first entity of that table, nullptr when none.
    TcdEntity* GetEntity(int32_t aID) const;
    std::vector<TcdEntity*> Entities() const;
    //! Places a table at (aX, aY), device units of the scroll box, reads it
    //! and links it; returns the new entity.
    TcdEntity* AddEntity(int32_t aID, int32_t aX, int32_t aY);
    //! Makes the lines of aEntity's foreign keys and of those referencing it
    //! that are missing, and frees its lines that no longer belong.
    void LinkEntity(TcdEntity* aEntity);

    bool ShowTitles() const noexcept { return fShowTitles; }
    //! Shows the derived names instead of the identifiers; every entity is
    //! read and measured again.
    void SetShowTitles(bool aValue);

    void RefreshFromData() override;
    void SaveToStream(TStream& aStream) override;
    void LoadFromStream(TStream& aStream, TcdStyle* aForcedStyle = nullptr) override;

    //! The entity menu ("&Remove"), shown for a right click on an entity.
    QMenu& EntityPopupMenu();

private:
    TcCacheDB* fCacheDB = nullptr;
    std::unique_ptr<QMenu> fEntityPopupMenu;
    bool fShowTitles = false;
};

//! The identifiers of the tables of the cache database that stand on none of
//! the stored entity diagrams (their unpacked streams), sorted ignoring case.
std::vector<std::string> MissingEntities(TcCacheDB& aCacheDB, const std::vector<std::string>& aStoredStreams);

} // namespace vor::cdentity
