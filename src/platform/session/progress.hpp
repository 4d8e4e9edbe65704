// The progress display of the session: nested `Show` / `Hide` pairs show one
// display from the first `Show` to the last `Hide`. `TcProgress` draws
// through the session's presenter (nothing in a headless program); a
// program with windows may register a class of its own in its place.
#pragma once

#include <cstdint>
#include <string>

namespace vor {

class TcBaseSession;

class IProgress {
public:
    virtual ~IProgress() = default;
    virtual void Show() = 0;
    //! True when the display is hidden afterwards.
    virtual bool Hide() = 0;
    virtual void ForceHide() = 0;
    virtual void SetState(const std::string& aCaption1, const std::string& aCaption2) = 0;
    virtual void SetSubState(const std::string& aCaption2) = 0;
};

class TcProgress : public IProgress {
public:
    explicit TcProgress(TcBaseSession& aSession) : fSession(aSession) {}
    TcProgress(const TcProgress&) = delete;
    TcProgress& operator=(const TcProgress&) = delete;

    void Show() override;
    //! Below 0 the count is reset to 0 and the internal error "Progress use
    //! counter < 0" is raised.
    bool Hide() override;
    void ForceHide() override;
    void SetState(const std::string& aCaption1, const std::string& aCaption2) override;
    void SetSubState(const std::string& aCaption2) override;

    int32_t UseCount() const noexcept { return fUseCount; }
    TcBaseSession& Session() const noexcept { return fSession; }

protected:
    virtual void DoShow();
    virtual void DoHide();
    virtual void DoSetState(const std::string& aCaption1, const std::string& aCaption2);
    virtual void DoSetSubState(const std::string& aCaption2);

private:
    TcBaseSession& fSession;
    int32_t fUseCount = 0;
};

} // namespace vor
