// `TcTransaction`: a transaction of a `TcDatabase`, with the helpers that run
// statements and build result sets. Back ends fill in the Do* operations.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/format.hpp"
#include "db/data_set_link.hpp"

namespace vor {

class TcDatabase;
class TcQuery;

enum TcTransaction_Mode { tmUnknown, tmReadCommitted, tmSerializable, tmReadOnly };

//! A listener that drops what it holds on a transaction about to be freed.
class IcNotifyBeforeTransactionDestroy {
public:
    virtual ~IcNotifyBeforeTransactionDestroy() = default;
    virtual void BeforeTransactionDestroy() = 0;
};

//! The statement helpers of a transaction, as other subsystems keep it.
class IcTransaction {
public:
    virtual ~IcTransaction() = default;
    virtual TcDatabase& GetDatabase() = 0;
    virtual TDataSetPtr CreateDS(const std::string& aStatement) = 0;
    virtual TDataSetPtr CreateDS(const std::string& aStatement, FormatArgs aArguments) = 0;
    virtual TDataSetPtr OpenDS(const std::string& aStatement) = 0;
    virtual TDataSetPtr OpenDS(const std::string& aStatement, FormatArgs aArguments) = 0;
    virtual void ExecSQL(const std::string& aStatement) = 0;
    virtual void ExecSQL(const std::string& aStatement, FormatArgs aArguments) = 0;
    virtual std::unique_ptr<TcQuery> ExecQry(const std::string& aStatement, FormatArgs aArguments) = 0;
    virtual std::unique_ptr<TcQuery> ExecQry(const std::string& aStatement) = 0;
    virtual std::unique_ptr<TcQuery> CreateQry(const std::string& aStatement) = 0;
    virtual std::unique_ptr<TcQuery> CreateQry(const std::string& aStatement, FormatArgs aArguments) = 0;
};

//! Receives the layer's log lines (slow statements, garbage queries).
using TQueryLogSink = std::function<void(const std::string& aLine)>;
//! Installs the sink (an empty function removes it); any thread may log.
void SetQueryLogSink(TQueryLogSink aSink);
//! True when a sink is installed.
bool HasQueryLogSink();
//! Passes a line to the sink when one is installed.
void LogQueryLine(const std::string& aLine);

//! Statements running longer than this many seconds are logged.
constexpr double SlowQueryThreshold = 2.0;
//! Switches the statement timing on or off for the process (on by default;
//! the web server switches it off).
void SetQueryTimingEnabled(bool aEnabled) noexcept;
//! Replaces the clock (seconds) the statement timing reads (tests); an empty
//! function restores the steady clock.
void SetQueryClock(std::function<double()> aNow);
//! The statement timing's clock, in seconds.
double QueryClockNow();

class TcTransaction : public IcTransaction {
public:
    explicit TcTransaction(TcDatabase& aDatabase);
    //! Notifies the listeners (last registered first), reports queries that
    //! are still alive to the log sink, then forgets them (not freed).
    ~TcTransaction() override;
    TcTransaction(const TcTransaction&) = delete;
    TcTransaction& operator=(const TcTransaction&) = delete;

    TcDatabase& Database() const noexcept { return *fDatabase; }
    TcDatabase& GetDatabase() override { return *fDatabase; }

    TcTransaction_Mode TransactionMode() const noexcept { return fTransactionMode; }
    //! The base stores the value; back ends map it to their parameters.
    virtual void SetTransactionMode(TcTransaction_Mode aValue);

    using TNotifyEvent = std::function<void(TcTransaction& aSender)>;
    const TNotifyEvent& OnAfterTransactionEnd() const noexcept { return fOnAfterTransactionEnd; }
    virtual void SetOnAfterTransactionEnd(TNotifyEvent aValue);

    //! Modifying statements since the last commit or rollback.
    int32_t ModificationCount() const noexcept { return fModificationCount; }
    bool IsDirty() const noexcept { return fModificationCount > 0; }
    //! Counts one modifying statement (or a data set's post or delete).
    void IsModified() noexcept { ++fModificationCount; }

    void StartTransaction();
    bool InTransaction() { return GetInTransaction(); }
    void Commit(bool aStartNew = false);
    void CommitRetaining();
    void Rollback(bool aStartNew = false);
    void RollbackRetaining();

    //! A new, empty statement object of the back end on this transaction.
    virtual std::unique_ptr<TcQuery> NewQuery() = 0;
    //! An unopened data set of the back end; by default made by the data-set layer.
    virtual TDataSetPtr NewDataSet(const std::string& aStatement);
    //! The `IcDataSet` view of a data set made for this transaction.
    virtual IcDataSet& DatasetInterface(TDataSet& aDataSet);
    //! Names the back end's component; nothing in the base.
    virtual void SetComponentName(const std::string& aComponentName);
    //! The back end's transaction handle; nullptr in the base.
    virtual void* NativeHandle() const;

    void ExecSQL(const std::string& aStatement) override;
    void ExecSQL(const std::string& aStatement, FormatArgs aArguments) override;
    std::unique_ptr<TcQuery> CreateQry(const std::string& aStatement) override;
    std::unique_ptr<TcQuery> CreateQry(const std::string& aStatement, FormatArgs aArguments) override;
    std::unique_ptr<TcQuery> ExecQry(const std::string& aStatement) override;
    std::unique_ptr<TcQuery> ExecQry(const std::string& aStatement, FormatArgs aArguments) override;
    TDataSetPtr CreateDS(const std::string& aStatement) override;
    TDataSetPtr CreateDS(const std::string& aStatement, FormatArgs aArguments) override;
    //! Always formats the statement: a percent sign must be written "%%".
    TDataSetPtr OpenDS(const std::string& aStatement) override;
    TDataSetPtr OpenDS(const std::string& aStatement, FormatArgs aArguments) override;

    //! The first column of the first row as text; without a row a user error
    //! with aErrorMsg, or "" when aErrorMsg is empty.
    std::string GetDBStr(const std::string& aSQL, const std::string& aErrorMsg = {});
    std::string GetDBStr(const std::string& aSQL, FormatArgs aArguments, const std::string& aErrorMsg);
    //! The same as an integer; 0 without a row and without a message.
    int32_t GetDBInt(const std::string& aSQL, const std::string& aErrorMsg = {});
    int32_t GetDBInt(const std::string& aSQL, FormatArgs aArguments, const std::string& aErrorMsg);
    int64_t GetDBInt64(const std::string& aSQL, const std::string& aErrorMsg = {});

    //! Statement timing: a statement running longer than `SlowQueryThreshold`
    //! is logged with its text. One statement of a transaction at a time.
    void StartQueryTimer();
    void EndQueryTimer(const TcQuery& aQuery);
    void EndQueryTimer(IcDataSet& aDataset);

    //! Queries made by `CreateQry` that are still alive (not owned).
    const std::vector<TcQuery*>& LinkedItems() const noexcept { return fLinkedItems; }
    //! Forgets a query (no effect when it is not linked); called by ~TcQuery.
    void UnlinkQuery(TcQuery* aQuery) noexcept;
    //! Listeners told before the transaction is freed (not owned).
    void AddNotifyBeforeDestroy(IcNotifyBeforeTransactionDestroy* aListener);
    void RemoveNotifyBeforeDestroy(IcNotifyBeforeTransactionDestroy* aListener) noexcept;

protected:
    virtual void DoStartTransaction() = 0;
    virtual void DoCommit() = 0;
    virtual void DoCommitRetaining() = 0;
    virtual void DoRollback() = 0;
    virtual void DoRollbackRetaining() = 0;
    virtual bool GetInTransaction() = 0;

private:
    //! The elapsed seconds when the statement must be logged.
    std::optional<double> StopQueryTimer();
    std::unique_ptr<TcQuery> LinkedQuery(const std::string& aSQLText);
    template <class TResult> TResult FirstValue(const std::string& aSQL, const std::string& aErrorMsg);

    TcDatabase* fDatabase;
    TcTransaction_Mode fTransactionMode = tmUnknown;
    TNotifyEvent fOnAfterTransactionEnd;
    int32_t fModificationCount = 0;
    std::vector<TcQuery*> fLinkedItems;
    std::vector<IcNotifyBeforeTransactionDestroy*> fNotifyBeforeDestroy;
    std::optional<double> fQueryTimerStart;
};

} // namespace vor
