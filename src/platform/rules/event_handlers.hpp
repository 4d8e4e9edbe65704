// Handler lists: per event one list of rule infos, kept in priority order
// (lower priority values first, equal priorities in registration order),
// and run in that order. A handler's exception ends the run and reaches
// the event's caller.
//
// One class per event signature; a list calls each stored method with the
// arguments of its kind and skips a kind it cannot call.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/rules/rule_info.hpp"

namespace vor {

class TcDatasetRules;

class TcEventHandler {
public:
    explicit TcEventHandler(TRuleType aRuleType) : fRuleType(aRuleType) {}
    virtual ~TcEventHandler() = default;
    TcEventHandler(const TcEventHandler&) = delete;
    TcEventHandler& operator=(const TcEventHandler&) = delete;

    TRuleType RuleType() const noexcept { return fRuleType; }
    //! Goes before the first rule of a greater priority value, else at the end.
    void Add(TcRuleInfo aRuleInfo);
    int Count() const noexcept { return static_cast<int>(fRuleInfos.size()); }
    const TcRuleInfo& RuleInfo(int aIndex) const { return *fRuleInfos.at(static_cast<size_t>(aIndex)); }

protected:
    //! Calls aCall for every rule info in list order. A rule added while the
    //! list runs is visited when it lands behind the current one.
    template <class F> void ForEach(F&& aCall) const {
        for (size_t i = 0; i < fRuleInfos.size(); ++i) {
            const TcRuleInfo* info = fRuleInfos[i].get();
            aCall(*info);
            // Keep the walk on the rule just run when one was inserted before it.
            while (i < fRuleInfos.size() && fRuleInfos[i].get() != info)
                ++i;
        }
    }

private:
    std::vector<std::unique_ptr<TcRuleInfo>> fRuleInfos;
    TRuleType fRuleType;
};

//! Form and wizard notifications: notify and empty methods.
class TcNotify_EventHandler : public TcEventHandler {
public:
    using TcEventHandler::TcEventHandler;
    void Run(TcRules& aSender) const;
};

//! Close queries: answers whether closing may go on.
class TcCloseQuery_EventHandler : public TcEventHandler {
public:
    using TcEventHandler::TcEventHandler;
    //! A close-query method is always called; a CloseQuery4 method only
    //! while the answer is still true, and its answer becomes the answer.
    bool Run(TcRules& aSender, bool aFormCancelled) const;
};

class TcDataset_EventHandler : public TcEventHandler {
public:
    TcDataset_EventHandler(TRuleType aRuleType, TcDatasetRules* aRules)
        : TcEventHandler(aRuleType), fRules(aRules) {}
    TcDatasetRules* Rules() const noexcept { return fRules; }
    void Run(TDataSet& aDataSet) const;

private:
    TcDatasetRules* fRules;
};

class TcDatasetError_EventHandler : public TcEventHandler {
public:
    using TcEventHandler::TcEventHandler;
    void Run(EDatabaseError& aError, TDataAction& aAction) const;
};

class TcFilterRecord_EventHandler : public TcEventHandler {
public:
    using TcEventHandler::TcEventHandler;
    void Run(bool& aAccept) const;
};

//! A list of one action, field or step: the identifier is upper-cased.
class TcIdentifierEventHandler : public TcEventHandler {
public:
    TcIdentifierEventHandler(TRuleType aRuleType, std::string aIdentifier)
        : TcEventHandler(aRuleType), fIdentifier(std::move(aIdentifier)) {}
    const std::string& Identifier() const noexcept { return fIdentifier; }

private:
    std::string fIdentifier;
};

class TcField_EventHandler : public TcIdentifierEventHandler {
public:
    using TcIdentifierEventHandler::TcIdentifierEventHandler;
    void Run(TField& aSender) const;
};

class TcFieldGetText_EventHandler : public TcIdentifierEventHandler {
public:
    using TcIdentifierEventHandler::TcIdentifierEventHandler;
    void Run(TField& aSender, std::string& aText, bool aDisplayText) const;
};

class TcFieldSetText_EventHandler : public TcIdentifierEventHandler {
public:
    using TcIdentifierEventHandler::TcIdentifierEventHandler;
    void Run(TField& aSender, const std::string& aText) const;
};

class TcAction_EventHandler : public TcIdentifierEventHandler {
public:
    using TcIdentifierEventHandler::TcIdentifierEventHandler;
    void Run(TcRules& aSender) const;
};

class TcFrame_EventHandler : public TcIdentifierEventHandler {
public:
    using TcIdentifierEventHandler::TcIdentifierEventHandler;
    void Run(TcBaseFrameHandler*& aFrameHandler) const;
};

class TcUpdateFrameEvent_EventHandler : public TcIdentifierEventHandler {
public:
    using TcIdentifierEventHandler::TcIdentifierEventHandler;
    void Run(uint8_t& aState, uint8_t& aCacheState) const;
};

class TcStringListEvent_EventHandler : public TcIdentifierEventHandler {
public:
    using TcIdentifierEventHandler::TcIdentifierEventHandler;
    void Run(TStringList& aParams) const;
};

} // namespace vor
