// The plug-in's side of the library boundary: publishes a `TcUpdates` list
// as the C structure of update_abi.h, and lets its steps reach the tool's C
// context through `IUpdateContext`. A failure crossing back to the tool is
// handed to the tool's error sink; exceptions stay on their side.
#pragma once

#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "upgrade/update_abi.h"
#include "upgrade/updates.hpp"

namespace vor {

namespace plugin_detail {

//! Hands an exception to a C error sink; returns the failure code.
inline int32_t Report(const VmdError* aError, const std::exception& aException, int32_t aKind) {
    // The caller may pass no sink; the failure code alone still tells it that the call failed. The
    // text belongs to the exception, so a sink has to copy it before Set returns.
    if (aError != nullptr && aError->Set != nullptr) aError->Set(aError->Self, aKind, aException.what());
    return 1;
}

//! Turns a failed C call of the tool into an exception on this side.
class ErrorCatcher {
public:
    // fSink stores this object's address, so an ErrorCatcher must stay in place until the call it
    // is passed to has returned. Each use below creates a new one, so no text or kind is left over
    // from an earlier call.
    ErrorCatcher() : fSink{this, &ErrorCatcher::Set} {}
    const VmdError* Sink() const noexcept { return &fSink; }
    // Only the return code decides; with 0, a stored text is ignored. A call that fails without
    // filling the sink gives "Unknown error." with the kind VMD_OTHER_ERROR. The kind travels in
    // the exception, so a user error of the tool is still one when TcUpdatesExport::Run reports it
    // back.
    void Check(int32_t aResult) const {
        if (aResult != 0) throw EUpdateError(fText.empty() ? "Unknown error." : fText, fKind);
    }

private:
    static void Set(void* aSelf, int32_t aKind, const char* aText) {
        auto* self = static_cast<ErrorCatcher*>(aSelf);
        self->fKind = aKind;
        self->fText = aText != nullptr ? aText : "";
    }
    VmdError fSink;
    int32_t fKind = VMD_OTHER_ERROR;
    std::string fText;
};

//! The tool's C transaction as an `IUpdateTransaction`.
class ImportedTransaction final : public IUpdateTransaction {
public:
    explicit ImportedTransaction(const VmdTransaction* aTransaction) : fTA(aTransaction) {}
    void Commit(bool aStartNew) override {
        ErrorCatcher error;
        error.Check(fTA->Commit(fTA->Self, aStartNew ? 1 : 0, error.Sink()));
    }
    void StartTransaction() override {
        ErrorCatcher error;
        error.Check(fTA->StartTransaction(fTA->Self, error.Sink()));
    }
    bool InTransaction() override { return fTA->InTransaction(fTA->Self) != 0; }
    std::vector<TcUpdateRow> Query(const std::string& aSQL) override {
        std::vector<TcUpdateRow> rows;
        // The lambda captures nothing, since only then does it convert to a C function pointer;
        // the result vector travels through Self instead. The cells are copied, so the rows do not
        // depend on the tool's memory after the call. A null cell becomes an empty entry, which
        // keeps SQL null apart from an empty string.
        VmdRowSink sink{&rows, [](void* aSelf, int32_t aCount, const char* const* aCells) {
                            auto& target = *static_cast<std::vector<TcUpdateRow>*>(aSelf);
                            TcUpdateRow& row = target.emplace_back();
                            for (int32_t i = 0; i < aCount; ++i) {
                                if (aCells[i] == nullptr)
                                    row.emplace_back();
                                else
                                    row.emplace_back(std::string(aCells[i]));
                            }
                        }};
        ErrorCatcher error;
        error.Check(fTA->Query(fTA->Self, aSQL.c_str(), &sink, error.Sink()));
        return rows;
    }

private:
    const VmdTransaction* fTA;
};

//! The tool's C context as an `IUpdateContext`.
class ImportedContext final : public IUpdateContext {
public:
    // The transaction is fetched once, here. fRawTransaction must stay declared before
    // fTransaction, because members are initialised in declaration order and the second is built
    // from the first.
    explicit ImportedContext(const VmdUpdateContext* aContext)
        : fContext(aContext), fRawTransaction(aContext->GetTransaction(aContext->Self)),
          fTransaction(fRawTransaction) {}
    IUpdateTransaction& GetTransaction() override {
        // A missing transaction is reported only when the step asks for it, so a step that just
        // runs scripts gets by without one.
        if (fRawTransaction == nullptr) throw EUpdateError("The step has no transaction.", VMD_OTHER_ERROR);
        return fTransaction;
    }
    void ExecuteScript(const std::string& aScript) override { Run(fContext->ExecuteScript, aScript); }
    void ExecuteXMLScript(const std::string& aXML) override { Run(fContext->ExecuteXMLScript, aXML); }
    void ExecuteXMLFile(const std::string& aFileName) override { Run(fContext->ExecuteXMLFile, aFileName); }

private:
    using Call = int32_t (*)(void*, const char*, const VmdError*);
    void Run(Call aCall, const std::string& aText) {
        ErrorCatcher error;
        error.Check(aCall(fContext->Self, aText.c_str(), error.Sink()));
    }
    const VmdUpdateContext* fContext;
    const VmdTransaction* fRawTransaction;
    ImportedTransaction fTransaction;
};

} // namespace plugin_detail

//! Owns a plug-in's step list and the C structure that publishes it.
class TcUpdatesExport {
public:
    explicit TcUpdatesExport(std::unique_ptr<TcUpdates> aUpdates) : fUpdates(std::move(aUpdates)) {
        fSteps.reserve(static_cast<size_t>(fUpdates->Count()));
        for (int32_t i = 0; i < fUpdates->Count(); ++i) {
            TcBaseUpdate& update = fUpdates->Items(i);
            // Self is stored as a TcBaseUpdate pointer, the same type that Run casts it back to.
            fSteps.push_back(VmdUpdate{&update, update.Version(), &DoExecute, &DoCheck});
        }
        // Addresses are taken only after fSteps is filled, as a growing vector can move its
        // elements. fItems points into fSteps and fList.Items into fItems, so neither vector may
        // change afterwards.
        for (const VmdUpdate& step : fSteps)
            fItems.push_back(&step);
        fList.Name = fUpdates->Name().c_str();
        fList.RegistryName = fUpdates->RegistryName().c_str();
        fList.RegistryValue = fUpdates->RegistryValue().c_str();
        fList.MaxSupportedVersion = fUpdates->MaxSupportedVersion();
        // A start value; the tool writes into this field through
        // TcPluginUpdates::SetCurrentVersion.
        fList.CurrentVersion = 0;
        fList.Count = static_cast<int32_t>(fItems.size());
        fList.Items = fItems.data();
    }
    // A copied list would still point into the vectors of the object it came from.
    TcUpdatesExport(const TcUpdatesExport&) = delete;
    TcUpdatesExport& operator=(const TcUpdatesExport&) = delete;

    VmdUpdates* List() noexcept { return &fList; }

private:
    // Shared body of both entry points. The context is built inside the try block because its
    // constructor already calls into the tool. EUpdateError is caught before its base
    // std::exception so that its kind reaches the tool.
    static int32_t Run(void* aSelf, const VmdUpdateContext* aContext, const VmdError* aError, bool aCheck) {
        try {
            plugin_detail::ImportedContext context(aContext);
            auto* update = static_cast<TcBaseUpdate*>(aSelf);
            if (aCheck)
                update->Check(context);
            else
                update->Execute(context);
            return 0;
        } catch (const EUpdateError& e) {
            return plugin_detail::Report(aError, e, e.Kind());
        } catch (const std::exception& e) {
            return plugin_detail::Report(aError, e, VMD_OTHER_ERROR);
        } catch (...) {
            return plugin_detail::Report(aError, std::runtime_error("Unknown error in the update step."),
                                         VMD_OTHER_ERROR);
        }
    }
    static int32_t DoExecute(void* aSelf, const VmdUpdateContext* aContext, const VmdError* aError) {
        return Run(aSelf, aContext, aError, false);
    }
    static int32_t DoCheck(void* aSelf, const VmdUpdateContext* aContext, const VmdError* aError) {
        return Run(aSelf, aContext, aError, true);
    }

    std::unique_ptr<TcUpdates> fUpdates;
    std::vector<VmdUpdate> fSteps;
    std::vector<const VmdUpdate*> fItems;
    VmdUpdates fList{};
};

} // namespace vor
