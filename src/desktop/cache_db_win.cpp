/*
 * Links cached queries to the controls that show them, within one client and between clients. An
 * invalidated query calls its registered controls; the list model then drops its rows and reads
 * them again when a view next asks. Outward, the cache database announces a change in development
 * mode; inward, a message-server callback finds the local query by identifier and invalidates it.
 * Queries and controls hold bare pointers to each other, so a control has to unregister before it
 * dies and a dying query has to tell its controls.
 */
#include "desktop/cache_db_win.hpp"

#include "desktop/controls/form_metadataset.hpp"
#include "desktop/desktop_texts.hpp"
#include "desktop/style_guide_win.hpp"
#include "memdb/memory_database.hpp"
#include "memdb/memory_table.hpp"
#include "memdb/table_view.hpp"
#include "platform/cachedb/session_cache_db.hpp"
#include "platform/msgserver/session_ce_client.hpp"
#include "platform/session/base_session.hpp"
#include "platform/session/session_classes.hpp"

namespace vor {

// ------------------------------------------------------------------ cached query

TcmCachedQueryWin::~TcmCachedQueryWin() {
    // Moving the list out leaves fControls empty, so a control that unregisters from within
    // CachedQueryGone cannot disturb the list being walked.
    const std::vector<ICachedQueryControl*> lControls = std::move(fControls);
    for (ICachedQueryControl* lControl : lControls)
        lControl->CachedQueryGone();
}

void TcmCachedQueryWin::Init() {
    fControls.clear();
    TcmCachedQuery::Init();
}

void TcmCachedQueryWin::Invalidate() {
    TcmCachedQuery::Invalidate();
    // a control may unregister while it is told
    const std::vector<ICachedQueryControl*> lControls = fControls;
    // The copy keeps the iteration valid, and the lookup in the live list skips a control that
    // left meanwhile, whose pointer may already dangle. A control that registers during the loop
    // is not called in this round.
    for (ICachedQueryControl* lControl : lControls)
        if (std::find(fControls.begin(), fControls.end(), lControl) != fControls.end())
            lControl->InvalidateContent();
}

void TcmCachedQueryWin::RegisterLookupControl(ICachedQueryControl& aControl) {
    // One entry per control means one call per invalidation, however often it registers.
    if (std::find(fControls.begin(), fControls.end(), &aControl) == fControls.end())
        fControls.push_back(&aControl);
}

void TcmCachedQueryWin::UnRegisterLookupControl(ICachedQueryControl& aControl) {
    std::erase(fControls, &aControl);
}

// ------------------------------------------------------------------ cache database

void TcCacheDBWin::CachedQueryInvalidated(TcmCachedQuery& aCachedQuery) {
    TcCacheDB::CachedQueryInvalidated(aCachedQuery);
    // Without a bound session nothing is announced; this test also protects Announce, which uses
    // fSession unchecked.
    if (fSession && fSession->InDevelopmentMode()) Announce(aCachedQuery.Identifier());
}

void TcCacheDBWin::Announce(const std::string& aIdentifier) {
    // A set fAnnounce replaces the message-server route entirely. Otherwise a session whose
    // message server is absent or of another class sends nothing, because the cast then yields
    // null.
    if (fAnnounce) {
        fAnnounce(aIdentifier);
        return;
    }
    if (auto* lClient = dynamic_cast<TcSessionCEClient*>(fSession->MessageServer()))
        lClient->Client().SendLine(cecmd::CachedQueryChanged, aIdentifier);
}

void TcCacheDBWin::Handle_CE_CachedQueryChanged(const std::string& aIdentifier) {
    if (TcmCachedQuery* lQuery = GetCachedQueryByIdentifier(aIdentifier)) lQuery->Invalidate();
}

TcCacheDBWin* SessionCacheDBWin(TcBaseSession& aSession) {
    // Both casts accept failure: no cache, a session cache of another class or a database that is
    // not the desktop one all give null.
    auto* lCache = dynamic_cast<TcSessionCacheDB*>(aSession.CacheDB());
    return lCache ? dynamic_cast<TcCacheDBWin*>(&lCache->CacheDatabase()) : nullptr;
}

void BindCacheDBWin(TcBaseSession& aSession) {
    if (TcCacheDBWin* lCache = SessionCacheDBWin(aSession)) lCache->SetSession(&aSession);
    // The callback captures the session by reference, so the session must outlive it. Only the
    // lookup is repeated for each message; a replacement cache still needs its own SetSession
    // before it can announce changes.
    if (auto* lClient = dynamic_cast<TcSessionCEClient*>(aSession.MessageServer())) {
        // the session's cache of the moment: a rebuilt cache replaces the old one
        lClient->Host().OnRefreshCachedQuery = [&aSession](const std::string& aIdentifier) {
            if (TcCacheDBWin* lCache = SessionCacheDBWin(aSession))
                lCache->Handle_CE_CachedQueryChanged(aIdentifier);
        };
    }
}

// ------------------------------------------------------------------ list model

TCachedQueryModel::TCachedQueryModel(TcmCachedQueryWin* aCachedQuery, QObject* aParent)
    : QAbstractListModel(aParent), fCachedQuery(aCachedQuery) {
    if (fCachedQuery) fCachedQuery->RegisterLookupControl(*this);
}

TCachedQueryModel::~TCachedQueryModel() {
    if (fCachedQuery) fCachedQuery->UnRegisterLookupControl(*this);
}

void TCachedQueryModel::Load() const {
    // Set before reading, so a missing query or result table counts as loaded and empty and is not
    // tried again on every rowCount or data call. InvalidateContent clears the flag.
    fLoaded = true;
    fKeys.clear();
    fDisplays.clear();
    if (!fCachedQuery) return;
    ++fLoads;
    fCachedQuery->Fetch(nullptr);
    TcmTable* lResult = fCachedQuery->Table()->DataBase()->TableByIdentifier(fCachedQuery->Identifier());
    if (!lResult) return;
    bool lCustomOrder = false;
    const std::unique_ptr<TcmTableView> lView = CreateCachedQueryTableView(*lResult, lCustomOrder);
    const int32_t lCount = lView->GetNrRecords();
    // Column 0 is the key and column 1 the display text; a one-column result uses column 0 for
    // both. A row (7, Paris) gives key 7 and display Paris, while a row (Paris) gives Paris twice.
    const bool lHasDisplay = lResult->GetNrColumns() > 1;
    fKeys.reserve(static_cast<size_t>(lCount));
    fDisplays.reserve(static_cast<size_t>(lCount));
    for (int32_t i = 0; i < lCount; ++i) {
        const TcmRecord* lRecord = lView->GetRecord(i);
        fKeys.push_back(QStr(lRecord->GetAsString(0)));
        fDisplays.push_back(QStr(lRecord->GetAsString(lHasDisplay ? 1 : 0)));
    }
}

int TCachedQueryModel::rowCount(const QModelIndex& aParent) const {
    if (aParent.isValid()) return 0;
    if (!fLoaded) Load();
    return static_cast<int>(fDisplays.size());
}

QVariant TCachedQueryModel::data(const QModelIndex& aIndex, int aRole) const {
    // Loading has to come before the range check, because fDisplays is empty until then and every
    // row would be refused.
    if (!fLoaded) Load();
    if (!aIndex.isValid() || aIndex.row() >= static_cast<int>(fDisplays.size())) return {};
    const auto lRow = static_cast<size_t>(aIndex.row());
    if (aRole == Qt::DisplayRole) return fDisplays[lRow];
    if (aRole == cKeyValueRole) return fKeys[lRow];
    return {};
}

void TCachedQueryModel::InvalidateContent() {
    beginResetModel();
    // The flag must be down before endResetModel, since attached views react to the reset by
    // calling rowCount, which then loads the new rows.
    fLoaded = false;
    fKeys.clear();
    fDisplays.clear();
    endResetModel();
}

void TCachedQueryModel::CachedQueryGone() {
    beginResetModel();
    // With the pointer cleared, the destructor does not unregister from a freed query, and a later
    // Load ends with an empty list.
    fCachedQuery = nullptr;
    fLoaded = false;
    fKeys.clear();
    fDisplays.clear();
    endResetModel();
}

// ------------------------------------------------------------------ registration

void RegisterDesktopClasses() {
    SessionClasses().RegisterStyleGuideClass<TcStyleGuideWin>();
    SetCachedQueryClass(RecordClassOf<TcmCachedQueryWin>());
    // SessionCacheDBWin finds a cache only if its database is a TcCacheDBWin, which is the class
    // installed here.
    SetCacheDBClass(DatabaseClassOf<TcCacheDBWin>());
    TcFormMetaDataset::Register();
}

} // namespace vor
