/*
 * Draws tables as boxes with a row per column, and keeps their foreign-key lines in step with the
 * cache database. An entity takes its data by Assign or from a stream, DeriveGeometry measures it,
 * and PaintOnCanvas uses the positions measured there. LinkEntity compares an entity's lines with
 * the foreign keys and makes or frees lines until they agree. A refresh reloads the entities,
 * relinks them and then resets all bounds; loading a stream ends with such a refresh. The
 * identifier/title switch affects measuring as well as painting, so changing it means measuring
 * again.
 */
#include "entity/entity_diagram.hpp"

#include <QMenu>
#include <algorithm>
#include <cmath>
#include <utility>

#include "core/exceptions.hpp"
#include "core/streams.hpp"
#include "core/strings.hpp"
#include "diagram/element_types.hpp"
#include "diagram/line.hpp"
#include "diagram/scale_canvas.hpp"
#include "diagram/selection.hpp"
#include "diagram/style.hpp"

namespace vor::cdentity {

namespace {

constexpr const char* kFontName = "ARIAL";
constexpr int32_t kFontHeight = -55;
// The blue byte is the highest and the red byte the lowest, so 0x800000 is navy and 0x000080
// maroon.
constexpr TColor kNavy = 0x800000;
constexpr TColor kGray = 0x808080;
constexpr TColor kMaroon = 0x000080;
constexpr TColor kRowFillSelected = 0xF0F0F0;
constexpr int32_t kHeadingHeight = 100;
constexpr int32_t kRowHeight = 80;
constexpr int32_t kFirstRow = 110;

//! Round to nearest, ties to even, as the measures were made.
int32_t Round(double aValue) {
    // nearbyint follows the current rounding mode, by default ties to even: 2.5 gives 2 and 3.5
    // gives 4, where std::round would give 3 for the first.
    return static_cast<int32_t>(std::nearbyint(aValue));
}

TColor IndexColor(int32_t aType) {
    return aType == itPrimary ? kMaroon : aType == itUnique ? kNavy : kGray;
}

// Returns −1 when the line has no data or data of another kind, since the cast then yields null.
int32_t LineColumnID(const TcdLine* aLine) {
    const auto* data = dynamic_cast<const TcdEntityLine*>(aLine->ConData());
    return data ? data->ID : -1;
}

} // namespace

// ---- lines

void TcdEntityLine::LoadFromStream(TStream& aStream) {
    ID = ReadInt32FromStream(aStream);
}

void TcdEntityLine::SaveToStream(TStream& aStream) {
    aStream.WriteInt32(ID);
}

// ---- entities

TcdEntity::TcdEntity(TcdDiagram* aDiagram) : TcdDragObject(aDiagram, ooUpperLeft) {}

// The cast is unchecked: an entity must be created on a TcdEntityDiagram, although the constructor
// accepts any TcdDiagram.
TcdEntityDiagram& TcdEntity::EntityDiagram() const {
    return static_cast<TcdEntityDiagram&>(*fDiagram);
}

void TcdEntity::LoadFromData(TcCacheDB& aCacheDB, int32_t aID) {
    Assign(ReadEntityData(aCacheDB, aID));
}

// Replaces the data but measures nothing, so the paint positions and the size are still those of
// the old data until the geometry is derived again. Found is not carried over; callers that care
// check TableInCache first.
void TcdEntity::Assign(const TEntityData& aData) {
    fID = aData.ID;
    fIdentifier = aData.Identifier;
    fTitle = aData.Title;
    fAttributes = aData.Attributes;
    fIndexes = aData.Indexes;
}

int32_t TcdEntity::AttributeIndex(int32_t aAttributeID) const {
    for (size_t i = 0; i < fAttributes.size(); ++i)
        if (fAttributes[i].ID == aAttributeID) return static_cast<int32_t>(i);
    return -1;
}

// The direction and the column both count: two foreign keys to the same table are two lines, told
// apart by the column ID.
TcdLine* TcdEntity::ConnectedTo(const TcdEntity* aEntity, int32_t aAttributeID) const {
    for (TcdLine* line : fLines)
        if (line->FromObject() == this && line->ToObject() == aEntity && LineColumnID(line) == aAttributeID)
            return line;
    return nullptr;
}

const std::string& TcdEntity::HeadingText() const {
    return EntityDiagram().ShowTitles() ? fTitle : fIdentifier;
}

const std::string& TcdEntity::RowText(const TcdAttribute& aAttribute) const {
    return EntityDiagram().ShowTitles() ? aAttribute.Title : aAttribute.Identifier;
}

// The inner width is the larger of the heading and the widest row plus its marks, with 20 units
// more per index bar. Example: heading 300 gives 330; row text 400 gives 440, plus marks b of 200
// makes 640; two indexes make a = 680 and a box 720 wide.
void TcdEntity::DeriveGeometry() {
    TcdScaleCanvas& c = fDiagram->ScaleCanvas();
    c.SetCanvas(nullptr);
    c.SetFont_Name(kFontName);
    c.SetFont_Height(kFontHeight);
    c.SetFont_Color(kNavy);
    // The heading is painted bold, so it has to be measured bold; the rows below are measured in
    // the plain style they are painted in.
    c.SetFont_Style(fsBold);
    int32_t a = Round(1.1 * c.TextWidth(HeadingText()));
    c.SetFont_Style(0);
    // Room for "NN" and "RF" with gaps of a "W" before and between them, reserved whether or not a
    // column has the marks.
    const int32_t b = Round(1.1 * c.TextWidth("WWNNWRF"));
    for (const TcdAttribute& attribute : fAttributes)
        a = std::max(a, Round(1.1 * c.TextWidth(RowText(attribute))) + b);
    const int32_t k = static_cast<int32_t>(fIndexes.size());
    const int32_t n = static_cast<int32_t>(fAttributes.size());
    fPaintPos_Index = 10;
    fPaintPos_Title = 20 * k + 20;
    a += 20 * k;
    // Both marks are placed back from a + 20, so "RF" ends 20 units before the right edge at a +
    // 40, and "NN" stands one "W" to the left of it.
    fPaintPos_Required = a - c.TextWidth("NNWRF") + 20;
    fPaintPos_ForeignKey = a - c.TextWidth("RF") + 20;
    // The geometry is derived again after changes, so the old points must go or they would pile
    // up. The new ones lie at half the heading's height, on the left and right edges.
    DeleteConnectionPoints();
    AddConnectionPoint(0, 50);
    AddConnectionPoint(a + 40, 50);
    // The place is kept and just the size changes; three columns give a height of 80 * 3 + 110 =
    // 350.
    SetIntBounds(fIntLeft, fIntTop, a + 40, kRowHeight * n + kFirstRow);
}

QPoint TcdEntity::GetConnectionPoint(TcdLine* aLine, QPoint aPoint) {
    if (aLine == nullptr || aLine->FromObject() != this)
        return TcdDragObject::GetConnectionPoint(aLine, aPoint);
    // the referencing end starts at the row of its column
    const int32_t i = AttributeIndex(LineColumnID(aLine));
    // Row 0 gives 140 and row 1 gives 220, 30 units below the top of the row's text. A column no
    // longer in the list has i = −1 and gives 60, which puts the line's end beside the heading.
    const int32_t y = fIntTop + ((kRowHeight * i + 140) / 5) * 5;
    const QPoint left(fIntLeft, y), right(fIntLeft + fIntWidth, y);
    const auto distance = [&aPoint](QPoint p) { return std::hypot(p.x() - aPoint.x(), p.y() - aPoint.y()); };
    // At equal distance the right side is taken.
    return distance(left) < distance(right) ? left : right;
}

void TcdEntity::PaintOnCanvas(QPainter* aCanvas) {
    TcdScaleCanvas& c = fDiagram->ScaleCanvas();
    c.SetCanvas(aCanvas);
    const TcdStyle& style = fDiagram->Style();
    c.SetPen_Color(clBlack);
    c.SetPen_Width(1);
    c.SetPen_Style(psSolid);
    c.SetBrush_Style(bsSolid);
    // The body is filled first and the heading over it; text and bars follow on top.
    c.SetBrush_Color(fSelected ? style.FillColor_Selected() : style.FillColor());
    c.FillRect(TRect{0, 0, fIntWidth, fIntHeight});
    c.SetBrush_Color(fSelected ? kNavy : kGray);
    c.FillRect(TRect{0, 0, fIntWidth, kHeadingHeight});
    c.SetFont_Name(kFontName);
    c.SetFont_Height(kFontHeight);
    c.SetFont_Style(fsBold);
    c.SetFont_Color(clWhite);
    c.TextOut(20, 15, HeadingText());

    c.SetFont_Style(0);
    c.SetFont_Color(kNavy);
    // This brush gives the background behind the row texts, so it is set before they are written.
    c.SetBrush_Color(fSelected ? kRowFillSelected : clWhite);
    for (size_t i = 0; i < fAttributes.size(); ++i) {
        const TcdAttribute& attribute = fAttributes[i];
        const int32_t y = kRowHeight * static_cast<int32_t>(i) + kFirstRow;
        c.TextOut(fPaintPos_Title, y, RowText(attribute));
        if (attribute.Required) c.TextOut(fPaintPos_Required, y, "NN");
        if (attribute.RefEntity != -1) c.TextOut(fPaintPos_ForeignKey, y, "RF");
    }
    for (size_t j = 0; j < fIndexes.size(); ++j) {
        // Bar 0 spans x 15 to 25 and bar 1 x 35 to 45, while the titles of an entity with two
        // indexes start at 60. A bar is 70 high in a row of 80, so bars in adjacent rows stay
        // apart.
        const int32_t x = fPaintPos_Index + 5 + 20 * static_cast<int32_t>(j);
        c.SetBrush_Color(IndexColor(fIndexes[j].Type));
        for (int32_t p : fIndexes[j].Columns)
            c.FillRect(TRect{x, kRowHeight * p + kFirstRow, x + 10, kRowHeight * p + 180});
    }
    // the frames last, so that no text background covers them
    c.SetBrush_Style(bsClear);
    // The clear brush matters here: a solid one would fill the box and hide what has been painted.
    c.Rectangle(0, 0, fIntWidth, fIntHeight);
    c.Rectangle(0, 0, fIntWidth, kHeadingHeight);
}

// The order and width of these fields are the stream's format, so a change here needs the same
// change in LoadFromStream. The size is not written, because it is derived from the texts.
void TcdEntity::SaveToStream(TStream& aStream) {
    aStream.WriteInt32(fID);
    WriteStringToStream(aStream, fIdentifier);
    WriteStringToStream(aStream, fTitle);
    aStream.WriteInt32(static_cast<int32_t>(fAttributes.size()));
    for (const TcdAttribute& a : fAttributes) {
        aStream.WriteInt32(a.ID);
        WriteStringToStream(aStream, a.Identifier);
        WriteStringToStream(aStream, a.Title);
        aStream.WriteBool(a.Required);
        aStream.WriteInt32(a.RefEntity);
    }
    aStream.WriteInt32(static_cast<int32_t>(fIndexes.size()));
    for (const TcdIndex& index : fIndexes) {
        aStream.WriteInt32(static_cast<int32_t>(index.Columns.size()));
        for (int32_t p : index.Columns)
            aStream.WriteInt32(p);
        aStream.WriteInt32(index.Type);
        aStream.WriteBool(index.IsInternal);
    }
    aStream.WriteInt32(fIntLeft);
    aStream.WriteInt32(fIntTop);
}

void TcdEntity::LoadFromStream(TStream& aStream) {
    fID = ReadInt32FromStream(aStream);
    fIdentifier = ReadStringFromStream(aStream);
    fTitle = ReadStringFromStream(aStream);
    // 17 is the size of an attribute with empty texts: 4 for the ID, 4 for each of two strings, 1
    // for the flag and 4 for the reference.
    fAttributes.resize(ReadCountFromStream(aStream, 17, "entity attribute"));
    for (TcdAttribute& a : fAttributes) {
        a.ID = ReadInt32FromStream(aStream);
        a.Identifier = ReadStringFromStream(aStream);
        a.Title = ReadStringFromStream(aStream);
        a.Required = ReadByteFromStream(aStream) != 0;
        a.RefEntity = ReadInt32FromStream(aStream);
    }
    fIndexes.resize(ReadCountFromStream(aStream, 9, "entity index"));
    for (TcdIndex& index : fIndexes) {
        index.Columns.resize(ReadCountFromStream(aStream, 4, "index column"));
        for (int32_t& p : index.Columns) {
            p = ReadInt32FromStream(aStream);
            // The positions are used as row numbers when painting, so they must fit the
            // attributes, which is why those are read first. With three attributes, 0 to 2 pass.
            if (p < 0 || p >= static_cast<int32_t>(fAttributes.size()))
                RaiseUserErrorFmt("Invalid index column %d in the diagram stream", {p});
        }
        index.Type = ReadInt32FromStream(aStream);
        if (index.Type < itPrimary || index.Type > itOther)
            RaiseUserErrorFmt("Invalid index type %d in the diagram stream", {index.Type});
        index.IsInternal = ReadByteFromStream(aStream) != 0;
    }
    // Sets just the two fields; the diagram reads them back and places the entity itself.
    fIntLeft = ReadCoordinateFromStream(aStream);
    fIntTop = ReadCoordinateFromStream(aStream);
}

void TcdEntity::MouseDown(const TcdMouse& aMouse) {
    if (aMouse.Button == Qt::RightButton) {
        // The entity goes along as the menu's component, which is how "&Remove" later finds what
        // to delete. The base class does not get to handle a right press.
        fDiagram->DoPopupMenu(EntityDiagram().EntityPopupMenu(), aMouse.Pos.x(), aMouse.Pos.y(), this);
        return;
    }
    TcdDragObject::MouseDown(aMouse);
}

// ---- the diagram

TcdEntityDiagram::TcdEntityDiagram(TcdScrollBox* aScrollBox, const std::string& aStylename)
    : TcdDiagram(aScrollBox, aStylename) {}

TcdEntityDiagram::~TcdEntityDiagram() {
    Clear(); // the entities and lines go before the menu they may name
}

void TcdEntityDiagram::Init(TcVorTransaction& aVorTransaction) {
    Init(SessionCacheDB(aVorTransaction));
}

void TcdEntityDiagram::Init(TcCacheDB& aCacheDB) {
    TcdDiagram::Init();
    // The diagram keeps a plain pointer and does not own the cache database, which must therefore
    // live as long as the diagram reads from it.
    fCacheDB = &aCacheDB;
}

QMenu& TcdEntityDiagram::EntityPopupMenu() {
    // The menu is made at the first request and then shared by all entities of the diagram.
    if (!fEntityPopupMenu) {
        fEntityPopupMenu = std::make_unique<QMenu>();
        CreateMenuItem(*fEntityPopupMenu, "&Remove", 0, [this](QAction* aItem) {
            // If the component is not an entity the cast gives null, and deleting null does
            // nothing.
            delete dynamic_cast<TcdEntity*>(GetPopupComponentFromMenuItem(aItem));
        });
    }
    return *fEntityPopupMenu;
}

// Returns a separate list, so a caller may delete entities while going through it, as
// RefreshFromData does.
std::vector<TcdEntity*> TcdEntityDiagram::Entities() const {
    std::vector<TcdEntity*> entities;
    for (TcdObject* o : Components())
        if (auto* e = dynamic_cast<TcdEntity*>(o)) entities.push_back(e);
    return entities;
}

TcdEntity* TcdEntityDiagram::GetEntity(int32_t aID) const {
    for (TcdObject* o : Components())
        if (auto* e = dynamic_cast<TcdEntity*>(o); e && e->ID() == aID) return e;
    return nullptr;
}

TcdEntity* TcdEntityDiagram::AddEntity(int32_t aID, int32_t aX, int32_t aY) {
    if (!fCacheDB) RaiseInternalError("TcdEntityDiagram.AddEntity", "No cachedb assigned.");
    auto entity = std::make_unique<TcdEntity>(this);
    // Loading comes before linking, because LinkEntity works from the attributes and the ID set
    // here.
    entity->LoadFromData(*fCacheDB, aID);
    TcdEntity* placed = entity.release();
    Add(placed, aX, aY, false);
    LinkEntity(placed);
    return placed;
}

void TcdEntityDiagram::LinkEntity(TcdEntity* aEntity) {
    // Starts with a copy of all the entity's lines, incoming and outgoing. Each line that a
    // foreign key accounts for is struck off, and those left at the end are deleted. Confirmed
    // lines are kept as objects, and so is their route.
    std::vector<TcdLine*> unconfirmed = aEntity->Lines();
    const auto confirm = [&unconfirmed](TcdLine* aLine) {
        // Confirming a line twice is harmless. It happens when a table references itself: step 1
        // finds or makes the line and step 2 meets it again.
        unconfirmed.erase(std::remove(unconfirmed.begin(), unconfirmed.end(), aLine), unconfirmed.end());
    };
    // 1. its own foreign keys
    for (const TcdAttribute& attribute : aEntity->Attributes()) {
        if (attribute.RefEntity == -1) continue;
        TcdEntity* referenced = GetEntity(attribute.RefEntity);
        // A referenced table that is not on the diagram gets no line now; when it is added later,
        // step 2 of its own linking makes it.
        if (!referenced) continue;
        if (TcdLine* line = aEntity->ConnectedTo(referenced, attribute.ID))
            confirm(line);
        else
            aEntity->ConnectTo(referenced, std::make_unique<TcdEntityLine>(attribute.ID));
    }
    // 2. the foreign keys of the tables on the diagram that reference it
    if (fCacheDB) {
        std::vector<int32_t> referencing = ReferencingTables(*fCacheDB, aEntity->ID());
        // ReferencingTables has one entry per foreign key, but the loop below already covers all
        // columns of a base table. So 12, 5, 12 becomes 5, 12 and each table is handled once.
        std::sort(referencing.begin(), referencing.end());
        referencing.erase(std::unique(referencing.begin(), referencing.end()), referencing.end());
        for (int32_t tableID : referencing) {
            TcdEntity* base = GetEntity(tableID);
            if (!base) continue;
            for (const TcdAttribute& attribute : base->Attributes()) {
                if (attribute.RefEntity != aEntity->ID()) continue;
                if (TcdLine* line = base->ConnectedTo(aEntity, attribute.ID))
                    confirm(line);
                else
                    base->ConnectTo(aEntity, std::make_unique<TcdEntityLine>(attribute.ID));
            }
        }
    }
    // 3. what is left no longer belongs
    for (TcdLine* line : unconfirmed)
        delete line;
}

void TcdEntityDiagram::SetShowTitles(bool aValue) {
    if (aValue == fShowTitles) return;
    // Must be set before the entities are measured, since HeadingText and RowText read it.
    fShowTitles = aValue;
    BeginChange();
    for (TcdEntity* entity : Entities()) {
        // A table gone from the cache keeps the texts it has; loading it would replace them with
        // empty ones.
        if (fCacheDB && TableInCache(*fCacheDB, entity->ID())) entity->LoadFromData(*fCacheDB, entity->ID());
        entity->ResetBounds();
    }
    EndChange();
}

void TcdEntityDiagram::RefreshFromData() {
    // Without a cache database the texts and lines read from a stream stay as they were stored.
    if (!fCacheDB) return;
    BeginChange();
    for (TcdEntity* entity : Entities()) {
        if (TableInCache(*fCacheDB, entity->ID())) {
            entity->LoadFromData(*fCacheDB, entity->ID());
            // The entity at the other end may not have been reloaded yet, so a line can be made or
            // kept from its old columns. That is put right when its own turn comes, because its
            // lines are then checked again.
            LinkEntity(entity);
        } else {
            delete entity; // with its lines
        }
    }
    // The components include the lines. They wait until all entities are reloaded, as a line's end
    // depends on the row its column now has.
    for (TcdObject* o : Components())
        o->ResetBounds();
    EndChange();
    Invalidate();
}

// Entities precede lines, because a line names its two ends by table ID and they must exist when
// it is read back.
void TcdEntityDiagram::SaveToStream(TStream& aStream) {
    TcdDiagram::SaveToStream(aStream);
    const std::vector<TcdEntity*> entities = Entities();
    aStream.WriteInt32(static_cast<int32_t>(entities.size()));
    for (TcdEntity* entity : entities)
        entity->SaveToStream(aStream);
    std::vector<TcdLine*> lines;
    for (TcdObject* o : Components())
        if (auto* line = dynamic_cast<TcdLine*>(o)) lines.push_back(line);
    aStream.WriteInt32(static_cast<int32_t>(lines.size()));
    for (TcdLine* line : lines) {
        // The casts rely on both ends of every line on this diagram being entities.
        aStream.WriteInt32(static_cast<TcdEntity*>(line->FromObject())->ID());
        aStream.WriteInt32(static_cast<TcdEntity*>(line->ToObject())->ID());
        // This is the value that TcdEntityLine::LoadFromStream reads back; it stands before the
        // line's own data.
        aStream.WriteInt32(LineColumnID(line));
        line->SaveToStream(aStream);
    }
}

void TcdEntityDiagram::LoadFromStream(TStream& aStream, TcdStyle* aForcedStyle) {
    BeginChange();
    try {
        TcdDiagram::LoadFromStream(aStream, aForcedStyle);
        const int32_t entities = ReadCountFromStream(aStream, 28, "entity");
        for (int32_t i = 0; i < entities; ++i) {
            auto entity = std::make_unique<TcdEntity>(this);
            entity->LoadFromStream(aStream);
            // The stored place is taken out first, because the next step zeroes the bounds; Add
            // then places the entity at the converted position.
            const int32_t left = entity->IntLeft(), top = entity->IntTop();
            entity->SetIntBounds(0, 0, 0, 0);
            Add(entity.get(), ieXPos(left), ieYPos(top), false);
            entity.release();
        }
        const int32_t lines = ReadCountFromStream(aStream, 12, "entity line");
        for (int32_t i = 0; i < lines; ++i) {
            // Two separate statements keep the reads in the order they were written; as arguments
            // of one call their order would not be fixed.
            TcdEntity* from = GetEntity(ReadInt32FromStream(aStream));
            TcdEntity* to = GetEntity(ReadInt32FromStream(aStream));
            if (!from || !to) RaiseUserError("The diagram stream names an entity that it does not hold");
            auto data = std::make_unique<TcdEntityLine>();
            data->LoadFromStream(aStream);
            auto line = std::make_unique<TcdLine>(this, from, to, std::move(data));
            line->LoadFromStream(aStream);
            // Both ends must list the line: ConnectedTo and LinkEntity search the entity's own
            // lines, and would otherwise make a second one in the refresh below.
            from->AddLine(line.get());
            to->AddLine(line.get());
            line.release()->CorrectZOrder();
        }
        // Runs after the lines are in place, so that those still backed by a foreign key are
        // confirmed and keep their stored routes.
        RefreshFromData();
        Selection().Clear();
    } catch (...) {
        // Balances BeginChange on failure too; the exception then goes on to the caller.
        EndChange();
        throw;
    }
    EndChange();
}

std::vector<std::string> MissingEntities(TcCacheDB& aCacheDB,
                                         const std::vector<std::string>& aStoredStreams) {
    // Starts with all tables and strikes off those found on a diagram. Erasing keeps the order, so
    // the result is still sorted.
    std::vector<TEntityListEntry> tables = TableIdentifiers(aCacheDB);
    // a working diagram, never shown, reads each stored diagram in turn
    TcdEntityDiagram working(nullptr, "Default");
    // With the cache database set, loading refreshes the entities. A table renamed since its
    // diagram was stored is thus compared by its present identifier, and one that is gone drops
    // out.
    working.Init(aCacheDB);
    for (const std::string& bytes : aStoredStreams) {
        // Removes the previous diagram's entities, so that each stream is read into an empty
        // diagram.
        working.Clear();
        TMemoryStream stream(bytes);
        working.LoadFromStream(stream);
        for (TcdEntity* entity : working.Entities())
            tables.erase(std::remove_if(tables.begin(), tables.end(),
                                        [entity](const TEntityListEntry& t) {
                                            return SameText(t.Text, entity->Identifier());
                                        }),
                         tables.end());
    }
    std::vector<std::string> missing;
    for (const TEntityListEntry& table : tables)
        missing.push_back(table.Text);
    return missing;
}

} // namespace vor::cdentity
