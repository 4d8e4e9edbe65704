// The second-generation class diagram's look and what the user does on it:
// the layout rules, the texts in the boxes, the painting checked at pixels of
// a picture written to the build folder (screenshots/), the class menu, the
// collapse toggle and the linking queued until the end of a change block.
#include <gtest/gtest.h>

#include <QAction>
#include <QImage>
#include <QMenu>
#include <filesystem>

#include "classdiagramex/class_diagram_ex.hpp"
#include "classdiagramex/class_style_ex.hpp"
#include "diagram/diagram_types.hpp"
#include "diagram/picture.hpp"
#include "diagram/scale_canvas.hpp"
#include "diagram/selection.hpp"
#include "drv/drv_model_reader.hpp"
#include "repository.hpp"

namespace vor::test {
namespace {

using namespace vor::cdclassex;

class ClassDiagramExLook : public ::testing::Test {
protected:
    void SetUp() override {
        Diagram = std::make_unique<TcdClassDiagramEx>(nullptr, "<unknown>", "LGM", "DRV", 1, false);
        Diagram->Init();
        Diagram->SetModules({{2, "Kern", 0xF5E6C8}, {3, "Zwart", 0}});
        Diagram->SetTransaction(&Repository.CT(), true);
    }
    TcdComplexClass* Place(int32_t aSyncID, int32_t aX, int32_t aY) {
        auto* c = new TcdComplexClass(Diagram.get(), Diagram->GetNewInstanceID());
        c->LoadFromData(aSyncID);
        Diagram->Add(c, aX, aY, false);
        c->Link();
        return c;
    }
    //! A picture of the diagram, saved under aName, with the pixel of an internal point.
    QImage Picture(const std::string& aName) {
        QImage image = DiagramToImage(*Diagram);
        Used = Diagram->GetUsedRect(true);
        const std::string folder = CLASSDIAGRAMEX_SCREENSHOT_DIR;
        std::filesystem::create_directories(folder);
        EXPECT_TRUE(image.save(QString::fromStdString(folder + "/" + aName), "PNG"));
        return image;
    }
    //! aPixels device pixels in internal units.
    int32_t Px(int32_t aPixels) const { return Diagram->eiX(aPixels); }
    QColor Pixel(const QImage& aImage, int32_t aX, int32_t aY) const {
        return aImage.pixelColor(Diagram->ieX(aX - Used.Left) + 10, Diagram->ieY(aY - Used.Top) + 10);
    }

    DRVRepository Repository;
    std::unique_ptr<TcdClassDiagramEx> Diagram;
    TRect Used;
};

TEST(ClassDiagramExStyle, TheDRVStyleAndItsColours) {
    RegisterClassStylesEx();
    auto* s = dynamic_cast<TcdClassStyle_DRV*>(DiagramStyles().GetStyle("drv"));
    ASSERT_NE(s, nullptr);
    EXPECT_FALSE(s->DisplayCardinality());
    EXPECT_EQ(s->ComplexClass_PluralName, "Objecttypen");
    EXPECT_EQ(s->GetDisplayStrForORWIndicator("R"), "*");
    EXPECT_EQ(s->GetDisplayStrForORWIndicator("X"), "");
    EXPECT_EQ(s->SubtypeLineToObjectConType, octOpenArrow);
    EXPECT_EQ(s->TextFontName(), "Calibri");
    EXPECT_EQ(LightenColor(0x202020, 1.2), 0x262626u);
    EXPECT_EQ(LightenColor(0xF0800A, 1.1), 0xFF8D0Bu);  // capped at 255; 11.0 and 140.8 rounded
    EXPECT_EQ(LightenColor(0x00000A, 1.25), 0x00000Cu); // 12.5: ties to even
}

TEST_F(ClassDiagramExLook, ClassBoxesAreLaidOutAndPainted) {
    Repository.Exec("UPDATE Element SET Verplicht = 'J' WHERE ID = 23");
    Repository.Exec("INSERT INTO Element (ID, SyncID, Laag, Soort, Naam, Ouder, Regel_Soort) VALUES "
                    "(51, 1051, 1, 'R', 'Uniek', 20, 'UC')");
    Repository.Exec("INSERT INTO Element (ID, SyncID, Laag, Soort, Naam, Ouder, Regel_Soort) VALUES "
                    "(52, 1052, 1, 'R', 'Uniek2', 20, 'UC')");
    Repository.Exec("INSERT INTO Regelattribuut (Regel, Attribuut, VolgNummer) VALUES (51, 23, 1)");
    Repository.Exec("INSERT INTO Regelattribuut (Regel, Attribuut, VolgNummer) VALUES (52, 21, 1)");
    TcdComplexClass* persoon = Place(1020, 20, 20);
    TcdComplexClass* adres = Place(1040, 600, 20);
    Diagram->DiagramTitle()->SetIntBounds(20, 1400, 0, 0);
    Diagram->SetDiagramName("Personen en adressen");
    Diagram->ForceRedraw();

    // texts: the rule column holds the indicator and the numbered marks
    TcdAttribute* naam = persoon->AttributeBySyncID(1021);
    ASSERT_NE(naam, nullptr);
    EXPECT_EQ(naam->RuleStr, "* i u2");
    EXPECT_EQ(persoon->AttributeBySyncID(1023)->RuleStr, "* u1");
    EXPECT_EQ(persoon->AttributeBySyncID(1025)->RuleStr, ".");
    EXPECT_EQ(persoon->AttributeBySyncID(1025)->GetDisplayName(), "Woonadres >");
    EXPECT_EQ(persoon->GetContentTypeStr(), "-");

    // layout: rows under the title, groups below them, every column after the names
    const int32_t row = persoon->RowFrameHeight();
    EXPECT_EQ(naam->IntTop(), persoon->IntTop() + persoon->TitleFrameHeight());
    EXPECT_GT(persoon->XPos_SDCX(), 0);
    EXPECT_GT(persoon->XPos_TypeName(), persoon->XPos_SDCX());
    EXPECT_GT(persoon->XPos_RuleStr(), persoon->XPos_TypeName());
    ASSERT_EQ(persoon->Groups().size(), 3u);
    const TcdGroup* adresgegevens = persoon->Groups()[0];
    const int32_t gh = Diagram->ClassStyle().GroupHorizontalMargin();
    EXPECT_EQ(adresgegevens->IntLeft(), persoon->IntLeft() + gh);
    EXPECT_EQ(adresgegevens->IntWidth(), persoon->IntWidth() - 2 * gh);
    EXPECT_EQ(persoon->AttributeBySyncID(1023)->IntTop(), adresgegevens->IntTop() + row);
    // a class without groups and rows is one row taller than its title
    EXPECT_TRUE(adres->Attributes().empty());
    EXPECT_EQ(adres->IntHeight(), adres->TitleFrameHeight() + adres->RowFrameHeight());
    // the reference line starts at its attribute's row and ends at the title's side
    ASSERT_EQ(Diagram->ReferenceLines().size(), 1u);
    TcdReferenceLine* line = Diagram->ReferenceLines()[0];
    EXPECT_EQ(line->LineType(), lt3PLine);
    TcdAttribute* woonadres = persoon->AttributeBySyncID(1025);
    const QPoint from = persoon->GetConnectionPoint(line, {10000, 0});
    EXPECT_EQ(from.y(), woonadres->IntTop() + Diagram->SnapToGridY(woonadres->IntHeight() / 2));
    EXPECT_EQ(from.x(), woonadres->IntLeft() + woonadres->IntWidth());
    const QPoint to = adres->GetConnectionPoint(line, {0, 0});
    EXPECT_EQ(to.y(), adres->IntTop() + Diagram->SnapToGridY(adres->TitleFrameHeight() / 2));
    EXPECT_EQ(line->CommentStr(), ""); // the row shows the name already

    // pixels: the title band in the module colour, the class with groups flat, the one without in a gradient
    QImage image = Picture("class_diagram_ex.png");
    const QColor module = ToQColor(0xF5E6C8);
    EXPECT_EQ(Pixel(image, persoon->IntLeft() + Px(3), persoon->IntTop() + Px(3)), module);
    const int32_t bottom = persoon->IntTop() + persoon->IntHeight();
    EXPECT_EQ(Pixel(image, persoon->IntLeft() + Px(3), bottom - Px(3)),
              Pixel(image, persoon->IntLeft() + Px(3), adresgegevens->IntTop() + Px(3)));
    const int32_t adresBottom = adres->IntTop() + adres->IntHeight();
    const QColor upper =
        Pixel(image, adres->IntLeft() + Px(3), adres->IntTop() + adres->TitleFrameHeight() + Px(2));
    const QColor lower = Pixel(image, adres->IntLeft() + Px(3), adresBottom - Px(2));
    EXPECT_LT(upper.lightness(), lower.lightness()); // towards white
    // the content-type badge of the title: the module colour lightened by 1.2
    EXPECT_EQ(Pixel(image, adres->IntLeft() + adres->IntWidth() - Px(6),
                    adres->IntTop() + Diagram->ClassStyle().FrameVerticalMargin() + Px(1)),
              ToQColor(LightenColor(0xF5E6C8, 1.2)));

    // a selected row is filled navy; the class stays unselected
    Diagram->Selection().Add(naam);
    EXPECT_TRUE(naam->Selected());
    EXPECT_FALSE(persoon->Selected());
    EXPECT_EQ(naam->SelectionGroup(), 1);
    image = Picture("class_diagram_ex_selected.png");
    EXPECT_EQ(Pixel(image, naam->IntLeft() + naam->IntWidth() / 2, naam->IntTop() + Px(1)),
              ToQColor(clNavyEx));
}

TEST_F(ClassDiagramExLook, OperationalModelsHaveNoUsageColumnAndNoConcepts) {
    Diagram = std::make_unique<TcdClassDiagramEx>(nullptr, "<unknown>", "OGM", "DRV", 1, true);
    Diagram->Init();
    Diagram->SetTransaction(&Repository.CT(), true);
    TcdComplexClass* persoon = Place(1020, 20, 20);
    EXPECT_EQ(persoon->XPos_SDCX(), -1);
    EXPECT_EQ(persoon->Concept, "N");
    for (const TcdAttribute* a : persoon->Attributes())
        EXPECT_EQ(a->Concept, "N");
    // names, then the type column: the widest name plus "XX"
    TcdScaleCanvas& c = Diagram->ScaleCanvas();
    c.SetCanvas(nullptr);
    c.SetFont_Name(Diagram->ClassStyle().ClassFontName);
    c.SetFont_Style(0);
    c.SetFont_Height(Diagram->ClassStyle().AttributeTypeFontHeight());
    const int32_t xx = c.TextWidth("XX");
    EXPECT_GT(persoon->XPos_TypeName(), xx);
    // view-only: the class menu has no editing
    Diagram->BuildObjectPopupMenu(persoon);
    QStringList captions;
    for (QAction* a : Diagram->ObjectPopupMenu().actions())
        captions << a->text();
    EXPECT_EQ(captions, (QStringList{"&Remove from diagram", "&Toggle collapse"}));
}

TEST_F(ClassDiagramExLook, TheClassMenuCollapsesAndRemovesAndLinkingWaitsForTheChangeBlock) {
    TcdComplexClass* persoon = Place(1020, 20, 20);
    Diagram->BuildObjectPopupMenu(persoon);
    QStringList captions;
    for (QAction* a : Diagram->ObjectPopupMenu().actions())
        captions << a->text();
    EXPECT_EQ(captions,
              (QStringList{"&Edit", "&Remove from diagram", "&Delete from model", "&Toggle collapse"}));

    // toggle collapse from an attribute's menu: the class shows no groups, rows or rules
    TcdAttribute* naam = persoon->AttributeBySyncID(1021);
    Diagram->DoPopupMenu(Diagram->ObjectPopupMenu(), 0, 0, naam);
    Diagram->ObjectPopupMenu().actions()[3]->trigger();
    EXPECT_TRUE(persoon->Collapsed());
    EXPECT_TRUE(persoon->Groups().empty());
    EXPECT_TRUE(persoon->Attributes().empty());
    EXPECT_TRUE(persoon->IntraRules().empty());
    EXPECT_EQ(persoon->IntHeight(), persoon->TitleFrameHeight() + persoon->RowFrameHeight());

    // inside a change block a class is linked once, at the block's end
    TcdComplexClass* adres = nullptr;
    Diagram->BeginChange();
    persoon->SetCollapsed(false); // inside a block only the flag changes
    EXPECT_TRUE(persoon->Attributes().empty());
    persoon->LoadFromData(1020);
    adres = new TcdComplexClass(Diagram.get(), Diagram->GetNewInstanceID());
    adres->LoadFromData(1040);
    Diagram->Add(adres, 600, 20, false);
    persoon->NotifyChanged();
    persoon->NotifyChanged();
    EXPECT_TRUE(Diagram->ReferenceLines().empty());
    Diagram->EndChange();
    ASSERT_EQ(Diagram->ReferenceLines().size(), 1u);
    EXPECT_EQ(Diagram->ReferenceLines()[0]->ToObject(), adres);

    // "&Remove from diagram" on an attribute's menu removes its whole class with its lines
    Diagram->BuildObjectPopupMenu(persoon);
    Diagram->DoPopupMenu(Diagram->ObjectPopupMenu(), 0, 0, persoon->AttributeBySyncID(1025));
    Diagram->ObjectPopupMenu().actions()[1]->trigger();
    EXPECT_EQ(Diagram->FindSyncID(1020), nullptr);
    EXPECT_TRUE(Diagram->ReferenceLines().empty());
    // a menu item of anything else is refused
    Diagram->BuildObjectPopupMenu(adres);
    Diagram->DoPopupMenu(Diagram->ObjectPopupMenu(), 0, 0, Diagram->DiagramTitle());
    EXPECT_THROW(Diagram->GetComplexClassFromPopupMenuItem(Diagram->ObjectPopupMenu().actions()[0]),
                 std::exception);
}

TEST_F(ClassDiagramExLook, ClassToClassLinesCarryTheAttributesNameAndCardinalities) {
    // a plain look: lines from class to class with the name in the middle, cardinalities shown
    static const bool registered = [] {
        auto style = std::make_unique<TcdClassStyleEx>("ClassEx plain");
        style->DisplayReferencingAttributes = true;
        DiagramStyles().Register_(std::move(style));
        return true;
    }();
    (void)registered;
    Diagram = std::make_unique<TcdClassDiagramEx>(nullptr, "<unknown>", "LGM", "ClassEx plain", 1, false);
    Diagram->Init();
    Diagram->SetTransaction(&Repository.CT(), true);
    TcdComplexClass* persoon = Place(1020, 20, 20);
    TcdComplexClass* adres = Place(1040, 600, 20);
    ASSERT_EQ(Diagram->ReferenceLines().size(), 1u);
    TcdReferenceLine* line = Diagram->ReferenceLines()[0];
    EXPECT_EQ(line->CommentStr(), "Woonadres");
    EXPECT_EQ(line->ToCommentStr(), "");
    EXPECT_EQ(line->MasterCardTextStr(), line->CardinalityText(0, 1)); // optional ("O"), one
    EXPECT_EQ(line->DetailCardTextStr(), line->CardinalityText(0, -2));
    // class to class: both ends on the classes' own points
    const QPoint from = persoon->GetConnectionPoint(line, {10000, 0});
    EXPECT_TRUE(from.x() == persoon->IntLeft() + persoon->IntWidth() || from.y() == persoon->IntTop());
    const QPoint to = adres->GetConnectionPoint(line, {0, 10000});
    EXPECT_TRUE(to.x() == adres->IntLeft() || to.y() == adres->IntTop() + adres->IntHeight());
}

TEST_F(ClassDiagramExLook, TheTitleBlockSplitsItsSecondRowWhenBothHalvesFit) {
    TcdDiagramTitle* title = Diagram->DiagramTitle();
    title->Date = "1-1-26";
    title->Version = "v1";
    Diagram->SetDiagramName("Een diagram met een lange naam voor het blok");
    title->ResetBounds();
    EXPECT_TRUE(title->SplitRow2InHalf);
    Diagram->SetDiagramName("Kort");
    title->ResetBounds();
    EXPECT_FALSE(title->SplitRow2InHalf);
    EXPECT_EQ(title->GetVersionStr(), "v1");
    title->Version.clear();
    EXPECT_EQ(title->GetVersionStr(), "Dravon Catalogue");
}

} // namespace
} // namespace vor::test
