// The two maintenance algorithms that derive role permissions from the
// organisation model: from the processes (a role taking part in a process may
// use the views that support it) and from the workflows (a role taking part
// in an action may use the action's views). The rows they make carry
// IsGenerated 'Y'; every run deletes those first, so rows made by hand survive.
#pragma once

#include <functional>

#include "platform/cachedb/create_cache_db.hpp"

namespace vor {

class TcRolePermissionAlgorithm : public TcAlgorithm {
public:
    TcRolePermissionAlgorithm(TcTransaction& aTransaction, bool aDevelopmentMode)
        : TcAlgorithm(aTransaction), fDevelopmentMode(aDevelopmentMode) {}
    //! Told when the algorithm has changed what the cache database copies.
    std::function<void()> OnCacheDBChanged;

protected:
    void DeleteGeneratedRows();
    //! Adds the (role, permission) row unless it exists; a null permission makes none.
    void GeneratePair(int32_t aRole, int32_t aPermission, bool aPermissionIsNull);
    void CacheDBChanged() {
        if (OnCacheDBChanged) OnCacheDBChanged();
    }
    bool fDevelopmentMode;
    int32_t fStepSize = 1;
};

class TcUpdateProcesses : public TcRolePermissionAlgorithm {
public:
    using TcRolePermissionAlgorithm::TcRolePermissionAlgorithm;
    int32_t NrSteps() override;
    std::string Title() override;
    void Execute(TShiftState aShiftState) override;
};

class TcUpdateWorkflowPermissions : public TcRolePermissionAlgorithm {
public:
    using TcRolePermissionAlgorithm::TcRolePermissionAlgorithm;
    int32_t NrSteps() override;
    std::string Title() override;
    void Execute(TShiftState aShiftState) override;
};

} // namespace vor
