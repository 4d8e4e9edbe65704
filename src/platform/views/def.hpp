// The definition tree's base: every block kind of the view-definition
// language is a class derived from `TcDef` that owns one attribute table
// and reads its values through fixed attribute indexes. A definition parses
// its block, derives its defaults and checks itself when its block closes;
// a window initialises and activates it when it shows the view.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "platform/views/attributes.hpp"
#include "platform/views/view_types.hpp"

namespace vor {

class TcDef : public IViewDef {
public:
    VOR_POOL_ALLOCATED
    TcDef(IViewSession* aCT, const TcViewAttributesDef& aAttributesDef);
    ~TcDef() override = default;
    TcDef(const TcDef&) = delete;
    TcDef& operator=(const TcDef&) = delete;

    bool Parsed() const override { return fParsed; }
    void Parse(IViewParser& aParser) override;
    //! True when the block is finished.
    virtual bool ParseToken(IViewParser& aParser, TViewTokenKind aToken, const std::string& aValue,
                            const std::string& aIdentifier);
    virtual void Check(IViewParser& aParser);
    virtual void GetViewCodeScriptLines(TStringList& aHandlerLines, TStringList& aDatasetHandlerLines,
                                        TStringList& aDeclarations);
    virtual void Init() {}
    virtual void Derive(IViewCatalog*) {}
    virtual void Activate() {}

    const TcViewAttributesDef& AttributesDef() const noexcept { return fAttributes.Defs(); }
    TcViewAttributes& Attributes() noexcept { return fAttributes; }
    const TcViewAttributes& Attributes() const noexcept { return fAttributes; }
    IViewSession* CT() const noexcept { return fCT; }

    //! The value or the default; the text lives as long as the definition.
    const std::string& GetStringAttribute(int aIndex) const { return fAttributes.Get(aIndex); }
    void SetStringAttribute(int aIndex, const std::string& aValue) { fAttributes.Set_(aIndex, aValue); }
    //! 0 for an empty value; a value that is not a number raises.
    int GetIntegerAttribute(int aIndex) const;
    void SetIntegerAttribute(int aIndex, int aValue) { SetStringAttribute(aIndex, IntToStr(aValue)); }
    bool GetYNAttribute(int aIndex) const { return GetStringAttribute(aIndex) == std::string_view("Y"); }
    void SetYNAttribute(int aIndex, bool aValue) { SetStringAttribute(aIndex, aValue ? "Y" : "N"); }
    TStringList& GetStringListAttribute(int aIndex);
    TcVariables& GetVariablesAttribute(int aIndex);
    std::string AttributeAsString(std::string_view aIdentifier) const { return fAttributes.Get(aIdentifier); }
    //! An empty value raises the conversion error.
    int AttributeAsInteger(std::string_view aIdentifier) const;
    bool HasAttribute(std::string_view aIdentifier) const { return fAttributes.HasData(aIdentifier); }
    bool IsCodeScriptMethod(std::string_view aIdentifier) const;

    //! Appends the registration line of every code-script method attribute
    //! of the table, in table order.
    void AddMethodRegistrations(TStringList& aLines, std::string_view aIdentifier, TRulePriority aPriority,
                                int aVersion, TcRuleTypeContext aContext, std::string_view aOwner) const;

    static bool StripParentheses(std::string& aText);
    static bool HasPlainValue(std::string& aText);

protected:
    //! Registers a callback run when the attribute's line is parsed.
    void AddSetValueCallback(int aIndex, TCallbackAttribute aCallback);
    //! Registers the create-callback of a sub-definition attribute.
    void SetCreateDefCallback(int aIndex, TOnCreateDef aCallback);

    TcViewAttributes fAttributes;
    IViewSession* fCT;
    bool fParsed = false;
};

//! 0 for an empty identifier; else the ID of the `Orv$Filter` row of the
//! upper-cased identifier, or 0 with the warning "Search definition %s
//! unknown." when a parser is given.
int SearchDefinitionID(std::string_view aIdentifier, IViewCatalog& aCacheDB, IViewParser* aParser);
//! The user of aCT may use what aPermission guards: a super user always; a
//! permission expression with a malformed term grants nothing (it does not
//! stop the view from loading). Without a session there is no user.
bool HoldsPermission(IViewSession* aCT, std::string_view aPermission);
//! The same for `Orv$FilterOperator` (case ignored): "Search operator %s unknown.".
int SearchOperatorID(std::string_view aIdentifier, IViewCatalog& aCacheDB, IViewParser* aParser);

class TcRulesetDef : public TcDef {
public:
    static const TcViewAttributesDef& AttributesDefOf();
    static constexpr int idxRulesets = 0;
    using TcDef::TcDef;
    TStringList& Rulesets() { return GetStringListAttribute(idxRulesets); }
};

//! The base of every root definition (one view).
class TcViewDef : public TcRulesetDef {
public:
    static const TcViewAttributesDef& AttributesDefOf();
    static constexpr int idxIdentifier = 1;
    static constexpr int idxName = 2;

    TcViewDef(IViewSession* aCT, IViewCatalog* aCacheDB,
              const TcViewAttributesDef& aAttributesDef = AttributesDefOf());

    void Derive(IViewCatalog* aCacheDB) override;

    std::string Identifier() const { return GetStringAttribute(idxIdentifier); }
    std::string Name() const { return GetStringAttribute(idxName); }
    int ID() const noexcept { return fID; }
    void SetID(int aID) noexcept { fID = aID; }
    int InstanceID() const noexcept { return fInstanceID; }
    int Version() const noexcept { return fVersion; }
    void SetVersion(int aVersion) noexcept { fVersion = aVersion; }
    IViewCatalog* CacheDB() const noexcept { return fCacheDB; }
    std::vector<std::unique_ptr<TcViewParseMessage>>& Messages() noexcept { return fMessages; }
    const std::vector<std::unique_ptr<TcViewParseMessage>>& Messages() const noexcept { return fMessages; }

    //! The generated script of handler registrations (computed once).
    const std::string& ViewCodeScript();

protected:
    int fID = -1;
    int fInstanceID;
    int fVersion = 0;
    std::vector<std::unique_ptr<TcViewParseMessage>> fMessages;
    IViewCatalog* fCacheDB;
    bool fViewCodeScriptFetched = false;
    std::string fViewCodeScript;
};

} // namespace vor
