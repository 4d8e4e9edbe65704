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
    using TFactory = std::unique_ptr<Base> (*)(Args...);

    //! Starts with Base itself as the class; where Base is not made itself
    //! (abstract, or made through a creation function) without a class:
    //! `Assigned` is false until one is installed. (One unconstrained
    //! constructor: a constrained one would be checked wherever the class is
    //! named, also where Base is still incomplete.)
    TcClassOverride() {
        if constexpr (std::constructible_from<Base, Args...>) Set<Base>();
    }

    template <class C>
    requires std::derived_from<C, Base> && std::constructible_from<C, Args...>
    void ResolveClassOverride() {
        if (!DerivesFrom<C>()) Set<C>();
    }
    //! The same for a class made through its own creation function.
    template <class C>
    requires std::derived_from<C, Base>
    void ResolveClassOverride(TFactory aCreate) {
        if (aCreate && !DerivesFrom<C>()) Set<C>(aCreate);
    }

    bool Assigned() const noexcept { return fCreate != nullptr; }

    //! True when the installed class is C or derives from it.
    template <class C> bool DerivesFrom() const {
        if (!fThrow) return false;
        try {
            fThrow();
        } catch (C*) {
            return true;
        } catch (...) {
        }
        return false;
    }

    //! A new object of the installed class; nullptr while none is installed.
    std::unique_ptr<Base> Create(Args... aArgs) const {
        return fCreate ? fCreate(std::forward<Args>(aArgs)...) : nullptr;
    }
    //! The installed class; Base while none is installed.
    const std::type_info& ClassType() const noexcept { return fType ? *fType : typeid(Base); }

private:
    template <class C> void Set() {
        Set<C>([](Args... aArgs) -> std::unique_ptr<Base> {
            return std::make_unique<C>(std::forward<Args>(aArgs)...);
        });
    }
    template <class C> void Set(TFactory aCreate) {
        fCreate = aCreate;
        fThrow = [] { throw static_cast<C*>(nullptr); };
        fType = &typeid(C);
    }

    TFactory fCreate = nullptr;
    void (*fThrow)() = nullptr;
    const std::type_info* fType = nullptr;
};

} // namespace vor
