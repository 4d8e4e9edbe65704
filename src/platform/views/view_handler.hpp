// What a window or web page that shows a view gives its definitions while
// it initialises and activates them: the logged-in session (whose
// transaction wrapper the datasets read and write through) and the list of
// the view's metadatasets in the order they were made. The handler runs
// the steps in order: every dataset definition's `Init`, the view's
// `Init`, then the view's `Activate`.
#pragma once

#include <vector>

namespace vor {

class TcBaseSession;
class TcDBFormViewDef;
class TcMetadataset;
class TcVorTransaction;

class TcViewHandler {
public:
    explicit TcViewHandler(TcBaseSession& aSession) : fSession(&aSession) {}
    virtual ~TcViewHandler() = default;

    TcBaseSession& Session() const noexcept { return *fSession; }
    TcVorTransaction& CT() const;
    //! The view's metadatasets (owned by their dataset definitions).
    std::vector<TcMetadataset*>& Metadatasets() noexcept { return fMetadatasets; }

    //! Initialises every dataset definition of the view in order, then the
    //! view; the errors are developer errors and stop the opening.
    void Init(TcDBFormViewDef& aViewDef);
    //! Switches the view's datasets on and opens the ones that open with
    //! the view (see `TcDBFormViewDef::Activate`).
    void Activate(TcDBFormViewDef& aViewDef);

private:
    TcBaseSession* fSession;
    std::vector<TcMetadataset*> fMetadatasets;
};

} // namespace vor
