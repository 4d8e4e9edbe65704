// Attribute definitions of the view-definition language: for every block
// kind a table of the names its property lines may use, the keywords that
// open its sub-blocks, how each value is read, checked and stored, which
// attributes are required or deprecated, and an HTML help text. A
// definition keeps its values in a `TcViewAttributes` container over its
// class's table; an attribute's position in the table is its fixed index.
#pragma once

#include <bitset>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/ini_string_list.hpp"
#include "core/strings.hpp"
#include "core/variables.hpp"
#include "platform/views/block_pool.hpp"
#include "platform/views/rule_types.hpp"
#include "platform/views/view_types.hpp"

namespace vor {

class TcViewAttributesDef;

// Value holders: one per attribute that has a value in one definition.

//! A callback run on the written value before it is stored; it may change it.
using TCallbackAttribute = std::function<void(IViewParser& aParser, std::string& aValue)>;
//! Makes the child definition of a sub-block; returns it (not owned by the caller).
using TOnCreateDef = std::function<IViewDef*(IViewParser& aParser)>;
//! The callbacks of one holder, in the order they were registered.
using TCallbackAttributes = std::vector<TCallbackAttribute, TcPoolAllocator<TCallbackAttribute>>;

class TcAttributeData {
public:
    VOR_POOL_ALLOCATED
    virtual ~TcAttributeData() = default;
    virtual void SetValue(std::string aValue) { fValue = std::move(aValue); }
    virtual void Assign(const TcAttributeData& aData) { fValue = aData.fValue; }
    // What the kinds of holders add; nothing for a plain value.
    virtual TStringList* StringList() noexcept { return nullptr; }
    virtual TcVariables* Variables() noexcept { return nullptr; }
    virtual TCallbackAttributes* Callbacks() noexcept { return nullptr; }
    virtual TOnCreateDef* CreateDefCallback() noexcept { return nullptr; }
    virtual void SetFieldProperties(TcIniStringList*) noexcept {}
    std::string fValue;
};

class TcMethodAttributeData : public TcAttributeData {
public:
    //! A value written in parentheses is stored without them and marks the
    //! method as not one of the code script.
    void SetValue(std::string aValue) override;
    void Assign(const TcAttributeData& aData) override;
    bool fIsCodeScriptMethod = false;
};

class TcStringListAttributeData : public TcAttributeData {
public:
    void Assign(const TcAttributeData& aData) override;
    TStringList* StringList() noexcept override { return &fStringList; }
    TStringList fStringList;
};

class TcVariablesAttributeData : public TcAttributeData {
public:
    void Assign(const TcAttributeData& aData) override;
    TcVariables* Variables() noexcept override { return &fVariables; }
    TcVariables fVariables;
};

class TcCallbackAttributeData : public TcAttributeData {
public:
    void Assign(const TcAttributeData& aData) override;
    TCallbackAttributes* Callbacks() noexcept override { return &fOnSetValues; }
    TCallbackAttributes fOnSetValues;
};

class TcSubDefAttributeDefData : public TcCallbackAttributeData {
public:
    void Assign(const TcAttributeData& aData) override;
    TOnCreateDef* CreateDefCallback() noexcept override { return &fOnCreateDef; }
    TOnCreateDef fOnCreateDef;
};

class TcFieldPropertiesAttributeData : public TcAttributeData {
public:
    void Assign(const TcAttributeData& aData) override;
    void SetFieldProperties(TcIniStringList* aList) noexcept override { fFieldProperties = aList; }
    //! The owning dataset definition's list (not owned).
    TcIniStringList* fFieldProperties = nullptr;
};

// Attribute definitions.

class TcSimpleAttributeDef {
public:
    enum TOptions : uint8_t {
        saMethod,
        saRequired,
        saDeprecated,
        saInternal,
        saIsAlias,
        saDisabled,
        saHidden,
        saAllowSubProperty,
        saIsSubProperty,
        saAdvancedFeature
    };

    explicit TcSimpleAttributeDef(std::string_view aName);
    virtual ~TcSimpleAttributeDef() = default;
    //! A copy of the same class with every field.
    virtual std::unique_ptr<TcSimpleAttributeDef> Clone() const;

    virtual void SetValue(TcAttributeData& aData, IViewParser& aParser) const;
    void AssignValue(TcAttributeData& aData, std::string aValue, bool aChecked) const;
    //! aParser may be absent: the check then raises where it would record.
    virtual std::string CheckValue(const std::string& aValue, IViewParser* aParser) const;
    virtual void Check(IViewParser& aParser, const TcAttributeData* aData) const;
    virtual std::unique_ptr<TcAttributeData> CreateData() const;
    virtual bool IsDefinedAsProperty() const { return true; }
    virtual bool IsDefinedAsSubDef() const { return false; }
    virtual void GetHelpText(std::ostream& aOutput, bool aSuppressNameAndDescription) const;

    TcSimpleAttributeDef& SetRequired(std::string_view aMessage = {});
    TcSimpleAttributeDef& SetDeprecated(std::string_view aMessage = {});
    TcSimpleAttributeDef& SetDescription(std::string_view aDescription);
    TcSimpleAttributeDef& SetDefault(std::string_view aValue);
    TcSimpleAttributeDef& SetInternal();
    TcSimpleAttributeDef& SetDisabled();
    TcSimpleAttributeDef& SetHidden();
    TcSimpleAttributeDef& SetAdvancedFeature();
    TcSimpleAttributeDef& SetAllowSubProperty();
    TcSimpleAttributeDef& SetIsSubProperty();

    bool Has(TOptions aOption) const noexcept { return fOptions.test(aOption); }
    const std::string& Name() const noexcept { return fName; }
    const std::string& Identifier() const noexcept { return fIdentifier; }
    const std::string& Description() const noexcept { return fDescription; }
    const std::string& DefaultValue() const noexcept { return fDefaultValue; }
    //! For an alias: the index of its target in the table.
    int TargetIndex() const noexcept { return fTargetIndex; }

protected:
    friend class TcViewAttributesDef;
    std::bitset<10> fOptions;
    std::string fName;
    std::string fIdentifier;
    std::string fDescription;
    std::string fRequiredMessage;
    TViewParseMessageType fRequiredMessageType = vpmError;
    std::string fDefaultValue;
    std::string fDeprecatedMessage;
    int fTargetIndex = -1;
};

//! Declares Clone for a subclass.
#define VOR_ATTRIBUTE_CLONE(Class)                                                                           \
    std::unique_ptr<TcSimpleAttributeDef> Clone() const override {                                           \
        return std::make_unique<Class>(*this);                                                               \
    }

class TcUppercasedAttributeDef : public TcSimpleAttributeDef {
public:
    using TcSimpleAttributeDef::TcSimpleAttributeDef;
    VOR_ATTRIBUTE_CLONE(TcUppercasedAttributeDef)
    std::string CheckValue(const std::string& aValue, IViewParser* aParser) const override;
};

class TcIntegerAttributeDef : public TcSimpleAttributeDef {
public:
    using TcSimpleAttributeDef::TcSimpleAttributeDef;
    VOR_ATTRIBUTE_CLONE(TcIntegerAttributeDef)
    std::string CheckValue(const std::string& aValue, IViewParser* aParser) const override;
    void GetHelpText(std::ostream& aOutput, bool aSuppressNameAndDescription) const override;
};

class TcMethodAttributeDef : public TcUppercasedAttributeDef {
public:
    TcMethodAttributeDef(std::string_view aName, TRuleType aRuleType)
        : TcUppercasedAttributeDef(aName), fRuleType(aRuleType) {}
    VOR_ATTRIBUTE_CLONE(TcMethodAttributeDef)
    std::unique_ptr<TcAttributeData> CreateData() const override;
    void GetHelpText(std::ostream& aOutput, bool aSuppressNameAndDescription) const override;
    TRuleType RuleType() const noexcept { return fRuleType; }

private:
    TRuleType fRuleType;
};

class TcMultiLine_EnterSeparatedAttributeDef : public TcSimpleAttributeDef {
public:
    TcMultiLine_EnterSeparatedAttributeDef(std::string_view aName, TCommentType aCommentType)
        : TcSimpleAttributeDef(aName), fCommentType(aCommentType) {}
    VOR_ATTRIBUTE_CLONE(TcMultiLine_EnterSeparatedAttributeDef)
    void SetValue(TcAttributeData& aData, IViewParser& aParser) const override;
    void GetHelpText(std::ostream& aOutput, bool aSuppressNameAndDescription) const override;

private:
    TCommentType fCommentType;
};

class TcMultiLine_SpaceSeparatedAttributeDef : public TcSimpleAttributeDef {
public:
    using TcSimpleAttributeDef::TcSimpleAttributeDef;
    VOR_ATTRIBUTE_CLONE(TcMultiLine_SpaceSeparatedAttributeDef)
    void SetValue(TcAttributeData& aData, IViewParser& aParser) const override;
    void GetHelpText(std::ostream& aOutput, bool aSuppressNameAndDescription) const override;
};

class TcMultiLine_StringListAttributeDef : public TcSimpleAttributeDef {
public:
    TcMultiLine_StringListAttributeDef(std::string_view aName, char aSeparator)
        : TcSimpleAttributeDef(aName), fSeparator(aSeparator) {}
    VOR_ATTRIBUTE_CLONE(TcMultiLine_StringListAttributeDef)
    void SetValue(TcAttributeData& aData, IViewParser& aParser) const override;
    std::unique_ptr<TcAttributeData> CreateData() const override;
    void GetHelpText(std::ostream& aOutput, bool aSuppressNameAndDescription) const override;

private:
    char fSeparator;
};

class TcStringListAttributeDef : public TcSimpleAttributeDef {
public:
    using TcSimpleAttributeDef::TcSimpleAttributeDef;
    VOR_ATTRIBUTE_CLONE(TcStringListAttributeDef)
    void SetValue(TcAttributeData& aData, IViewParser& aParser) const override;
    std::unique_ptr<TcAttributeData> CreateData() const override;
};

class TcListAttributeDef : public TcSimpleAttributeDef {
public:
    TcListAttributeDef(std::string_view aName, std::vector<std::string> aValidSet,
                       std::vector<std::string> aValidAliases = {})
        : TcSimpleAttributeDef(aName), fValidSet(std::move(aValidSet)),
          fValidAliases(std::move(aValidAliases)) {}
    VOR_ATTRIBUTE_CLONE(TcListAttributeDef)
    std::string CheckValue(const std::string& aValue, IViewParser* aParser) const override;
    void GetHelpText(std::ostream& aOutput, bool aSuppressNameAndDescription) const override;
    //! The list check under another name in the messages.
    std::string CheckListValue(const std::string& aValue, IViewParser* aParser, std::string_view aName) const;

protected:
    std::vector<std::string> fValidSet;
    std::vector<std::string> fValidAliases;
};

class TcYNAttributeDef : public TcListAttributeDef {
public:
    explicit TcYNAttributeDef(std::string_view aName)
        : TcListAttributeDef(aName, {"Y", "N"}, {"YES", "NO"}) {}
    VOR_ATTRIBUTE_CLONE(TcYNAttributeDef)
};

class TcYNPermissionAttributeDef : public TcYNAttributeDef {
public:
    using TcYNAttributeDef::TcYNAttributeDef;
    VOR_ATTRIBUTE_CLONE(TcYNPermissionAttributeDef)
    void SetValue(TcAttributeData& aData, IViewParser& aParser) const override;
    std::string CheckValue(const std::string& aValue, IViewParser* aParser) const override;
    void GetHelpText(std::ostream& aOutput, bool aSuppressNameAndDescription) const override;
};

class TcVariablesAttributeDef : public TcSimpleAttributeDef {
public:
    using TcSimpleAttributeDef::TcSimpleAttributeDef;
    VOR_ATTRIBUTE_CLONE(TcVariablesAttributeDef)
    void SetValue(TcAttributeData& aData, IViewParser& aParser) const override;
    std::unique_ptr<TcAttributeData> CreateData() const override;
    void GetHelpText(std::ostream& aOutput, bool aSuppressNameAndDescription) const override;
};

class TcCallbackAttributeDef : public TcSimpleAttributeDef {
public:
    using TcSimpleAttributeDef::TcSimpleAttributeDef;
    VOR_ATTRIBUTE_CLONE(TcCallbackAttributeDef)
    void SetValue(TcAttributeData& aData, IViewParser& aParser) const override;
    std::unique_ptr<TcAttributeData> CreateData() const override;
};

class TcSubDefAttributeDef : public TcCallbackAttributeDef {
public:
    enum TType : uint8_t { sdaProperty, sdaSubDef, sdaBoth };
    //! aAttributesDef is the child block's table (built before this one).
    TcSubDefAttributeDef(std::string_view aName, const TcViewAttributesDef* aAttributesDef, TType aType)
        : TcCallbackAttributeDef(aName), fAttributesDef(aAttributesDef), fType(aType) {}
    VOR_ATTRIBUTE_CLONE(TcSubDefAttributeDef)
    std::unique_ptr<TcAttributeData> CreateData() const override;
    bool IsDefinedAsProperty() const override { return fType != sdaSubDef; }
    bool IsDefinedAsSubDef() const override { return fType != sdaProperty; }
    void GetHelpText(std::ostream& aOutput, bool aSuppressNameAndDescription) const override;
    //! The child block's table.
    const TcViewAttributesDef* AttributesDef() const noexcept { return fAttributesDef; }

private:
    const TcViewAttributesDef* fAttributesDef;
    TType fType;
};

class TcFieldPropertiesAttributeDef : public TcSimpleAttributeDef {
public:
    enum TValueType : uint8_t { vtSingleValue, vtMultiLine_EnterSeparated };
    TcFieldPropertiesAttributeDef(std::string_view aName, TValueType aValueType)
        : TcSimpleAttributeDef(aName), fValueType(aValueType) {}
    TcFieldPropertiesAttributeDef(const TcFieldPropertiesAttributeDef& aOther);
    VOR_ATTRIBUTE_CLONE(TcFieldPropertiesAttributeDef)
    void SetValue(TcAttributeData& aData, IViewParser& aParser) const override;
    std::unique_ptr<TcAttributeData> CreateData() const override;
    void GetHelpText(std::ostream& aOutput, bool aSuppressNameAndDescription) const override;
    //! The values are checked by a definition of this kind (same name).
    TcFieldPropertiesAttributeDef& SetValueCheckingDef(std::unique_ptr<TcSimpleAttributeDef> aDef);

private:
    TValueType fValueType;
    std::unique_ptr<TcSimpleAttributeDef> fValueCheckingDef;
};

//! A hash of identifiers without regard to the case of ASCII letters, so a
//! table is searched with the written name as it stands.
struct TcIdentifierHash {
    using is_transparent = void;
    //! Eight bytes at a time; setting bit 5 of each byte folds the case of
    //! the ASCII letters (other bytes may collide, equality decides).
    size_t operator()(std::string_view aText) const noexcept {
        constexpr uint64_t kFold = 0x2020202020202020ull;
        uint64_t h = 0x9E3779B97F4A7C15ull ^ aText.size();
        size_t i = 0;
        for (; i + 8 <= aText.size(); i += 8) {
            uint64_t w;
            std::memcpy(&w, aText.data() + i, 8);
            h = (h ^ (w | kFold)) * 0xFF51AFD7ED558CCDull;
            h ^= h >> 32;
        }
        if (i < aText.size()) {
            uint64_t w = 0;
            std::memcpy(&w, aText.data() + i, aText.size() - i);
            h = (h ^ (w | (kFold >> (8 * (8 - (aText.size() - i)))))) * 0xFF51AFD7ED558CCDull;
            h ^= h >> 32;
        }
        return static_cast<size_t>(h);
    }
};

//! The attribute table of one block kind; built once, read-only after.
class TcViewAttributesDef {
public:
    TcViewAttributesDef(std::vector<TViewTokenKind> aOpenTokens, std::vector<TViewTokenKind> aCloseTokens)
        : fOpenTokens(std::move(aOpenTokens)), fCloseTokens(std::move(aCloseTokens)) {}
    TcViewAttributesDef(const TcViewAttributesDef&) = delete;
    TcViewAttributesDef& operator=(const TcViewAttributesDef&) = delete;

    //! Appends; a second attribute of the same identifier raises
    //! "Attribute %s already defined." (a fault of the table).
    template <class T, class... Args> T& Add(Args&&... aArgs) {
        auto def = std::make_unique<T>(std::forward<Args>(aArgs)...);
        T& ref = *def;
        DoAdd(std::move(def));
        return ref;
    }
    //! Appends a sub-property attribute (identifier "SUB_" + name).
    template <class T, class... Args> T& AddSubProperty(Args&&... aArgs) {
        auto def = std::make_unique<T>(std::forward<Args>(aArgs)...);
        def->SetIsSubProperty();
        T& ref = *def;
        DoAdd(std::move(def));
        return ref;
    }
    //! An alias of the named attribute of this table.
    TcSimpleAttributeDef& AddAlias(std::string_view aName, std::string_view aTargetName,
                                   bool aSubProperty = false);
    //! Appends a copy of every definition of the other table.
    void Assign(const TcViewAttributesDef& aOther);
    //! Appends internal "AppendedDef<n>" entries until the table holds aIndex entries.
    void PadAttributesDef(int aIndex);

    bool OpenendBy(TViewTokenKind aToken) const;
    bool ClosedBy(TViewTokenKind aToken) const;
    int Count() const noexcept { return static_cast<int>(fAttributesDef.size()); }
    //! The definition at the index (an alias yields its target).
    const TcSimpleAttributeDef& GetDef(int aIndex) const;
    //! The definition at the index itself (aliases not followed).
    const TcSimpleAttributeDef& RawDef(int aIndex) const {
        return *fAttributesDef.at(static_cast<size_t>(aIndex));
    }
    TcSimpleAttributeDef& MutableDef(std::string_view aIdentifier);
    //! Raises "Attribute %s not defined.".
    const TcSimpleAttributeDef& GetDef(std::string_view aIdentifier) const;
    //! The index of the (upper-cased) identifier, its alias followed; -1 when absent.
    int IndexOf(std::string_view aIdentifier) const;
    //! Index without following an alias; -1 when absent.
    int RawIndexOf(std::string_view aIdentifier) const;
    //! The same (kept for callers that upper-cased the identifier already).
    int RawIndexOfUpper(std::string_view aIdentifier) const { return RawIndexOf(aIdentifier); }
    const std::vector<TViewTokenKind>& OpenTokens() const noexcept { return fOpenTokens; }
    //! The indexes of the attributes that a block's closing checks (required
    //! or deprecated ones); computed once the table is complete.
    const std::vector<int>& CheckedIndexes() const;
    //! The indexes of the method (event) attributes, in table order.
    const std::vector<int>& MethodIndexes() const;

private:
    void DoAdd(std::unique_ptr<TcSimpleAttributeDef> aDef);
    std::vector<std::unique_ptr<TcSimpleAttributeDef>> fAttributesDef;
    //! Open addressing over the identifiers: a slot holds the index + 1 of
    //! an entry (0: empty) and the upper half of its hash; the size is a
    //! power of two at least twice the count. Rebuilt as entries arrive.
    struct TSlot {
        uint32_t Hash = 0;
        int32_t Entry = 0;
    };
    std::vector<TSlot> fSlots;
    void Place(int aIndex, size_t aHash);
    std::vector<TViewTokenKind> fOpenTokens;
    std::vector<TViewTokenKind> fCloseTokens;
    mutable std::once_flag fCheckedOnce;
    mutable std::vector<int> fCheckedIndexes;
    mutable std::once_flag fMethodsOnce;
    mutable std::vector<int> fMethodIndexes;
};

//! The values of one definition.
class TcViewAttributes {
public:
    explicit TcViewAttributes(const TcViewAttributesDef& aDefs);

    const TcViewAttributesDef& Defs() const noexcept { return *fDefs; }
    //! The value, or the attribute's default when it has no holder.
    const std::string& Get(int aIndex) const;
    const std::string& Get(std::string_view aIdentifier) const {
        return Get(fDefs->IndexOf(Checked(aIdentifier)));
    }
    bool HasData(int aIndex) const;
    bool HasData(std::string_view aIdentifier) const;
    TcAttributeData& GetData(int aIndex) const;
    TcAttributeData& AddData(int aIndex);
    void Set_(int aIndex, const std::string& aValue);
    void Set_(int aIndex, IViewParser& aParser);
    bool ParseToken(IViewParser& aParser, const std::string& aIdentifier);
    void Assign(const TcViewAttributes& aOther);
    void Check(IViewParser& aParser) const;
    //! The list that field-property holders made from now on write into.
    void SetFieldProperties(TcIniStringList* aList) noexcept { fFieldProperties = aList; }

private:
    //! Raises "Attribute %s not defined." for an unknown identifier.
    std::string_view Checked(std::string_view aIdentifier) const;
    int Target(int aIndex) const;
    const TcViewAttributesDef* fDefs;
    //! The holder of an attribute (by its target's index), or nothing.
    TcAttributeData* Find(int aTarget) const noexcept;
    //! The holders by attribute index, in the order they were made: a
    //! definition holds values for few of its table's attributes.
    std::vector<std::pair<int, std::unique_ptr<TcAttributeData>>,
                TcPoolAllocator<std::pair<int, std::unique_ptr<TcAttributeData>>>>
        fData;
    TcIniStringList* fFieldProperties = nullptr;
};

} // namespace vor
