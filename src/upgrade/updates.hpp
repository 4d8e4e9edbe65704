// The update list shared by the upgrade tool and its plug-ins: the step base
// class `TcBaseUpdate`, the list `TcUpdates` kept in version order and the
// interface `IUpdateContext` through which a step reaches the database.
//
// Both deliverables compile this header. It uses the standard library only,
// so that a plug-in needs none of the tool's libraries; what crosses the
// library boundary is the C structure of update_abi.h (see plugin_export.hpp
// for the plug-in's side and plugin_library.hpp for the tool's).
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "upgrade/update_abi.h"

namespace vor {

//! A failure of a step or of a call across the plug-in boundary, with the
//! kind by which the tool shows it (VMD_USER_ERROR or VMD_OTHER_ERROR).
class EUpdateError : public std::runtime_error {
public:
    explicit EUpdateError(const std::string& aMessage, int32_t aKind = VMD_USER_ERROR)
        : std::runtime_error(aMessage), fKind(aKind) {}
    int32_t Kind() const noexcept { return fKind; }

private:
    int32_t fKind;
};

//! One row of a query, its cells as text; a null cell is empty.
using TcUpdateRow = std::vector<std::optional<std::string>>;

//! The step's transaction as the step sees it.
class IUpdateTransaction {
public:
    virtual ~IUpdateTransaction() = default;
    virtual void Commit(bool aStartNew) = 0;
    virtual void StartTransaction() = 0;
    virtual bool InTransaction() = 0;
    //! The rows of a query run on this transaction.
    virtual std::vector<TcUpdateRow> Query(const std::string& aSQL) = 0;
};

class IUpdateContext {
public:
    virtual ~IUpdateContext() = default;
    virtual IUpdateTransaction& GetTransaction() = 0;
    virtual void ExecuteScript(const std::string& aScript) = 0;
    virtual void ExecuteXMLScript(const std::string& aXML) = 0;
    virtual void ExecuteXMLFile(const std::string& aFileName) = 0;
};

//! One upgrade step. `Execute` and `Check` hold the context only while the
//! step's own work runs, and clear it also when that raises.
class TcBaseUpdate {
public:
    explicit TcBaseUpdate(int32_t aVersion) : fVersion(aVersion) {}
    virtual ~TcBaseUpdate() = default;
    TcBaseUpdate(const TcBaseUpdate&) = delete;
    TcBaseUpdate& operator=(const TcBaseUpdate&) = delete;

    int32_t Version() const noexcept { return fVersion; }

    void Execute(IUpdateContext& aUpdateContext) { WithContext(aUpdateContext, &TcBaseUpdate::DoExecute); }
    void Check(IUpdateContext& aUpdateContext) { WithContext(aUpdateContext, &TcBaseUpdate::DoCheck); }

    //! The context of the running call; null outside `Execute` and `Check`.
    IUpdateContext* UpdateContext() const noexcept { return fUpdateContext; }

protected:
    virtual void DoExecute() = 0;
    virtual void DoCheck() {}

    IUpdateContext& Context() const {
        if (fUpdateContext == nullptr) throw EUpdateError("No update context.", VMD_OTHER_ERROR);
        return *fUpdateContext;
    }
    IUpdateTransaction& Transaction() const { return Context().GetTransaction(); }
    void ExecuteScript(const std::string& aScript) const { Context().ExecuteScript(aScript); }

private:
    void WithContext(IUpdateContext& aContext, void (TcBaseUpdate::*aCall)()) {
        fUpdateContext = &aContext;
        struct Clear {
            IUpdateContext*& Context;
            ~Clear() { Context = nullptr; }
        } clear{fUpdateContext};
        (this->*aCall)();
    }

    int32_t fVersion;
    IUpdateContext* fUpdateContext = nullptr;
};

//! The step list, kept in the order of its keys: the version as decimal text
//! padded with "0" to four characters, so versions up to 9999 sort by number.
//! Steps of the same version all stay; the first added runs.
class TcUpdates {
public:
    TcUpdates(std::string aName, std::string aRegistryName, std::string aRegistryValue)
        : fName(std::move(aName)), fRegistryName(std::move(aRegistryName)),
          fRegistryValue(std::move(aRegistryValue)) {}

    static std::string Key(int32_t aVersion) {
        char text[16];
        std::snprintf(text, sizeof text, "%04d", static_cast<int>(aVersion));
        return text;
    }

    void Add(std::unique_ptr<TcBaseUpdate> aUpdate) {
        const std::string key = Key(aUpdate->Version());
        auto at = fUpdates.begin();
        while (at != fUpdates.end() && at->first <= key)
            ++at; // after equal keys
        fUpdates.emplace(at, key, std::move(aUpdate));
        fMaxSupportedVersion = fUpdates.back().second->Version();
    }

    //! Runs the first step of aVersion; nothing when there is none.
    void Execute(int32_t aVersion, IUpdateContext& aUpdateContext) {
        for (auto& entry : fUpdates) {
            if (entry.second->Version() == aVersion) {
                entry.second->Execute(aUpdateContext);
                return;
            }
        }
    }

    const std::string& Name() const noexcept { return fName; }
    const std::string& RegistryName() const noexcept { return fRegistryName; }
    const std::string& RegistryValue() const noexcept { return fRegistryValue; }
    int32_t MaxSupportedVersion() const noexcept { return fMaxSupportedVersion; }
    int32_t CurrentVersion() const noexcept { return fCurrentVersion; }
    void SetCurrentVersion(int32_t aValue) noexcept { fCurrentVersion = aValue; }
    int32_t Count() const noexcept { return static_cast<int32_t>(fUpdates.size()); }
    TcBaseUpdate& Items(int32_t aIndex) const { return *fUpdates.at(static_cast<size_t>(aIndex)).second; }

private:
    std::string fName, fRegistryName, fRegistryValue;
    std::vector<std::pair<std::string, std::unique_ptr<TcBaseUpdate>>> fUpdates;
    int32_t fMaxSupportedVersion = 0;
    int32_t fCurrentVersion = 0;
};

} // namespace vor
