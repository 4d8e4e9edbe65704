// One registered handler ("rule"): its priority and the method it calls.
//
// A method is one of a fixed set of signatures (`TRuleInfoType`); the record
// keeps the kind and the method together, and each typed getter answers the
// method when the kind matches and an empty method otherwise, so a handler
// list never calls a method with the wrong arguments.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <variant>

#include "core/strings.hpp"
#include "db/dataset/data_set.hpp"
#include "db/db_errors.hpp"
#include "platform/views/rule_types.hpp"

namespace vor {

// Declarations are enough here, because the signatures below use these classes only through
// references and pointers.
class TcRules;
class TcBaseFrameHandler;

using TcEmptyMethod = std::function<void()>;
using TcNotifyMethod = std::function<void(TcRules& aSender)>;
using TcCloseQueryMethod = std::function<void(TcRules& aSender, bool aFormCancelled)>;
using TcCloseQuery4Method = std::function<bool(bool aFormCancelled)>;
using TcDatasetNotifyMethod = std::function<void(TDataSet& aDataSet)>;
using TcDatasetErrorMethod = std::function<void(EDatabaseError& aError, TDataAction& aAction)>;
using TcFilterRecordMethod = std::function<void(bool& aAccept)>;
using TcFieldNotifyMethod = std::function<void(TField& aSender)>;
using TcFieldGetTextMethod = std::function<void(TField& aSender, std::string& aText, bool aDisplayText)>;
using TcFieldSetTextMethod = std::function<void(TField& aSender, const std::string& aText)>;
using TcFrameMethod = std::function<void(TcBaseFrameHandler*& aFrameHandler)>;
using TcUpdateFrameMethod = std::function<void(uint8_t& aState, uint8_t& aCacheState)>;
using TcStringListMethod = std::function<void(TStringList& aParams)>;

// Pairs a priority with one method whose kind is fixed by the constructor that was chosen. Handler
// lists own these objects and hand them to callers as const.
class TcRuleInfo {
public:
    // The order is tied to the variant fEvent: Kind() turns the variant's index into one of these
    // values. A new signature needs an enumerator and a variant alternative at matching positions,
    // and ritProcessEvent must stay the only gap.
    enum TRuleInfoType : uint8_t {
        ritEmptyEvent,
        ritNotifyEvent,
        ritCloseQueryEvent,
        ritCloseQuery4Event,
        //! A process method (integer list, refresh flag); never stored.
        ritProcessEvent,
        // From here on a value is one more than the index of its variant alternative: this is 5,
        // its method type sits at index 4.
        ritDatasetNotifyEvent,
        ritDataSetErrorEvent,
        ritFilterRecordEvent,
        ritFieldNotifyEvent,
        ritFieldGetTextEvent,
        ritFieldSetTextEvent,
        ritFrameEvent,
        ritUpdateFrameEvent,
        ritStringListEvent,
    };

    // The type of the method passed selects the overload and with it the stored alternative. The
    // method is taken by value and moved in, so a temporary is not copied.
    TcRuleInfo(TRulePriority aPriority, TcEmptyMethod aEvent)
        : Priority(aPriority), fEvent(std::move(aEvent)) {}
    TcRuleInfo(TRulePriority aPriority, TcNotifyMethod aEvent)
        : Priority(aPriority), fEvent(std::move(aEvent)) {}
    TcRuleInfo(TRulePriority aPriority, TcCloseQueryMethod aEvent)
        : Priority(aPriority), fEvent(std::move(aEvent)) {}
    // A bare lambda taking a bool by value and returning bool also fits TcFilterRecordMethod,
    // because a std::function returning void discards results. Wrap it in TcCloseQuery4Method to
    // keep the call unambiguous.
    TcRuleInfo(TRulePriority aPriority, TcCloseQuery4Method aEvent)
        : Priority(aPriority), fEvent(std::move(aEvent)) {}
    TcRuleInfo(TRulePriority aPriority, TcDatasetNotifyMethod aEvent)
        : Priority(aPriority), fEvent(std::move(aEvent)) {}
    TcRuleInfo(TRulePriority aPriority, TcDatasetErrorMethod aEvent)
        : Priority(aPriority), fEvent(std::move(aEvent)) {}
    // The method answers through its bool reference, whereas a CloseQuery4 method answers through
    // its return value.
    TcRuleInfo(TRulePriority aPriority, TcFilterRecordMethod aEvent)
        : Priority(aPriority), fEvent(std::move(aEvent)) {}
    TcRuleInfo(TRulePriority aPriority, TcFieldNotifyMethod aEvent)
        : Priority(aPriority), fEvent(std::move(aEvent)) {}
    TcRuleInfo(TRulePriority aPriority, TcFieldGetTextMethod aEvent)
        : Priority(aPriority), fEvent(std::move(aEvent)) {}
    TcRuleInfo(TRulePriority aPriority, TcFieldSetTextMethod aEvent)
        : Priority(aPriority), fEvent(std::move(aEvent)) {}
    TcRuleInfo(TRulePriority aPriority, TcFrameMethod aEvent)
        : Priority(aPriority), fEvent(std::move(aEvent)) {}
    TcRuleInfo(TRulePriority aPriority, TcUpdateFrameMethod aEvent)
        : Priority(aPriority), fEvent(std::move(aEvent)) {}
    TcRuleInfo(TRulePriority aPriority, TcStringListMethod aEvent)
        : Priority(aPriority), fEvent(std::move(aEvent)) {}

    TRuleInfoType Kind() const noexcept {
        // The alternatives of the variant are listed in the order of the
        // kinds, with the never stored process kind left out.
        const auto index = static_cast<uint8_t>(fEvent.index());
        // Indexes 0 to 3 are used as they are and later ones move up by one: 3 stays
        // ritCloseQuery4Event, 4 becomes 5, ritDatasetNotifyEvent, and 12 becomes 13,
        // ritStringListEvent.
        return static_cast<TRuleInfoType>(index < ritProcessEvent ? index : index + 1);
    }

    // Test the result of a getter as a bool before calling it, since calling an empty
    // std::function throws. The reference points into this object when the kind matches, so it
    // must not outlive the rule info.
    const TcEmptyMethod& EmptyEvent() const noexcept { return Get<TcEmptyMethod>(); }
    const TcNotifyMethod& NotifyEvent() const noexcept { return Get<TcNotifyMethod>(); }
    const TcCloseQueryMethod& CloseQueryEvent() const noexcept { return Get<TcCloseQueryMethod>(); }
    const TcCloseQuery4Method& CloseQuery4Event() const noexcept { return Get<TcCloseQuery4Method>(); }
    const TcDatasetNotifyMethod& DatasetNotifyEvent() const noexcept { return Get<TcDatasetNotifyMethod>(); }
    const TcDatasetErrorMethod& DatasetErrorEvent() const noexcept { return Get<TcDatasetErrorMethod>(); }
    const TcFilterRecordMethod& FilterRecordEvent() const noexcept { return Get<TcFilterRecordMethod>(); }
    const TcFieldNotifyMethod& FieldNotifyEvent() const noexcept { return Get<TcFieldNotifyMethod>(); }
    const TcFieldGetTextMethod& FieldGetTextEvent() const noexcept { return Get<TcFieldGetTextMethod>(); }
    const TcFieldSetTextMethod& FieldSetTextEvent() const noexcept { return Get<TcFieldSetTextMethod>(); }
    const TcFrameMethod& FrameEvent() const noexcept { return Get<TcFrameMethod>(); }
    const TcUpdateFrameMethod& UpdateFrameEvent() const noexcept { return Get<TcUpdateFrameMethod>(); }
    const TcStringListMethod& StringListEvent() const noexcept { return Get<TcStringListMethod>(); }

    // TcEventHandler::Add compares this once, on insertion; a list is not sorted again afterwards.
    TRulePriority Priority;

private:
    // Looks the method up by type. get_if answers null for another kind, where std::get would
    // throw and, inside this noexcept function, end the program.
    template <class M> const M& Get() const noexcept {
        // One shared empty method per signature. Being static, it can be returned by reference
        // without dangling.
        static const M kEmpty;
        const M* method = std::get_if<M>(&fEvent);
        return method ? *method : kEmpty;
    }

    // Every alternative must be a distinct type, because get_if by type does not compile when the
    // type occurs twice. Two events with the same signature therefore have to share one kind.
    std::variant<TcEmptyMethod, TcNotifyMethod, TcCloseQueryMethod, TcCloseQuery4Method,
                 TcDatasetNotifyMethod, TcDatasetErrorMethod, TcFilterRecordMethod, TcFieldNotifyMethod,
                 TcFieldGetTextMethod, TcFieldSetTextMethod, TcFrameMethod, TcUpdateFrameMethod,
                 TcStringListMethod>
        fEvent;
};

} // namespace vor
