// Named scan processes: operations a front end runs over a dataset, found
// by their method name (letter case ignored).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vor {

class TDataSet;

class TcScanProcess {
public:
    TcScanProcess(std::string aMethod, bool aHasDateInput)
        : Method(std::move(aMethod)), HasDateInput(aHasDateInput) {}
    TcScanProcess(const TcScanProcess&) = delete;
    TcScanProcess& operator=(const TcScanProcess&) = delete;
    virtual ~TcScanProcess() = default;
    virtual void Execute(TDataSet& aDataset) = 0;

    std::string Method;
    int32_t ID = -1;
    bool HasDateInput = false;
};

class TcScanProcesses {
public:
    //! Takes ownership; refuses a method name already registered (internal
    //! error "Process %s already registered."). The process's `ID` becomes
    //! its place in the sorted list.
    void RegisterProcess(std::unique_ptr<TcScanProcess> aProcess);
    //! Null when absent.
    TcScanProcess* FindProcess(const std::string& aMethodName) const;
    int32_t Count() const noexcept { return static_cast<int32_t>(fItems.size()); }

private:
    //! Sorted by upper-cased method name.
    std::vector<std::pair<std::string, std::unique_ptr<TcScanProcess>>> fItems;
};

} // namespace vor
