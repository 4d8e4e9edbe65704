// The object lists a program hands to scripts ("TcBaseList", "TcList").
// A script sees objects by their class, so a list goes to a script as a view
// that knows the script class of its elements: an object of another class
// is refused when the script adds or stores it.
//
//     TcList<TcFrameDef>& frames = ...;
//     TcScriptListOf<TcFrameDef> view(frames, "TcFrameDef");
//     args.push_back(pascal::Arg::Object(&view, "TcList"));
//
// The list owns what it holds: an object a script adds is the list's from
// then on, one the script removes becomes the script's.
#pragma once

#include <string>

#include "core/lists.hpp"

namespace vor {

class IcScriptList {
public:
    virtual ~IcScriptList() = default;
    //! The script class of the elements.
    virtual const std::string& ElementClass() const = 0;
    virtual int32_t Count() const = 0;
    virtual void* Get(int32_t aIndex) const = 0;
    virtual void Set(int32_t aIndex, void* aObject) = 0;
    virtual int32_t Add(void* aObject) = 0;
    virtual int32_t IndexOf(const void* aObject) const = 0;
    //! Takes the object out of the list (it is not freed).
    virtual void RemoveAt(int32_t aIndex) = 0;
    //! Takes the object out and frees it.
    virtual void KillAt(int32_t aIndex) = 0;
};

template <class T> class TcScriptListOf : public IcScriptList {
public:
    TcScriptListOf(TcList<T>& aList, std::string aElementClass)
        : fList(aList), fElementClass(std::move(aElementClass)) {}
    const std::string& ElementClass() const override { return fElementClass; }
    int32_t Count() const override { return fList.Count(); }
    void* Get(int32_t aIndex) const override { return fList.Objects(aIndex); }
    void Set(int32_t aIndex, void* aObject) override { fList.SetObject(aIndex, static_cast<T*>(aObject)); }
    int32_t Add(void* aObject) override { return fList.Add(static_cast<T*>(aObject)); }
    int32_t IndexOf(const void* aObject) const override {
        return fList.IndexOf(static_cast<const T*>(aObject));
    }
    void RemoveAt(int32_t aIndex) override { fList.RemoveAt(aIndex); }
    void KillAt(int32_t aIndex) override { fList.KillAt(aIndex); }

private:
    TcList<T>& fList;
    std::string fElementClass;
};

} // namespace vor
