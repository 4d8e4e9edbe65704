// `TcdVorDiagram`: the diagram whose elements stand for rows of the
// application database (the workflow diagram and the class diagrams derive
// from it). It works through the handler and transaction of the window that
// shows it, opens generated forms for its elements and, after such a form,
// refreshes itself and tells every modeler window to refresh (dispatch
// event 16, delivered later on the main thread).
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "diagram/diagram.hpp"

namespace vor {

class TcBaseDBHandler;
class TcBaseHandler;
class TcVariables;
class TcVorTransaction;

//! The dispatch events of the diagram windows.
inline constexpr int32_t cdeRefreshViewInstance = 9;
inline constexpr int32_t cdeRefreshModeler = 16;

//! Shows a FORM view: (identifier, parent handler or null, variables,
//! parent transaction or null); the default goes to the thread's session
//! actions. Tests put their own in.
using TcdShowForm = std::function<void(const std::string& aIdentifier, TcBaseHandler* aParentHandler,
                                       TcVariables& aVariables, TcVorTransaction* aParentCT)>;
TcdShowForm& DiagramFormPresenter();

class TcdVorDiagram : public TcdDiagram {
public:
    TcdVorDiagram(TcdScrollBox* aScrollBox, const std::string& aStylename);
    ~TcdVorDiagram() override;

    //! The inherited scales from the style, then the window's handler and
    //! its transaction; derived diagrams call it before loading.
    virtual void Init(TcBaseDBHandler& aParentHandler);
    using TcdDiagram::Init;
    TcBaseDBHandler* Handler() const noexcept { return fHandler; }
    //! The handler's transaction; an internal error before Init.
    TcVorTransaction& CT() const;
    //! The number a form opened from this diagram reports when it closes
    //! (dispatch event 9); unique among the diagrams of the process.
    int32_t Identity() const noexcept { return fIdentity; }

    //! Re-reads the rows (RefreshFromData), then broadcasts event 16.
    void InvalidateModeler();
    //! Tells the session's cache database that a committed change touched
    //! the system table (by its identifier); nothing without a cache database.
    void CacheTableChanged(const std::string& aTableIdentifier);
    //! Opens the form with the variables "Name=Value, Name=Value" and
    //! "NotifyViewOnClose"; modal as the window's child in its transaction,
    //! else on its own. Then commits the diagram's transaction and refreshes.
    void LaunchSubForm(const std::string& aIdentifier, bool aShowModal, const std::string& aVariables);
    //! The same without "NotifyViewOnClose"; aKeyValue: the form's
    //! "LastKeyValue" (null reads 0), -1 when it left none.
    void LaunchSubForm(const std::string& aIdentifier, const std::string& aVariables, bool aShowModal,
                       int32_t& aKeyValue);

private:
    void ShowSubForm(const std::string& aIdentifier, bool aShowModal, TcVariables& aVariables);

    TcBaseDBHandler* fHandler = nullptr;
    TcVorTransaction* fCT = nullptr;
    int32_t fIdentity;
};

//! A diagram that is served by a session-bound diagram it does not derive
//! from (the class diagram): a form opened from it reports that diagram's identity.
class IcdSessionBoundDiagram {
public:
    virtual ~IcdSessionBoundDiagram() = default;
    virtual const TcdVorDiagram& SessionDiagram() const = 0;
};

//! The diagram (any kind) a dispatch event 9 names, when it is aDiagram
//! or the session-bound diagram that serves it.
bool IsDiagramIdentity(const TcdDiagram* aDiagram, int32_t aMessage) noexcept;

} // namespace vor
