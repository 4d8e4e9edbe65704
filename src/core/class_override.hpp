// A replaceable class: a factory that a program's start-up replaces with a
// subclass, where the most derived installed class wins whatever the order
// of the calls. `ResolveClassOverride<C>()` installs C unless the class in
// place already derives from C (then the more derived one stays); a class
// not derived from the base cannot be installed at all.
//
// The "derives from" test runs at run time without an instance: throwing a
// pointer of the current class and catching it as a pointer to the candidate
// succeeds exactly when the candidate is a public base (or the class itself).
//
// Installing belongs to start-up, before threads that create objects run.
#pragma once

#include <concepts>
#include <memory>
#include <typeinfo>

namespace vor {

template <class Base, class... Args> class TcClassOverride {
public:
    //! Starts with Base itself as the class.
    TcClassOverride() requires std::constructible_from<Base, Args...> { Set<Base>(); }

    template <class C>
    requires std::derived_from<C, Base> && std::constructible_from<C, Args...>
    void ResolveClassOverride() {
        if (!DerivesFrom<C>()) Set<C>();
    }

    //! True when the installed class is C or derives from it.
    template <class C> bool DerivesFrom() const {
        try {
            fThrow();
        } catch (C*) {
            return true;
        } catch (...) {
        }
        return false;
    }

    std::unique_ptr<Base> Create(Args... aArgs) const { return fCreate(std::forward<Args>(aArgs)...); }
    const std::type_info& ClassType() const noexcept { return *fType; }

private:
    template <class C> void Set() {
        fCreate = [](Args... aArgs) -> std::unique_ptr<Base> {
            return std::make_unique<C>(std::forward<Args>(aArgs)...);
        };
        fThrow = [] { throw static_cast<C*>(nullptr); };
        fType = &typeid(C);
    }

    std::unique_ptr<Base> (*fCreate)(Args...) = nullptr;
    void (*fThrow)() = nullptr;
    const std::type_info* fType = nullptr;
};

} // namespace vor
