// The cache database on the desktop. A cached query knows the controls that
// show it: when it is invalidated every one of them lets go of what it
// shows and reads the query again when it is next looked at. The cache
// database tells the other clients of a changed query through the message
// server (in development mode, where definitions change) and invalidates a
// query when another client tells of a change.
//
// `TCachedQueryModel` is the list model the lookup controls show: the
// query's rows in the query's order, the display text and the key value.
#pragma once

#include <QAbstractListModel>
#include <functional>
#include <string>
#include <vector>

#include "platform/cachedb/cache_db.hpp"

namespace vor {

class TcBaseSession;

//! A control that shows a cached query's rows.
class ICachedQueryControl {
public:
    virtual ~ICachedQueryControl() = default;
    //! The query changed: drop what is shown, read it again when needed.
    virtual void InvalidateContent() = 0;
    //! The query is being freed (a new cache database came): forget it.
    virtual void CachedQueryGone() = 0;
};

class TcmCachedQueryWin : public TcmCachedQuery {
public:
    explicit TcmCachedQueryWin(TcmTable& aTable) : TcmCachedQuery(aTable) {}
    //! Tells the registered controls it is gone; frees none of them.
    ~TcmCachedQueryWin() override;

    void Init() override;
    //! Inherited, then every registered control invalidates its content.
    void Invalidate() override;
    //! Appends a control (once).
    void RegisterLookupControl(ICachedQueryControl& aControl);
    //! Removes a registered control; nothing for another one.
    void UnRegisterLookupControl(ICachedQueryControl& aControl);
    int ControlCount() const noexcept { return static_cast<int>(fControls.size()); }

private:
    std::vector<ICachedQueryControl*> fControls;
};

class TcCacheDBWin : public TcCacheDB {
public:
    //! Inherited; in development mode the change is announced to the other
    //! clients (message-server command 10000300 with the identifier).
    void CachedQueryInvalidated(TcmCachedQuery& aCachedQuery) override;
    //! Another client changed the query of that identifier: when this cache
    //! has it, it is invalidated.
    void Handle_CE_CachedQueryChanged(const std::string& aIdentifier);

    //! The session whose mode decides and whose message server carries the
    //! announcement (not owned).
    void SetSession(TcBaseSession* aSession) noexcept { fSession = aSession; }
    //! Sends the announcement; by default through the session's message-server client.
    std::function<void(const std::string& aIdentifier)> fAnnounce;

private:
    void Announce(const std::string& aIdentifier);
    TcBaseSession* fSession = nullptr;
};

//! Binds the session's cache database when it is a desktop one: its
//! session, and the refresh of a query another client changed.
void BindCacheDBWin(TcBaseSession& aSession);
//! The desktop cache database of the session; null when it has none.
TcCacheDBWin* SessionCacheDBWin(TcBaseSession& aSession);

class TCachedQueryModel : public QAbstractListModel, public ICachedQueryControl {
public:
    static constexpr int cKeyValueRole = Qt::UserRole;

    //! Registers with the query (null: an empty list).
    explicit TCachedQueryModel(TcmCachedQueryWin* aCachedQuery, QObject* aParent = nullptr);
    ~TCachedQueryModel() override;

    int rowCount(const QModelIndex& aParent = {}) const override;
    QVariant data(const QModelIndex& aIndex, int aRole) const override;

    void InvalidateContent() override;
    void CachedQueryGone() override;
    //! How often the rows were read from the query (a read happens on first need).
    int Loads() const noexcept { return fLoads; }

private:
    void Load() const;

    TcmCachedQueryWin* fCachedQuery;
    mutable std::vector<QString> fKeys;
    mutable std::vector<QString> fDisplays;
    mutable bool fLoaded = false;
    mutable int fLoads = 0;
};

//! Installs the desktop's classes: the style guide, the cached-query
//! records, the cache database and the form metadataset (program start-up).
void RegisterDesktopClasses();

} // namespace vor
