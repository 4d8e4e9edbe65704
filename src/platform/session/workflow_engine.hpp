// The session's side of its workflow engine: created at the end of
// `Initialize`, freed by `Finalize`. The workflow area registers the real
// engine (TcWorkflowEngine, platform/workflow) in the session's class
// registry (`RegisterWorkflowEngine`); this base knows no workflow.
#pragma once

#include <string>

namespace vor {

class TcBaseSession;
class TcVorTransaction;

class TcBaseWorkflowEngine {
public:
    explicit TcBaseWorkflowEngine(TcBaseSession& aSession) : fSession(&aSession) {}
    TcBaseWorkflowEngine(const TcBaseWorkflowEngine&) = delete;
    TcBaseWorkflowEngine& operator=(const TcBaseWorkflowEngine&) = delete;
    virtual ~TcBaseWorkflowEngine() = default;

    //! The session, nullptr for an engine a tool made without one.
    TcBaseSession* Session() const noexcept { return fSession; }

protected:
    explicit TcBaseWorkflowEngine(TcBaseSession* aSession) : fSession(aSession) {}

private:
    TcBaseSession* fSession;
};

//! What the session's workflow engine offers to resume a case and to mark a
//! workflow action executed; an engine without it cannot resume ("Workflow
//! engine cannot resume a workflow."). The workflow engine implements it.
class IWorkflowResume {
public:
    virtual ~IWorkflowResume() = default;
    virtual void Resume(TcVorTransaction& aCT, int aWorkflowNodeID, const std::string& aCaseKeyvalue,
                        int aNextWorkflowNodeID, int aCallingView) = 0;
    virtual void CloseAction(TcVorTransaction& aCT, int aWorkflowNodeID, int aActionID) = 0;
};

} // namespace vor
