// What a window or web page that shows a view gives its definitions while
// it initialises and activates them: the logged-in session (whose
// transaction wrapper the datasets read and write through) and the list of
// the view's metadatasets in the order they were made. The handler runs
// the steps in order: every dataset definition's `Init`, the view's
// `Init`, then the view's `Activate`.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vor {

class TcBaseHandler;
class TcBaseSession;
class TcDBFormViewDef;
class TcMetadataset;
class TcVorTransaction;

class TcViewHandler {
public:
    explicit TcViewHandler(TcBaseSession& aSession) : fSession(&aSession) {}
    virtual ~TcViewHandler() = default;

    TcBaseSession& Session() const noexcept { return *fSession; }
    //! The transaction the view works on: the session's, unless a handler has its own.
    virtual TcVorTransaction& CT() const;
    //! The handler the rule sets of the view's datasets reach; nullptr for a
    //! plain view handler (a form's or wizard's handler gives itself).
    virtual TcBaseHandler* RuleSetHandler() noexcept { return nullptr; }
    //! The view's metadatasets (owned by their dataset definitions).
    std::vector<TcMetadataset*>& Metadatasets() noexcept { return fMetadatasets; }
    //! The view the handler initialised; nullptr before `Init`.
    TcDBFormViewDef* ViewDef() const noexcept { return fViewDef; }
    //! The metadataset of the view's dataset definition with that
    //! identifier (compared without regard to case); nullptr when none.
    TcMetadataset* DatasetByIdentifier(std::string_view aIdentifier) const;
    //! The metadataset of the view's master dataset definition; nullptr when none.
    TcMetadataset* MasterDataset() const;
    //! Replaces each field parameter of aText by the field's current text:
    //! "%DATASET.FIELD%" names a dataset of the view by identifier, "%FIELD%"
    //! a field of aPrimaryDataset (none: such parameters stay). Parameters
    //! that resolve nothing stay as they are. aLinkedDataset (when given)
    //! receives the first dataset that resolved one, else nullptr.
    std::string ResolveStringWithFieldVariables(const std::string& aText,
                                                TcMetadataset* aPrimaryDataset = nullptr,
                                                TcMetadataset** aLinkedDataset = nullptr) const;
    //! The view's caption with its field parameters resolved.
    std::string Caption() const;
    //! Commit (retaining) after each post and delete of the view's datasets.
    bool AutoCommit() const noexcept { return fAutoCommit; }
    void SetAutoCommit(bool aValue);

    //! Initialises every dataset definition of the view in order, then the
    //! view; the errors are developer errors and stop the opening.
    void Init(TcDBFormViewDef& aViewDef);
    //! Switches the view's datasets on and opens the ones that open with
    //! the view (see `TcDBFormViewDef::Activate`).
    void Activate(TcDBFormViewDef& aViewDef);

private:
    TcBaseSession* fSession;
    std::vector<TcMetadataset*> fMetadatasets;
    TcDBFormViewDef* fViewDef = nullptr;
    bool fAutoCommit = false;
};

} // namespace vor
