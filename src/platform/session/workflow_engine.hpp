// The session's side of its workflow engine: created at the end of
// `Initialize`, freed by `Finalize`. The workflow area registers the real
// engine (TcWorkflowEngine, platform/workflow) in the session's class
// registry (`RegisterWorkflowEngine`); this base knows no workflow.
#pragma once

namespace vor {

class TcBaseSession;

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

} // namespace vor
