// The class diagram bound to the application session. The diagram library
// keeps the class diagram free of the platform, so it does not derive from
// `TcdVorDiagram`; here a session-bound diagram stands beside it and serves
// it: the class forms open through `LaunchSubForm` (their refresh is the
// class diagram's), every query and edit runs in the window handler's
// transaction, and the meta version, the variables, the questions, the
// sketch mode and the cache database are the session's.
#pragma once

#include <cstdint>
#include <string>

#include "diagram/classdiagram/class_diagram.hpp"
#include "diagram_session/vor_diagram.hpp"

namespace vor {

class TcBaseSession;

//! `IcdClassDiagramHost` over the session and a session-bound diagram whose
//! refresh refreshes the class diagram.
class TcdClassDiagramSessionHost : public cdclass::IcdClassDiagramHost {
public:
    explicit TcdClassDiagramSessionHost(cdclass::TcdClassDiagram& aDiagram);
    ~TcdClassDiagramSessionHost() override;

    //! Binds the host to the window's handler and its transaction.
    void Init(TcBaseDBHandler& aParentHandler);
    //! The session-bound diagram the forms and refreshes go through.
    const TcdVorDiagram& SessionDiagram() const noexcept { return fSessionDiagram; }
    TcBaseSession& Session() const;

    IcTransaction& CT() override;
    void Commit(bool aStartNew) override;
    void Rollback(bool aStartNew) override;
    int32_t MetaVersion() const override;
    std::string SessionVariable(const std::string& aName) const override;
    //! Asked through the session (its presenter answers).
    bool MessageDialogConfirmation(const std::string& aText) override;
    bool ModelerSketchmode() const override;
    //! Nothing without a cache database or for a table the model does not know.
    void TableChanged(const std::string& aTableIdentifier) override;
    //! Refreshes the class diagram, then tells every modeler (dispatch event 16).
    void InvalidateModeler() override;
    int32_t LaunchSubForm(const std::string& aView, bool aModal, const std::string& aVariables) override;
    void ShowForm(const std::string& aIdentifier) override;

private:
    //! The session-bound diagram of the class diagram: it draws nothing; its
    //! refresh is the class diagram's.
    class TSessionDiagram : public TcdVorDiagram {
    public:
        explicit TSessionDiagram(cdclass::TcdClassDiagram& aDiagram);
        void RefreshFromData() override;

    private:
        cdclass::TcdClassDiagram& fClassDiagram;
    };

    TSessionDiagram fSessionDiagram;
};

//! The class diagram of a modeler window, with the session as its host.
class TcdSessionClassDiagram : public cdclass::TcdClassDiagram, public IcdSessionBoundDiagram {
public:
    TcdSessionClassDiagram(TcdScrollBox* aScrollBox, const std::string& aStylename);
    ~TcdSessionClassDiagram() override;

    //! Binds the host to the window's handler, then the class diagram to the host.
    void Init(TcBaseDBHandler& aParentHandler);
    using cdclass::TcdClassDiagram::Init;
    TcdClassDiagramSessionHost& SessionHost() noexcept { return fSessionHost; }
    const TcdVorDiagram& SessionDiagram() const override { return fSessionHost.SessionDiagram(); }

private:
    TcdClassDiagramSessionHost fSessionHost;
};

} // namespace vor
