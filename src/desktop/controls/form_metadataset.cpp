/*
 * Builds the edit controls, labels and grid columns of a metadataset from its column definitions
 * and keeps them in step with the dataset. Record views and grids both go through
 * `CreateEditControl`, which chooses a control by lookup, foreign key or datatype, sizes it and
 * leaves it detached. `SetEditDatasources` later attaches the record-view edits, once the columns
 * have fields, so it runs on rule activation and again after opening. Dataset rules refresh
 * foreign-key texts, hold back grid repaints during a scroll and ask before a delete. The search
 * and add buttons call back into the dataset, which obtains a key and writes it to the column's
 * field.
 */
#include "desktop/controls/form_metadataset.hpp"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QStackedWidget>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QStyleOptionFrame>
#include <QTabWidget>
#include <cmath>
#include <typeinfo>

#include "core/exceptions.hpp"
#include "core/format.hpp"
#include "core/text_routines.hpp"
#include "desktop/controls/column_info_win.hpp"
#include "desktop/controls/db_grid.hpp"
#include "desktop/controls/edit_controls.hpp"
#include "desktop/controls/lookup_controls.hpp"
#include "desktop/desktop_texts.hpp"
#include "desktop/quick_find.hpp"
#include "desktop/style_guide_win.hpp"
#include "memdb/datatype_conversion.hpp"
#include "platform/cachedb/cache_db_mapping.hpp"
#include "platform/cachedb/session_cache_db.hpp"
#include "platform/metadata/dataset_rules.hpp"
#include "platform/search/filter_definitions.hpp"
#include "platform/search/search.hpp"
#include "platform/session/base_session.hpp"
#include "platform/session/vor_transaction.hpp"
#include "platform/views/frame_defs.hpp"
#include "sqlscript/new_project.hpp"

namespace vor {

namespace {

// The desktop code needs the lists of edits and labels that the base column lacks. `NewColumnInfo`
// makes the desktop type, so a failed cast means a column came from elsewhere and is raised as an
// internal error.
TcColumnInfoWin& Win(TcColumnInfo& aColumn) {
    auto* lWin = dynamic_cast<TcColumnInfoWin*>(&aColumn);
    if (!lWin) RaiseInternalError("TcFormMetaDataset", "The column is not a desktop column.");
    return *lWin;
}

int DisplayLengthOf(const TcMetadataset& aDataset, const TcColumnInfo& aColumn) {
    return aDataset.EditDisplayLength(aColumn);
}

//! The pixels aLength characters of a column take in aFont: a short text (a
//! code, a number) may be all capitals and digits, wider than the average.
int TextWidthOfLength(const TcStyleGuide& aSG, float aCharWidth, int aLength, const QFont& aFont) {
    // The two side margins are taken off the converted width, so that bare text widths are
    // compared; the control's own style adds its frame and margins later.
    const int lAverage = aSG.ConvertWidth(aCharWidth, aLength, 0) - 2 * aSG.TextMargin().X;
    if (aLength > 6) return lAverage;
    static const QString cCapitals = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789");
    const double lCapital = QFontMetricsF(aFont).horizontalAdvance(cCapitals) / cCapitals.size();
    // The average of capitals and digits gets 15 percent on top, and the wider estimate wins. With
    // an average capital of 8 pixels, a length of 4 gives 4 * 8 * 1.15 = 36.8, rounded to 37.
    return std::max(lAverage, static_cast<int>(std::lround(aLength * lCapital * 1.15)));
}

//! The length a column shows: its lookup's texts when a list shows them.
int ShownLengthOf(const TcMetadataset& aDataset, const TcColumnInfo& aColumn) {
    const TcmCachedQuery* lQuery = aColumn.SuppressLookup ? nullptr : aColumn.CachedQuery();
    // A live lookup (type 'L') has no list to measure, and an overridden length is an explicit
    // choice; both fall through to the column's own display length.
    if (lQuery && lQuery->Type() != 'L' && !aColumn.DisplayLengthOverridden())
        if (TcCachedQueryLookup* lLookup = aColumn.CachedQueryLookup()) return lLookup->GetDisplayLength();
    return DisplayLengthOf(aDataset, aColumn);
}

//! The short name, or the name when the column has none.
const std::string& ShortNameOf(const TcColumnInfo& aColumn) {
    return aColumn.ShortName.empty() ? aColumn.Name : aColumn.ShortName;
}

int LabelHeight(const TcStyleGuide& aSG, bool aVertical) {
    // The desktop style guide gives whole-pixel heights. For another style guide the fractional
    // height is rounded up, so the last pixel row of a caption is not cut.
    if (const auto* lWin = dynamic_cast<const TcStyleGuideWin*>(&aSG))
        return aVertical ? lWin->VertLabelCharHeightInt() : lWin->HorzLabelCharHeightInt();
    return static_cast<int>(std::ceil(aVertical ? aSG.VertLabelCharHeight() : aSG.HorzLabelCharHeight()));
}

//! The link-form operation installed by the showing of views.
TShowLinkForm& ShowLinkForm() {
    // One operation is shared by the whole process and created on first use. It starts empty until
    // `SetShowLinkForm` fills it, which is why `HandleAdd` tests it before calling.
    static TShowLinkForm sShow;
    return sShow;
}

//! When the control is a grid's in-place editor, the grid takes the focus.
void FocusGridOf(QWidget& aControl) {
    // The walk starts at the parent and stops at the nearest grid. A control in a record view has
    // no grid above it, and then the focus stays where it is.
    for (QWidget* lParent = aControl.parentWidget(); lParent; lParent = lParent->parentWidget())
        if (auto* lGrid = dynamic_cast<TcDBGrid*>(lParent)) {
            lGrid->setFocus();
            return;
        }
}

} // namespace

TcFormMetaDataset::TcFormMetaDataset(TcVorTransaction& aCT) : TcMetadataset(aCT) {}

TcFormMetaDataset::~TcFormMetaDataset() {
    // The controls go while the columns still exist: the base class, which is destroyed after this
    // body, still answers `Columns()` here. The grid is detached last because `DestroyControls`
    // uses it to drop the current editor.
    DestroyControls();
    // The grid outlives the dataset in its window: it shows nothing then.
    if (fGrid) fGrid->SetMDS(nullptr);
}

void TcFormMetaDataset::Register() {
    // Installs a factory for this class, so that platform code which knows the base metadataset
    // alone can create the desktop one.
    SetMetadatasetClass([](TcVorTransaction& aCT) -> TcMetadataset* { return new TcFormMetaDataset(aCT); });
}

void TcFormMetaDataset::SetShowLinkForm(TShowLinkForm aShowLinkForm) {
    ShowLinkForm() = std::move(aShowLinkForm);
}

std::unique_ptr<TcColumnInfo> TcFormMetaDataset::NewColumnInfo() {
    // `Win` and the casts in this file rely on this type; another column type would get no
    // controls.
    return std::make_unique<TcColumnInfoWin>(this);
}

std::vector<TcColumnInfo*> TcFormMetaDataset::AllColumns() const {
    std::vector<TcColumnInfo*> lColumns;
    for (const auto& lColumn : Columns())
        lColumns.push_back(lColumn.get());
    return lColumns;
}

std::vector<TcColumnInfo*> TcFormMetaDataset::ColumnsOf(const std::vector<std::string>& aFieldlist) const {
    // A list holding one empty string means all columns, while a list with no entries yields no
    // columns. A "-" becomes nullptr, which the horizontal field view reads as a row break and the
    // vertical one skips.
    if (aFieldlist.size() == 1 && aFieldlist.front().empty()) return AllColumns();
    std::vector<TcColumnInfo*> lColumns;
    for (const std::string& lName : aFieldlist)
        lColumns.push_back(lName == "-" ? nullptr : FindColumnByFieldName(lName));
    return lColumns;
}

// ---- controls and labels ----------------------------------------------------------------

namespace {

//! The width a control needs to show aTextWidth pixels of text, and every
//! entry of a list, whole (0 for controls that size themselves).
int WidthForText(TmiGenericEdit& aControl, int aTextWidth) {
    QWidget& lWidget = aControl.Widget();
    QStyle* lStyle = lWidget.style();
    const int lHeight = lWidget.height();
    if (auto* lCombo = dynamic_cast<QComboBox*>(&lWidget)) {
        const QFontMetrics lMetrics(lCombo->font());
        // The widest entry counts, not just the column's nominal length, so the list must have
        // been filled before this is called.
        for (int i = 0; i < lCombo->count(); ++i)
            aTextWidth = std::max(aTextWidth, lMetrics.horizontalAdvance(lCombo->itemText(i)));
        // The style is asked for the whole size around the text, with the combo's real frame and
        // editable state, because the arrow and borders differ between styles.
        QStyleOptionComboBox lOption;
        lOption.initFrom(lCombo);
        lOption.editable = lCombo->isEditable();
        lOption.frame = lCombo->hasFrame();
        int lWidth =
            lStyle->sizeFromContents(QStyle::CT_ComboBox, &lOption, QSize(aTextWidth, lHeight), lCombo)
                .width();
        // The add button is not part of the style's combo size, so its width and a gap of 2 pixels
        // are added by hand.
        if (dynamic_cast<TmiLookupComboAdd*>(lCombo)) lWidth += TcAddButton::Width(*lCombo) + 2;
        return lWidth;
    }
    // The cast also matches classes derived from `TmiEdit`. `ButtonsWidth` is virtual, so the Load
    // and Save buttons of a blob are counted here without a case of their own.
    if (auto* lEdit = dynamic_cast<TmiEdit*>(&lWidget)) {
        QStyleOptionFrame lOption;
        lOption.initFrom(lEdit);
        lOption.lineWidth =
            lEdit->hasFrame() ? lStyle->pixelMetric(QStyle::PM_DefaultFrameWidth, &lOption, lEdit) : 0;
        // the edit's own margin of 2 pixels on each side, as its size hint counts it
        const QSize lContents(aTextWidth + 4 + lEdit->ButtonsWidth(lHeight), lHeight);
        return lStyle->sizeFromContents(QStyle::CT_LineEdit, &lOption, lContents, lEdit).width();
    }
    // Memos and date-time controls end here. The caller takes the maximum with the width it
    // already has, so 0 leaves that width unchanged.
    return 0;
}

} // namespace

// Creates one control as a child of aContainer and returns it with its size in aDX and aDY. The
// order matters: the kind of control is chosen first, then font, geometry, field name and list
// values are set, then the width is corrected, and last the control is registered with its column.
// For a datatype without a control it returns nullptr and leaves aDX and aDY untouched, so callers
// set them to 0 beforehand.
TmiGenericEdit* TcFormMetaDataset::CreateEditControl(QWidget& aContainer, TcColumnInfo& aColumnInfo,
                                                     TCreateEditControlOptions aOptions, int aX, int aY,
                                                     int& aDX, int& aDY) {
    TcColumnInfoWin& lColumn = Win(aColumnInfo);
    const TcStyleGuide& lSG = Session().SG();
    const bool lBound = !(aOptions & ceUnbound);
    const float lCharWidth = lSG.AdjustCharWidth(lColumn.Datatype, lColumn.EditFormat);
    TLogicalDatatype lType = lColumn.Datatype;
    // A memo is searched through a one-line editor. Only the local type changes; the column's own
    // datatype stays `ldMemo`, and the memo test further down checks both.
    if ((aOptions & ceSearch) && lType == ldMemo) lType = ldVarChar;
    // The first window that receives a control or label is kept; `HandleAdd` later passes it as
    // the owner of a lookup's add form.
    if (!fForm) fForm = aContainer.window();

    TmiGenericEdit* lControl = nullptr;
    int lWidth = 0;
    int lHeight = 0;
    bool lWordWrap = false;
    const TcFont* lFont = &lSG.EditFont();
    TmiLookupCombo* lCombo = nullptr;
    TcmCachedQuery* lQuery = lColumn.SuppressLookup ? nullptr : lColumn.CachedQuery();
    auto* lCache = dynamic_cast<TcSessionCacheDB*>(Session().CacheDB());
    // A non-live query without lookup data, or without a session cache, matches none of the
    // relation branches and gets a plain control for its datatype.
    if (lQuery && lQuery->Type() != 'L' && lColumn.CachedQueryLookup() && lCache) {
        // Values from a cached lookup query: a drop-down list of its texts.
        TcCachedQueryLookup& lLookup = *lColumn.CachedQueryLookup();
        // Set before the display length is asked for and before the combo fetches its values, so a
        // search works with the list unrestricted by a master.
        if (aOptions & ceSearch) lLookup.DisableLinkToMaster = true;
        // The add button writes the new key into the record's field, so an unbound search control
        // gets the plain combo even when adding is allowed.
        if (lQuery->AddAllowed() && lBound) {
            auto* lAdd = new TmiLookupComboAdd(&aContainer, &lColumn);
            lAdd->OnAddDlg = [this](TmiLookupComboAdd& aControl) { Handle_LookupAdd(aControl); };
            lCombo = lAdd;
        } else {
            lCombo = new TmiLookupCombo(&aContainer, &lColumn);
        }
        lCombo->AllowClearKey = true;
        lCombo->SetCacheDB(&lCache->CacheDatabase());
        lCombo->SetCachedQuery(lQuery);
        const int lLength =
            lColumn.DisplayLengthOverridden() ? DisplayLengthOf(*this, lColumn) : lLookup.GetDisplayLength();
        // The last argument reserves room for the buttons: one for the arrow, two when there is an
        // add button as well.
        lWidth = lSG.ConvertWidth(lCharWidth, lLength, lQuery->AddAllowed() ? 2 : 1);
        int lDropDown = lWidth;
        // An overridden length may make the combo narrower than its texts. The list that drops
        // down is then widened to fit them, while the combo keeps its width.
        if (lColumn.DisplayLengthOverridden())
            lDropDown = std::max(lDropDown, lCombo->CalculateDropDownWidth());
        const QScreen* lScreen = QGuiApplication::primaryScreen();
        const int lMaxScreenWidth = lScreen ? lScreen->geometry().width() : 0;
        // A list wider than the primary screen is cut to four fifths of it: on a screen of 1920
        // pixels that is 1920 / 5 * 4 = 1536. Without a screen the width is 0 and no limit
        // applies.
        if (lMaxScreenWidth > 0 && lDropDown > lMaxScreenWidth) lDropDown = lMaxScreenWidth / 5 * 4;
        lCombo->SetDropDownWidth(lDropDown);
        lControl = lCombo;
    } else if (lQuery && lQuery->Type() == 'L') {
        // A live lookup: the key is chosen through the search, never typed.
        TmiForeignKey* lKey = nullptr;
        // An unbound control has no field to keep the key in, so the search variant is used, which
        // holds the key beside the text it shows.
        if (!lBound) {
            lKey = new TmiSearchForeignKey(&aContainer, &lColumn);
        } else if (lQuery->AddAllowed()) {
            auto* lAdd = new TmiForeignKeyAdd(&aContainer, &lColumn);
            lAdd->OnAddDlg = [this](TmiForeignKeyAdd& aControl) { Handle_ForeignKeyAdd(aControl); };
            lKey = lAdd;
        } else {
            lKey = new TmiForeignKey(&aContainer, &lColumn);
        }
        lKey->OnCustomDlg = [this](TmiForeignKey& aControl) { Handle_ForeignKeySearch(aControl); };
        lControl = lKey;
        lWidth = lSG.ConvertWidth(lCharWidth, DisplayLengthOf(*this, lColumn), lQuery->AddAllowed() ? 2 : 1);
    } else if (!lQuery && lColumn.ForeignKey && !lColumn.Readonly()) {
        // A plain foreign key: its text with a search button.
        auto* lKey = new TmiForeignKey(&aContainer, &lColumn);
        // Reached without a cached query, so the control shows the key itself. A read-only foreign
        // key does not come here: it gets a plain control by datatype, as there is nothing to
        // search for.
        lKey->OnCustomDlg = [this](TmiForeignKey& aControl) { Handle_ForeignKeySearch(aControl); };
        lControl = lKey;
        lWidth = lSG.ConvertWidth(lCharWidth, DisplayLengthOf(*this, lColumn), 1);
    }
    // A lookup or foreign-key control stands; the others follow the datatype.
    const bool lByRelation = lControl != nullptr;
    if (!lByRelation) switch (lType) {
        case ldFloat:
        case ldDouble:
        case ldDecimal:
        case ldSmallInt:
        case ldInteger:
        case ldChar:
        case ldVarChar:
        case ldMemo: // a memo column here is a one-line grid or search editor
        case ldLogical: {
            // The range test relies on `ldFloat`, `ldDouble` and `ldDecimal` standing together in
            // the enumeration. A datatype inserted between them would also get the decimal edit.
            TmiEdit* lEdit = lType >= ldFloat && lType <= ldDecimal
                                 ? new TmiDecimalEdit(&aContainer, &lColumn)
                                 : new TmiEdit(&aContainer, &lColumn);
            lWidth = lSG.ConvertWidth(lCharWidth, DisplayLengthOf(*this, lColumn), 0);
            // A height set here survives the later default, which applies only while the height is
            // still 0.
            if (lColumn.DisplayHeight > 1) {
                lHeight = lSG.ConvertHeight(lSG.EditCharHeight(), lColumn.DisplayHeight);
                lWordWrap = true;
            }
            lEdit->SetWordWrap(lWordWrap);
            lEdit->SetPictureMask(lColumn.EditFormat);
            // The length limits the typed characters for text types alone. For numbers it would
            // also count signs and separators, and a length of 0 means no limit.
            if ((lType == ldChar || lType == ldVarChar || lType == ldMemo) && lColumn.Length > 0)
                lEdit->setMaxLength(lColumn.Length);
            lControl = lEdit;
            break;
        }
        case ldBlob: {
            // No picture mask or maximum length is set, because the text of a blob is shown and
            // not typed.
            auto* lEdit = new TmiBlob(&aContainer, &lColumn);
            lWidth = lSG.ConvertWidth(lCharWidth, DisplayLengthOf(*this, lColumn), 1);
            lControl = lEdit;
            break;
        }
        case ldDate:
        case ldTime:
        case ldTimeStamp: {
            auto* lEdit = new TmiDateTimeEdit(&aContainer, &lColumn);
            lWidth = lSG.ConvertWidth(lCharWidth, DisplayLengthOf(*this, lColumn), 1);
            lControl = lEdit;
            break;
        }
        default:
            // Callers must accept nullptr: a record view then leaves the place beside the label
            // empty, and a grid column has no in-place editor.
            return nullptr;
        }
    // The switch has already made a one-line edit for this memo, and it is replaced here. A grid
    // keeps the one-line edit, and a search has `lType` set to `ldVarChar`, so neither comes in.
    if (!lByRelation && lColumn.Datatype == ldMemo && lType == ldMemo && !(aOptions & ceGridEdit)) {
        // A memo in a record view: several lines.
        delete &lControl->Widget();
        // A control that is not data-aware gets the variant that ignores a data source, so a later
        // attempt to bind it has no effect.
        auto* lMemo = (aOptions & ceDataAware) ? new TmiMemo(&aContainer, &lColumn)
                                               : new TmiMemoNDB(&aContainer, &lColumn);
        lWidth = lSG.ConvertWidth(lSG.MemoCharWidth(), DisplayLengthOf(*this, lColumn), 0);
        // A scroll bar that is always shown takes its place from the text, so the arrow width is
        // added to keep the full number of characters visible.
        if (lColumn.DisplayHeight > 1 || !(aOptions & ceDataAware)) {
            lWidth += lSG.ComboArrowWidth();
            lMemo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        } else {
            lMemo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        }
        lHeight = lSG.ConvertHeight(lSG.MemoCharHeight(), std::max(lColumn.DisplayHeight, 1));
        lMemo->setLineWrapMode(QPlainTextEdit::WidgetWidth);
        // A negative length becomes 0, which the memo takes as no limit.
        lMemo->MaxLength = std::max(lColumn.Length, 0);
        lFont = &lSG.MemoFont();
        lControl = lMemo;
    }

    QWidget& lWidget = lControl->Widget();
    // The font comes first because the size hints read below depend on it.
    lWidget.setFont(DesktopFont(*lFont));
    if (lHeight <= 0)
        lHeight = std::max(lWidget.sizeHint().height(), lSG.ConvertHeight(lSG.EditCharHeight(), 1));
    // A date or time shows whole: its format with the spin buttons may need
    // more than the width its characters give.
    if (dynamic_cast<TmiDateTimeEdit*>(lControl)) lWidth = std::max(lWidth, lWidget.sizeHint().width());
    // The height must be in place now, since `WidthForText` reads it back from the widget to work
    // out how much room the buttons take.
    lWidget.setGeometry(aX, aY, lWidth, lHeight);
    // `Qt::ClickFocus` takes the control out of the tab order, yet the mouse and `FocusColumn` can
    // still reach it, as the policy is not `Qt::NoFocus`.
    if (!lColumn.TabStop && lBound) lWidget.setFocusPolicy(Qt::ClickFocus);
    // A search control stays editable on a read-only column: it holds a criterion and not the
    // record's value.
    lControl->SetReadOnly(lColumn.Readonly() && lBound);
    if (aOptions & ceDataAware) lControl->SetDataField(lColumn.Fieldname);
    // The values are fetched before the final width is computed, because `WidthForText` measures
    // the entries of the list.
    if (lCombo) lCombo->FetchValues();
    // The control shows the characters of its column whole: the frame,
    // margins and buttons its style draws come on top of them.
    lWidth = std::max(
        lWidth, WidthForText(*lControl, TextWidthOfLength(lSG, lCharWidth, ShownLengthOf(*this, lColumn),
                                                          lWidget.font())));
    if (lWidget.width() != lWidth) lWidget.resize(lWidth, lHeight);
    aDX = lWidth;
    aDY = lHeight;
    // The control starts detached. Record-view edits get their data source from
    // `SetEditDatasources`, which needs the column's field to exist.
    lControl->SetDataSource(nullptr);
    // Registration lets the column find the edit again for binding, focus and destruction. Grid
    // editors go into a separate list in `SetGridProperties`, and search controls are not
    // registered, so they remain their container's alone.
    if (lBound && !(aOptions & ceGridEdit)) lColumn.AddEdit(lControl);
    lControl->SetIsUnboundControl(!lBound);
    // A data-aware control takes the colour the column's rules give it, so in a record view it has
    // to be registered by now. Other controls get the normal field colour directly.
    if (aOptions & ceDataAware)
        ApplyFieldColor(lColumn);
    else
        lControl->SetColor(lSG.FieldNormalColor());
    lWidget.show();
    return lControl;
}

// The caller sets the width, so that a column of labels lines up with the edits beside it; only
// the height is returned.
TmiLabel* TcFormMetaDataset::CreateFixedSizeLabel(QWidget& aContainer, TcColumnInfo& aColumnInfo,
                                                  bool aIsSearchLabel, int aX, int aY, int aMaxDX, int& aDY) {
    TcColumnInfoWin& lColumn = Win(aColumnInfo);
    const TcStyleGuide& lSG = Session().SG();
    auto* lLabel = new TmiLabel(&aContainer, &lColumn);
    lLabel->setText(QStr(lColumn.Name + ":"));
    lLabel->setFont(DesktopFont(lSG.VertLabelFont()));
    aDY = LabelHeight(lSG, true);
    lLabel->setGeometry(aX, aY, aMaxDX, aDY);
    lLabel->SetIsUnboundControl(aIsSearchLabel);
    // A search label stays out of the column's display labels, so that operations on the record's
    // labels do not touch it.
    if (!aIsSearchLabel) lColumn.AddDisplayLabel(lLabel);
    if (!fForm) fForm = aContainer.window();
    lLabel->show();
    return lLabel;
}

// Unlike the fixed-size label, the width follows the caption with its colon and is returned, so
// that the caller can place the next field after it.
TmiLabel* TcFormMetaDataset::CreateAutoSizeLabel(QWidget& aContainer, TcColumnInfo& aColumnInfo,
                                                 bool aIsSearchLabel, int aX, int aY, int& aDX, int& aDY) {
    TcColumnInfoWin& lColumn = Win(aColumnInfo);
    const TcStyleGuide& lSG = Session().SG();
    auto* lLabel = new TmiLabel(&aContainer, &lColumn);
    lLabel->setText(QStr(lColumn.Name + ":"));
    lLabel->setFont(DesktopFont(lSG.HorzLabelFont()));
    aDX = lSG.HorzLabelTextWidth(lColumn.Name + ":");
    aDY = LabelHeight(lSG, false);
    lLabel->setGeometry(aX, aY, aDX, aDY);
    lLabel->SetIsUnboundControl(aIsSearchLabel);
    if (!aIsSearchLabel) lColumn.AddDisplayLabel(lLabel);
    if (!fForm) fForm = aContainer.window();
    lLabel->show();
    return lLabel;
}

// ---- record views ----------------------------------------------------------------------------

void TcFormMetaDataset::CreateFieldView(QWidget& aContainer, int& aDx, int& aDy) {
    CreateFieldView(aContainer, fvVertical, 0, 0, AllColumns(), aDx, aDy);
}

void TcFormMetaDataset::CreateFieldView(QWidget& aContainer, TFieldViewType aType, int aLeftMargin,
                                        int aTopMargin, const std::vector<std::string>& aFieldlist, int& aDx,
                                        int& aDy) {
    CreateFieldView(aContainer, aType, aLeftMargin, aTopMargin, ColumnsOf(aFieldlist), aDx, aDy);
}

// Lays out labels and data-aware edits, one below the other or in rows with the label above its
// edit. aDx and aDy return the right and bottom ends counted from the container's origin, so the
// margins are included. Hidden columns take no place.
void TcFormMetaDataset::CreateFieldView(QWidget& aContainer, TFieldViewType aType, int aLeftMargin,
                                        int aTopMargin, const std::vector<TcColumnInfo*>& aColumns, int& aDx,
                                        int& aDy) {
    const TcStyleGuide& lSG = Session().SG();
    int lRequiredWidth = 0;
    int lEditDX = 0;
    int lEditDY = 0;
    if (aType == fvVertical) {
        int lLabelWidth = 0;
        for (TcColumnInfo* lColumn : aColumns)
            if (lColumn) lLabelWidth = std::max(lLabelWidth, lSG.VertLabelTextWidth(lColumn->Name));
        // The names were measured without the colon that the label appends, so 4 pixels are added.
        // Hidden columns took part in that maximum too.
        lLabelWidth += 4;
        int y = aTopMargin + 10;
        for (TcColumnInfo* lColumn : aColumns) {
            if (!lColumn || !lColumn->Visible) continue;
            int lLabelDY = 0;
            CreateFixedSizeLabel(aContainer, *lColumn, false, aLeftMargin + 8, y, lLabelWidth, lLabelDY);
            // The edit sits 4 pixels above its label to level the texts, and y goes on from the
            // edit's top. With no top margin the first label is at 10 and its edit at 6; an edit
            // 22 high then gives 6 + 24 + 8 = 38 for the next label.
            y -= 4;
            const int lEditX = aLeftMargin + 8 + lLabelWidth + 12;
            // Reset for each column, because no control may be made; the row then counts with the
            // minimum height of 24 and does not inherit the previous edit's size.
            lEditDX = lEditDY = 0;
            CreateEditControl(aContainer, *lColumn, ceDataAware, lEditX, y, lEditDX, lEditDY);
            lRequiredWidth = std::max(lRequiredWidth, lEditX + lEditDX);
            y += std::max(lEditDY, 24) + 8;
        }
        aDy = y;
        aDx = lRequiredWidth;
        return;
    }
    int y = aTopMargin + 10;
    int x = aLeftMargin + 6;
    int h = 0;
    for (TcColumnInfo* lColumn : aColumns) {
        // A nullptr column ends the row: x returns to the left edge and y moves past the tallest
        // field. With y at 10 and a row height of 44 the next row starts at 60. Two breaks in a
        // row add just the gap of 6.
        if (!lColumn) {
            x = aLeftMargin + 6;
            y += h + 6;
            h = 0;
            continue;
        }
        if (!lColumn->Visible) continue;
        int lw = 0;
        int lh = 0;
        TmiLabel* lLabel = CreateAutoSizeLabel(aContainer, *lColumn, false, x, y, lw, lh);
        lEditDX = lEditDY = 0;
        CreateEditControl(aContainer, *lColumn, ceDataAware, x, y + lh, lEditDX, lEditDY);
        if (lw > lEditDX) {
            // The caption would push the row apart: the short name serves.
            lLabel->setText(QStr(ShortNameOf(*lColumn) + ":"));
            lw = lSG.VertLabelTextWidth(ShortNameOf(*lColumn) + ":");
            lLabel->resize(lw, lh);
        }
        // The next field starts after the wider of label and edit. The gap of 4 is part of x, so
        // the required width also includes it after the last field.
        x += std::max(lw, lEditDX) + 4;
        h = std::max(h, lh + lEditDY);
        lRequiredWidth = std::max(lRequiredWidth, x);
    }
    aDy = y + h + 8;
    aDx = lRequiredWidth;
}

// ---- the grid ------------------------------------------------------------------------------------

void TcFormMetaDataset::SetGridProperties(QWidget& aComboOwner, TcDBGrid& aGrid,
                                          const TcBaseFrameDef* aFrameDef, int& aDx, int& aDy) {
    SetGridProperties(aComboOwner, aGrid, AllColumns(), aFrameDef, aDx, aDy);
}

void TcFormMetaDataset::SetGridProperties(QWidget& aComboOwner, TcDBGrid& aGrid,
                                          const std::vector<std::string>& aFieldList,
                                          const TcBaseFrameDef* aFrameDef, int& aDx, int& aDy) {
    std::vector<TcColumnInfo*> lColumns;
    for (const std::string& lName : aFieldList) {
        // A grid has no rows of fields to break, so the separator is skipped. An unknown name is
        // an error here, and an empty name does not stand for all columns as it does in
        // `ColumnsOf`.
        if (lName == "-") continue;
        TcColumnInfo* lColumn = FindColumnByFieldName(lName);
        if (!lColumn)
            RaiseInternalErrorFmt("TcFormMetaDataset.SetGridProperties",
                                  "Column %s not found in SetGridProperties.", {lName});
        lColumns.push_back(lColumn);
    }
    SetGridProperties(aComboOwner, aGrid, lColumns, aFrameDef, aDx, aDy);
}

// Attaches the grid to this dataset, makes its in-place editors and fills its columns, widths and
// titles. The editors are children of aComboOwner and come first, because the second loop hands
// them to the grid. aDx returns the total width with the indicator; aDy stays 0 unless the frame
// definition asks for a number of rows.
void TcFormMetaDataset::SetGridProperties(QWidget& aComboOwner, TcDBGrid& aGrid,
                                          const std::vector<TcColumnInfo*>& aColumns,
                                          const TcBaseFrameDef* aFrameDef, int& aDx, int& aDy) {
    const TcStyleGuide& lSG = Session().SG();
    fGrid = &aGrid;
    if (!fForm) fForm = aGrid.window();
    if (aGrid.MDS() != this) aGrid.SetMDS(this);
    // The active editor is let go before new ones are made and the column list is rebuilt beneath
    // it.
    aGrid.ClearCurrentControl();
    // In-place editors, one per visible column (none when whole rows are selected).
    if (!aGrid.RowSelect) {
        int lIndex = 0;
        for (TcColumnInfo* lColumn : aColumns) {
            if (!lColumn || !lColumn->Visible) continue;
            int lDX = 0;
            int lDY = 0;
            TmiGenericEdit* lEdit =
                CreateEditControl(aComboOwner, *lColumn, ceDataAware | ceGridEdit, 0, 0, lDX, lDY);
            if (lEdit) {
                // The index counts visible columns only, so the names run without gaps: under an
                // owner named "list" they are gen_list_0, gen_list_1 and so on.
                lEdit->Widget().setObjectName(
                    QStringLiteral("gen_%1_%2").arg(aComboOwner.objectName()).arg(lIndex));
                lEdit->Widget().hide();
            }
            // A nullptr is added as well when the datatype has no control, so that `back()` below
            // belongs to this column's latest attempt and not to an older editor.
            Win(*lColumn).AddGridEdit(lEdit);
            ++lIndex;
        }
    }
    aGrid.setFont(DesktopFont(lSG.EditFont()));
    // These three lists run in parallel: entry i of each describes the same grid column.
    // `FocusColumn` also uses the position in `ColumnInfos` as the model's column, so they must be
    // filled together and in one order.
    aGrid.ColumnInfos().clear();
    aGrid.ColumnWidths().clear();
    aGrid.Titles().clear();
    aDx = aDy = 0;
    for (TcColumnInfo* lColumn : aColumns) {
        if (!lColumn || !lColumn->Visible) continue;
        TcColumnInfoWin& lWin = Win(*lColumn);
        const float lCharWidth = lSG.AdjustCharWidth(lColumn->Datatype, lColumn->EditFormat);
        if (!lWin.GridEdits().empty()) aGrid.SetControl(*lColumn, lWin.GridEdits().back());
        // A query ID of -1 means that no cached query is attached. The next test gives date and
        // time types room for one button regardless, and relies on `ldDate` to `ldTimeStamp` being
        // contiguous in the enumeration.
        int lButtons = lColumn->CachedQueryID == -1 || lColumn->SuppressLookup ? 0 : 1;
        if (lColumn->Datatype >= ldDate && lColumn->Datatype <= ldTimeStamp) lButtons = 1;
        const int lLength = ShownLengthOf(*this, *lColumn);
        int lWidth = lSG.ConvertWidth(lCharWidth, lLength, lButtons);
        // a cell shows its characters whole beside the margins the view draws
        // (a date or time: its shown form)
        const int lCellMargins =
            2 * (aGrid.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &aGrid) + 1) + 1;
        // Dates and times are measured by their shown form, as the character count alone may give
        // too little; for other types the sample is nullptr and the length-based estimate is used.
        const char* lSample = lColumn->Datatype == ldDate        ? "00-00-0000"
                              : lColumn->Datatype == ldTime      ? "00:00:00"
                              : lColumn->Datatype == ldTimeStamp ? "00-00-0000 00:00:00"
                                                                 : nullptr;
        const QFont lFont = DesktopFont(lSG.EditFont());
        const QFontMetrics lMetrics(lFont);
        int lText = lSample ? lMetrics.horizontalAdvance(QString(lSample))
                            : TextWidthOfLength(lSG, lCharWidth, lLength, lFont);
        // a list's texts as they show (the first thousands of a long one)
        const TcmCachedQuery* lQuery = lColumn->SuppressLookup ? nullptr : lColumn->CachedQuery();
        if (TcCachedQueryLookup* lLookup = lColumn->CachedQueryLookup();
            lLookup && lQuery && lQuery->Type() != 'L' && !lColumn->DisplayLengthOverridden()) {
            std::vector<std::string> lTexts;
            lLookup->AssignValues(lTexts);
            for (size_t k = 0; k < lTexts.size() && k < 2000; ++k)
                lText = std::max(lText, lMetrics.horizontalAdvance(QStr(lTexts[k])));
        }
        // The margins are added to the measured text only. With a focus margin of 2 they are 2 *
        // (2 + 1) + 1 = 7, so a text of 66 pixels needs a column of at least 73.
        lWidth = std::max(lWidth, lText + lCellMargins);
        std::string lTitle = lColumn->Name;
        // The hint is part of the title before it is measured, so it can itself cause the change
        // to the short name below, which drops it.
        if (lColumn->Datatype == ldMemo && !aGrid.MultiSelect && !aGrid.RowSelect) lTitle += " [F2]";
        // The short name is tried before the column is widened. At a width of 40, a title of 60
        // does not fit; a short name of 45 then sets the width to 45 + 6 = 51.
        if (lWidth < lSG.DefaultTextWidth(lTitle) + 6) {
            lTitle = ShortNameOf(*lColumn);
            lWidth = std::max(lWidth, lSG.DefaultTextWidth(lTitle) + 6);
        }
        aGrid.ColumnInfos().push_back(lColumn);
        aGrid.ColumnWidths().push_back(lWidth);
        aGrid.Titles().push_back(lTitle);
        aDx += lWidth;
        ApplyFieldColor(*lColumn);
    }
    // The grid is told once, after the three lists are complete, so it does not see lists of
    // different lengths.
    aGrid.ColumnsChanged();
    aDx += aGrid.IndicatorWidth();
    aGrid.ApplySelected();
    if (aFrameDef) {
        const int lRows = aFrameDef->GetIntegerAttribute(TcBaseFrameDef::idxDisplayGridRows);
        if (lRows > 0) aDy += aGrid.GetHeightForNrOfRows(lRows);
    }
}

// ---- binding, colours, focus --------------------------------------------------------------

void TcFormMetaDataset::SetEditDatasources() {
    for (const auto& lColumn : Columns()) {
        auto* lWin = dynamic_cast<TcColumnInfoWin*>(lColumn.get());
        if (!lWin || !ColumnField(*lColumn)) continue;
        for (TmiGenericEdit* lEdit : lWin->Edits())
            if (lEdit) lEdit->SetDataSource(&DataSource());
    }
}

void TcFormMetaDataset::DestroyControls() {
    // The grid lets go of its current editor before the columns destroy their controls; otherwise
    // it would be left pointing at a deleted widget.
    if (fGrid) fGrid->ClearCurrentControl();
    for (const auto& lColumn : Columns())
        if (auto* lWin = dynamic_cast<TcColumnInfoWin*>(lColumn.get())) lWin->DestroyControls();
}

void TcFormMetaDataset::ActivateRules() {
    // The edits are attached before the base class activates the rules, so that rules which act on
    // controls find them bound.
    SetEditDatasources();
    TcMetadataset::ActivateRules();
}

void TcFormMetaDataset::Open(bool aRelocate) {
    // A program with a plain `QCoreApplication`, or with no application object, has no cursor to
    // set, and the cast then gives nullptr.
    const bool lGui = qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr;
    if (lGui) QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        TcMetadataset::Open(aRelocate);
    } catch (...) {
        // Override cursors form a stack in Qt, so each set needs its own restore, also when
        // opening fails; otherwise the wait cursor would remain.
        if (lGui) QApplication::restoreOverrideCursor();
        throw;
    }
    if (lGui) QApplication::restoreOverrideCursor();
    // Controls made before the dataset had its fields find them now.
    SetEditDatasources();
}

void TcFormMetaDataset::ApplyFieldColor(TcColumnInfo& aColumn) {
    TcMetadataset::ApplyFieldColor(aColumn);
    // The flag is off while a scroll runs, as the rules may then colour many columns; the row is
    // repainted once at the end instead.
    if (fUpdateGridOnColorChange && fGrid) fGrid->InvalidateCurrentRow();
}

void TcFormMetaDataset::ApplyCustomFieldColor(TcColumnInfo& aColumn, uint32_t aColor) {
    TcMetadataset::ApplyCustomFieldColor(aColumn, aColor);
    aColumn.SetEditColor(aColor);
}

// Brings the column into view and gives it the focus. The order of preference is a record-view
// edit that can take the focus, then the column's first edit, then its grid editor, then the grid
// itself. An edit that cannot take the focus still serves to choose the tab page.
void TcFormMetaDataset::FocusColumn(TcColumnInfo& aColumn) {
    auto* lWin = dynamic_cast<TcColumnInfoWin*>(&aColumn);
    if (!lWin) return;
    // `isHidden` is used and not visibility: a control on a tab page that is not in front is
    // invisible without being hidden itself, and it must still qualify so that its page can be
    // shown.
    auto lCanFocus = [](TmiGenericEdit* aEdit) {
        return aEdit && aEdit->Widget().isEnabled() && aEdit->Widget().focusPolicy() != Qt::NoFocus &&
               !aEdit->Widget().isHidden();
    };
    TmiGenericEdit* lControl = nullptr;
    for (TmiGenericEdit* lEdit : lWin->Edits())
        if (lCanFocus(lEdit)) {
            lControl = lEdit;
            break;
        }
    if (!lControl) lControl = lWin->FirstEdit();
    if (!lControl) lControl = lWin->FirstGridEdit();
    QWidget* lWidget = lControl ? &lControl->Widget() : fGrid;
    if (!lWidget) return;
    // The page that holds the control is shown first.
    for (QWidget* lChild = lWidget; lChild && lChild->parentWidget(); lChild = lChild->parentWidget()) {
        // `QTabWidget` keeps its pages in an inner `QStackedWidget`, so a page is recognised by a
        // stack as parent and a tab widget above that. The search ends at the innermost tab
        // widget.
        auto* lStack = qobject_cast<QStackedWidget*>(lChild->parentWidget());
        auto* lTabs = lStack ? qobject_cast<QTabWidget*>(lStack->parentWidget()) : nullptr;
        if (lTabs) {
            if (lTabs->currentWidget() != lChild) lTabs->setCurrentWidget(lChild);
            break;
        }
    }
    if (fGrid && fGrid->isEnabled()) {
        const auto& lInfos = fGrid->ColumnInfos();
        for (size_t i = 0; i < lInfos.size(); ++i)
            if (lInfos[i] == &aColumn && (!lControl || lWin->Edits().empty())) {
                fGrid->setFocus();
                // Without a current row the grid reports a negative number, and row 0 is used.
                // This path is for a column without a record-view edit, whose place is its grid
                // cell.
                fGrid->setCurrentIndex(fGrid->model()->index(std::max(fGrid->Row(), 0), static_cast<int>(i)));
                return;
            }
    }
    // Checked again because the fallback control was taken without the test, and a control that
    // has the focus is left alone.
    if (lControl && lCanFocus(lControl) && !lWidget->hasFocus()) lWidget->setFocus();
}

// ---- rules ------------------------------------------------------------------------------------

void TcFormMetaDataset::RegisterDatasetRules() {
    // The base rules are registered first; the ones below are added to the same rule set, with the
    // priorities given to each.
    TcMetadataset::RegisterDatasetRules();
    TcDatasetRules& r = Rules();
    // A scroll repaints the grid's current row once, at its end.
    r.Add(drAfterScroll, rpHighest, TcEmptyMethod([this] { fUpdateGridOnColorChange = false; }));
    // Partner of the rule above: that one runs at the highest priority and stops repaints, and
    // this one runs at low priority, repaints once and allows them again. Both are needed, or
    // later colour changes would no longer reach the grid.
    r.Add(drAfterScroll, rpLow, TcEmptyMethod([this] {
              if (fGrid && !Readonly()) fGrid->InvalidateCurrentRow();
              fUpdateGridOnColorChange = true;
          }));
    r.Add(drAfterScroll, rpMetaDesc, TcEmptyMethod([this] { RefreshForeignKeyDisplays(); }));
    r.Add(drBeforeClose, rpMetaDesc, TcEmptyMethod([this] { RefreshForeignKeyDisplays(); }));
    r.Add(drAfterCancel, rpMetaDesc, TcEmptyMethod([this] { RefreshForeignKeyDisplays(); }));
    // Runs as a before-delete rule, so that a refusal, which throws, ends the delete before the
    // row is touched.
    r.Add(drBeforeDelete, rpMeta, TcEmptyMethod([this] { AskDeleteConfirmation(); }));
    // A key chosen for a live lookup shows its text at once.
    for (const auto& lColumn : Columns()) {
        const TcmCachedQuery* lQuery = lColumn->CachedQuery();
        if (!lColumn->ForeignKey || !lQuery || lQuery->Type() != 'L') continue;
        // The handler looks the column up by its field when the change happens and does not
        // capture the column from this loop. Several columns on one field are all refreshed.
        r.Add(crOnChange, lColumn->Fieldname, rpMetaDesc, TcFieldNotifyMethod([this](TField& aField) {
                  for (const auto& lEach : Columns())
                      if (ColumnField(*lEach) == &aField) RefreshForeignKeyDisplay(*lEach);
              }));
    }
}

void TcFormMetaDataset::RefreshForeignKeyDisplays() {
    for (const auto& lColumn : Columns())
        if (lColumn->ForeignKey) RefreshForeignKeyDisplay(*lColumn);
}

// Writes the text that belongs to a live lookup's key into the companion field. It acts only in
// edit mode, because the companion is a field of the record and cannot be set otherwise. A null
// key gives an empty text.
void TcFormMetaDataset::RefreshForeignKeyDisplay(TcColumnInfo& aColumn) {
    TcmCachedQuery* lQuery = aColumn.CachedQuery();
    if (!lQuery || lQuery->Type() != 'L' || !aColumn.Visible || !InEditMode()) return;
    TField* lCompanion = ForeignKeyField(aColumn);
    TField* lField = ColumnField(aColumn);
    if (!lCompanion || !lField) return;
    const std::string lText =
        lField->IsNull() ? std::string() : lQuery->GetValue(lField->AsString(), TransactionWrapper());
    // A null companion and an empty text count as equal, so no write happens then. If the key now
    // stands for "Oak" while the companion still holds "Elm", the text is replaced; if it already
    // holds "Oak", the field is not touched and no change is signalled.
    if (lCompanion->IsNull() ? !lText.empty() : lCompanion->AsString() != lText) {
        // the shown text follows its key: the form's own write, even where the
        // text's column is read-only to the user
        const TFieldOwnWrite lOwn(*lCompanion);
        // Must stay in the block of `lOwn`, whose lifetime marks the write as the form's own.
        lCompanion->SetAsString(lText);
    }
}

// ---- the search and add buttons of the foreign-key and lookup controls --------------

void TcFormMetaDataset::Handle_ForeignKeySearch(TmiForeignKey& aControl) {
    // Lets the user choose a key and puts it where the control keeps its value: the column's field
    // for a bound control, the control itself for a search. Cancelling leaves the old value in
    // place.
    TcColumnInfoWin* lColumn = aControl.Data();
    if (!lColumn) return;
    const bool lBound = !aControl.IsUnboundControl();
    TDataSet* lDataSet = Dataset();
    // The destructor returns the focus to the grid on every way out, including the early returns
    // below and an exception from the search.
    struct TFocusGrid {
        QWidget& fControl;
        ~TFocusGrid() { FocusGridOf(fControl); }
    } lFocusGrid{aControl};
    // A bound search needs a record already being edited; unlike `HandleAdd`, it does not start
    // the edit itself.
    if (lBound && lDataSet && !InEditMode()) return;
    // A search rule of the column's own replaces the dialog.
    if (lBound && RunColumnFieldRule(crOnForeignKeySearch, *lColumn)) return;

    std::string lKey;
    // Without a search window on the desktop (the headless search would
    // answer with every row) one row is picked from the referenced table's
    // quick-find list.
    const bool lPicked = SearchClasses().Search.ClassType() == typeid(TcHeadlessSearch)
                             ? PickReferencedRow(*lColumn, aControl, lKey)
                             : SearchReferencedRow(*lColumn, lKey);
    if (!lPicked) return;
    TField* lField = ColumnField(*lColumn);
    if (lDataSet && lField && lBound) {
        // An empty key makes the field null and does not store an empty text, which a numeric key
        // could not hold.
        if (lKey.empty())
            lField->Clear();
        else
            lField->SetAsString(lKey);
    } else if (auto* lSearch = dynamic_cast<TmiSearchForeignKey*>(&aControl)) {
        // The search control keeps two things: the key as its value, and the looked-up text as
        // what the user sees. An empty key skips the query and shows nothing.
        lSearch->SetValue(lKey);
        std::string lText = lKey;
        if (TcmCachedQuery* lQuery = lColumn->CachedQuery(); lQuery && !lKey.empty())
            lText = lQuery->GetValue(lKey, TransactionWrapper());
        lSearch->SetAsString(lText);
    } else if (typeid(aControl) == typeid(TmiForeignKey)) {
        // The exact type is compared, so derived controls do not pass; they end in the error below
        // unless an earlier case took them.
        aControl.SetAsString(lKey);
    } else {
        RaiseInternalError("TcFormMetaDataset.Handle_ForeignKeySearch", "TmiSearchForeignKey expected.");
    }
    // Pending events are handled while the focus guard is still waiting, so the grid receives the
    // focus after them.
    QCoreApplication::processEvents();
}

// Finds a search definition in three steps: the column's own, one registered for the referenced
// table, or a temporary one made for this search. aKey is set only when the result is true.
bool TcFormMetaDataset::SearchReferencedRow(TcColumnInfoWin& aColumn, std::string& aKey) {
    int32_t lFilterID = aColumn.FilterID;
    const std::string lRefTable = aColumn.ForeignKey ? aColumn.ForeignKey->RefTableIdentifier : std::string();
    if (lFilterID < 0 && !lRefTable.empty()) lFilterID = FilterIDByIdentifier(CT(), lRefTable);
    // Without a search definition the referenced table gets a temporary
    // one for this search, removed again also when the search fails.
    int32_t lTempFilterID = -1;
    if (lFilterID < 0 && !lRefTable.empty()) {
        auto* lCache = dynamic_cast<TcSessionCacheDB*>(Session().CacheDB());
        const bool lLookupTable = lCache && lCache->CacheDatabase().IsLookupTable(lRefTable);
        lTempFilterID = lFilterID =
            CreateTempFilterDefinition(CT(), lRefTable, nullptr, lLookupTable, {}, nullptr);
    }
    // Holds the temporary definition's ID, or -1 when nothing has to be removed. Errors are
    // swallowed because an exception leaving a destructor would end the program, and the search's
    // own result or error matters more.
    struct TTempFilter {
        TcVorTransaction& fCT;
        int32_t fID;
        ~TTempFilter() {
            if (fID >= 0) try {
                    DestroyFilterDefinition(fCT, fID);
                } catch (...) {
                }
        }
    } lTempFilter{CT(), lTempFilterID};
    if (lFilterID < 0) return false;

    const bool lDutch = Session().Language() == lNL;
    const std::string lContinue =
        Format(lDutch ? "Geen %s gevonden. Opnieuw zoeken?" : "No %s found. Search again?", {aColumn.Name});
    TStringList lKeys;
    const TSearchDialogResult lResult =
        ExecuteSearchDialog(nullptr, &CT(), nullptr, lKeys, true, this, lContinue, aColumn.Name, lFilterID);
    if (lResult == sdrCancelled) return false;
    // Exactly one key can go into the field, so a confirmed search that returns none or several is
    // raised as a developer error.
    if (lKeys.Count() != 1) throw EDeveloper("Invalid number of key values returned.");
    aKey = lKeys[0];
    return true;
}

// Offers the rows of the referenced table in a quick-find dialog and returns the chosen key. It
// returns false, with aKey unchanged, without a usable relation, without the key field or on
// cancel.
bool TcFormMetaDataset::PickReferencedRow(TcColumnInfoWin& aColumn, QWidget& aOwner, std::string& aKey) {
    TfQuickFindSelection lDialog(aOwner.window(), &Session());
    const TcRelationInfo* lRelation = aColumn.ForeignKey.get();
    // Both names are placed into the statement as text, since SQL takes no parameters for table
    // and column names. Anything but a plain identifier is therefore turned away before the query
    // is built.
    if (!lRelation || !IsPlainIdentifier(lRelation->RefTableIdentifier) ||
        !IsPlainIdentifier(lRelation->RefColumnIdentifier))
        return false;
    {
        // The wait cursor belongs to this block alone: it ends before the dialog opens, and the
        // restore also runs when the query fails or the method returns early.
        QApplication::setOverrideCursor(Qt::WaitCursor);
        struct TRestore {
            ~TRestore() { QApplication::restoreOverrideCursor(); }
        } lRestore;
        // the list is bounded: a table larger than that shows its first rows
        TDataSetPtr lRows = CT().TA().OpenDS(
            Format("SELECT FIRST %d * FROM %s ORDER BY %s",
                   {cMaxQuickFindRows, lRelation->RefTableIdentifier, lRelation->RefColumnIdentifier}));
        TField* lKeyField = lRows->FindField(lRelation->RefColumnIdentifier);
        if (!lKeyField) return false;
        // each row shows its other columns (blobs left out) and its key
        for (lRows->First(); !lRows->Eof(); lRows->Next()) {
            std::string lText;
            for (int i = 0; i < lRows->FieldCount(); ++i) {
                TField& lField = lRows->Fields(i);
                if (&lField == lKeyField || lField.IsBlob() || lField.IsNull()) continue;
                lText += (lText.empty() ? "" : ", ") + Trim(lField.AsString());
            }
            const std::string lKey = lKeyField->AsString();
            // The key follows the text in brackets, so rows with equal texts can be told apart:
            // fields "Oak" and "Blue" with key 12 give "Oak, Blue (12)". A row with no other text
            // shows just "12".
            lDialog.AddEntry(lKey, lText.empty() ? lKey : lText + " (" + lKey + ")");
        }
    }
    lDialog.Prepare(aColumn.Name, aColumn.Name, true);
    if (lDialog.exec() != QDialog::Accepted) return false;
    aKey = lDialog.SelectedValue();
    return true;
}

void TcFormMetaDataset::Handle_ForeignKeyAdd(TmiForeignKeyAdd& aControl) {
    HandleAdd(aControl, crOnForeignKeyAdd, false);
}

void TcFormMetaDataset::Handle_LookupAdd(TmiLookupComboAdd& aControl) {
    HandleAdd(aControl, crOnLookupAdd, true);
}

// Shared by both add buttons: the column's own rule goes first, else a form is opened to create
// the row, and the key it returns goes into the field. A lookup may do without a foreign key if
// its query names an add form.
void TcFormMetaDataset::HandleAdd(TmiGenericEdit& aControl, TRuleType aRuleType, bool aLookup) {
    TcColumnInfoWin* lColumn = aControl.Data();
    if (!lColumn) return;
    struct TFocusGrid {
        QWidget& fControl;
        ~TFocusGrid() { FocusGridOf(fControl); }
    } lFocusGrid{aControl.Widget()};
    // The new key has to be written to the record, so the dataset is put into edit mode first;
    // where the data source does not allow that automatically, the button does nothing.
    if (!InEditMode()) {
        if (!DataSource().AutoEdit) return;
        Edit();
    }
    if (RunColumnFieldRule(aRuleType, *lColumn)) return;
    // The lookup's add form, else the referenced table's own form.
    std::string lView;
    const TcmCachedQuery* lQuery = lColumn->CachedQuery();
    auto* lCache = dynamic_cast<TcSessionCacheDB*>(Session().CacheDB());
    // The add form is a view number, turned into the view's identifier through the cached view
    // table. If the number, the table or the row is missing, `lView` stays empty and the
    // referenced table is used.
    if (lQuery && lQuery->AddForm() > 0 && lCache)
        if (TcmTable* lViews = lCache->CacheDatabase().Tables(tblView))
            if (TcmRecord* lRow = lViews->Find(lQuery->AddForm()))
                lView = Trim(lRow->Nvl(fldView_Identifier, ""));
    if (lView.empty() && lColumn->ForeignKey) lView = lColumn->ForeignKey->RefTableIdentifier;
    // Ends quietly when no form is known or when no link-form operation has been installed.
    if (lView.empty() || !ShowLinkForm()) return;
    // The foreign-key variant needs the relation the form links to.
    if (!aLookup && !lColumn->ForeignKey) return;
    // The operation takes the relation by reference, so a lookup without a foreign key passes this
    // empty one, which lives until the call returns.
    TcRelationInfo lNoRelation;
    const TcRelationInfo& lRelation = lColumn->ForeignKey ? *lColumn->ForeignKey : lNoRelation;
    TcVariables lVariables;
    if (aLookup) {
        lVariables.Add("Scripttype", "Lookup");
        lVariables.Add("AutoInsert", "Y");
    }
    std::string lKey;
    QWidget* lOwner = aLookup ? fForm : nullptr;
    // A false result means that no key was delivered, and the field keeps its value. On success an
    // empty key clears the field, as in the search.
    if (!ShowLinkForm()(lView, lOwner, aLookup ? &lVariables : nullptr, lKey, lRelation, CT())) return;
    if (TField* lField = ColumnField(*lColumn)) {
        if (lKey.empty())
            lField->Clear();
        else
            lField->SetAsString(lKey);
    }
}

void TcFormMetaDataset::AskDeleteConfirmation() {
    // A delete made from within a custom handler is not confirmed, so code can delete without a
    // question to the user.
    if (InCustomHandler()) return;
    const bool lDutch = Session().Language() == lNL;
    const std::string lName = LowerFirstUpper(MainTable() ? MainTable()->Name : std::string("record"));
    // Refusing throws out of the before-delete rule, which is what stops the delete; returning
    // normally lets it go on.
    if (!Session().MessageDialogConfirmation(Format(lDutch ? "%s verwijderen?" : "Remove %s?", {lName})))
        throw EAbort();
}

} // namespace vor
