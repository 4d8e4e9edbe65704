// Steps from 34 on: the workflow tables.
#include "vorlane_steps.hpp"

namespace vor::vorlane {

namespace {

//! A workflow may hold more than one Init and Final node (parallel starts,
//! an end per option of a decision): the unique index that refused a second
//! one of either in a workflow goes.
class TcUpdateV34 final : public TcBaseUpdate {
public:
    TcUpdateV34() : TcBaseUpdate(34) {}

protected:
    void DoExecute() override {
        if (!Transaction()
                 .Query("SELECT 1 FROM RDB$INDICES WHERE RDB$INDEX_NAME = 'UC1_ORV$AC_NODE'")
                 .empty())
            ExecuteScript("DROP INDEX UC1_ORV$AC_NODE;\n");
        Transaction().Commit(true);
    }
};

} // namespace

void AddWorkflowSteps(TcUpdates& aUpdates) {
    aUpdates.Add(std::make_unique<TcUpdateV34>());
}

} // namespace vor::vorlane
