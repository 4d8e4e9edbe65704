// The session's workflow engine: created at the end of `Initialize`, freed by
// `Finalize`. The workflow library registers its engine class in the
// session's class registry; the base engine knows no workflow.
#pragma once

namespace vor {

class TcBaseSession;

class TcWorkflowEngine {
public:
    explicit TcWorkflowEngine(TcBaseSession& aSession) : fSession(aSession) {}
    TcWorkflowEngine(const TcWorkflowEngine&) = delete;
    TcWorkflowEngine& operator=(const TcWorkflowEngine&) = delete;
    virtual ~TcWorkflowEngine() = default;

    TcBaseSession& Session() const noexcept { return fSession; }

private:
    TcBaseSession& fSession;
};

} // namespace vor
