// ACTION blocks and Action lines (the commands a frame, page or menu
// offers), the action groups of a frame (ActionGroup lines) and the options
// of a CHOICE frame (Option lines). A frame owns its actions, groups and
// options; actions whose permission the user lacks are dropped from a
// frame when it is derived and from a menu when it is initialised.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/views/def.hpp"

namespace vor {

class TcActionDef : public TcDef {
public:
    enum : int {
        idxType = 0,
        idxIdentifier,
        idxGroup,
        idxCaption,
        idxHelpText,
        idxReadOnly,
        idxGridAction,
        idxRefresh,
        idxShortcut,
        idxPermission,
        idxLinkField,
        idxDetailLinkField,
        idxLockKeyValue,
        idxIcon,
        idxVariable,
        idxLogExecute,
    };
    static const TcViewAttributesDef& AttributesDefOf();

    TcActionDef(IViewSession* aCT, int aViewVersion);
    //! The one-line form of frames and pages:
    //! type, group or none, identifier, caption[, help text].
    static std::unique_ptr<TcActionDef> CreateAction(IViewSession* aCT, const std::string& aParams,
                                                     int aViewVersion);
    //! The one-line form of menus: type, identifier, caption[, shortcut[,
    //! permission[, icon]]], or SEPARATOR[, permission].
    static std::unique_ptr<TcActionDef> CreateMenuAction(IViewSession* aCT, const std::string& aParams,
                                                         int aViewVersion);
    std::unique_ptr<TcActionDef> Clone() const;

    void Derive(IViewCatalog* aCacheDB) override;
    void Check(IViewParser& aParser) override;
    void GetViewCodeScriptLines(TStringList& aHandlerLines, TStringList& aDatasetHandlerLines,
                                TStringList& aDeclarations) override;

    std::string Type_() const { return GetStringAttribute(idxType); }
    std::string Identifier() const { return GetStringAttribute(idxIdentifier); }
    std::string Group() const { return GetStringAttribute(idxGroup); }
    std::string Caption() const { return GetStringAttribute(idxCaption); }
    std::string HelpText() const { return GetStringAttribute(idxHelpText); }
    bool Readonly() const { return GetYNAttribute(idxReadOnly); }
    bool GridAction() const { return GetYNAttribute(idxGridAction); }
    bool Refresh() const { return GetYNAttribute(idxRefresh); }
    std::string ShortCut() const { return GetStringAttribute(idxShortcut); }
    std::string Permission() const { return GetStringAttribute(idxPermission); }
    std::string LinkField() const { return GetStringAttribute(idxLinkField); }
    std::string DetailLinkField() const { return GetStringAttribute(idxDetailLinkField); }
    bool LockKeyValue() const { return GetYNAttribute(idxLockKeyValue); }
    std::string Icon() const { return GetStringAttribute(idxIcon); }
    TcVariables& Variables() { return GetVariablesAttribute(idxVariable); }
    bool LogExecute() const { return GetYNAttribute(idxLogExecute); }
    //! ReadOnly has no value of its own (the opener then decides).
    bool ReadOnlyIsDefaultValue() const { return !Attributes().HasData(idxReadOnly); }
    int ViewVersion() const noexcept { return fViewVersion; }
    void* LinkedObject() const noexcept { return fLinkedObject; }
    void SetLinkedObject(void* aObject) noexcept { fLinkedObject = aObject; }

private:
    int fViewVersion;
    void* fLinkedObject = nullptr;
};

//! The actions of a frame, page or menu, in script order; owns them.
class TcActionDefs {
public:
    int Count() const noexcept { return static_cast<int>(fItems.size()); }
    TcActionDef& GetObject(int aIndex) const { return *fItems.at(static_cast<size_t>(aIndex)); }
    TcActionDef& Add(std::unique_ptr<TcActionDef> aAction);
    //! Hands the actions over to the caller and empties the list.
    std::vector<std::unique_ptr<TcActionDef>> RemoveAll();
    //! The first action whose Identifier equals the upper-cased argument.
    TcActionDef* ByIdentifier(std::string_view aIdentifier) const;
    bool Contains(const TcActionDef* aAction) const;
    //! Removes and frees the action; false when it is not in the list.
    bool Delete(const TcActionDef* aAction);
    void GenerateViewCodeScript(TStringList& aHandlerLines, TStringList& aDatasetHandlerLines,
                                TStringList& aDeclarations);
    void Init();
    //! Drops, from the last action to the first, every action whose
    //! Permission the session's user neither holds nor passes as super user.
    void InitPermissions(IViewSession* aCT);
    auto begin() const { return fItems.begin(); }
    auto end() const { return fItems.end(); }

private:
    std::vector<std::unique_ptr<TcActionDef>> fItems;
};

class TcActionGroupDef : public TcDef {
public:
    enum : int { idxIdentifier = 0, idxCaption, idxHelpText };
    static const TcViewAttributesDef& AttributesDefOf();
    //! aParams: identifier, caption[, help text].
    TcActionGroupDef(IViewSession* aCT, const std::string& aParams);
    std::string Identifier() const { return GetStringAttribute(idxIdentifier); }
    std::string Caption() const { return GetStringAttribute(idxCaption); }
    std::string HelpText() const { return GetStringAttribute(idxHelpText); }
};

//! The action groups of a frame over the frame's actions (not owned).
class TcActionGroupDefs {
public:
    explicit TcActionGroupDefs(const TcActionDefs& aActionDefs) : fActionDefs(aActionDefs) {}
    int Count() const noexcept { return static_cast<int>(fItems.size()); }
    TcActionGroupDef& GetObject(int aIndex) const { return *fItems.at(static_cast<size_t>(aIndex)); }
    TcActionGroupDef& Add(std::unique_ptr<TcActionGroupDef> aGroup);
    TcActionGroupDef* FindByIdentifier(std::string_view aIdentifier) const;
    //! Frees every group that no action of the frame names (case ignored).
    void RemoveUnusedGroups();
    auto begin() const { return fItems.begin(); }
    auto end() const { return fItems.end(); }

private:
    const TcActionDefs& fActionDefs;
    std::vector<std::unique_ptr<TcActionGroupDef>> fItems;
};

class TcOptionDef : public TcDef {
public:
    enum : int { idxIdentifier = 0, idxCheckedValue, idxUncheckedValue, idxTitle, idxDescription };
    static const TcViewAttributesDef& AttributesDefOf();
    //! aParams: identifier, checked value, unchecked value, title, description.
    TcOptionDef(IViewSession* aCT, const std::string& aParams);
    std::string Identifier() const { return GetStringAttribute(idxIdentifier); }
    std::string CheckedValue() const { return GetStringAttribute(idxCheckedValue); }
    std::string UncheckedValue() const { return GetStringAttribute(idxUncheckedValue); }
    std::string Title() const { return GetStringAttribute(idxTitle); }
    std::string Description() const { return GetStringAttribute(idxDescription); }
};

using TcOptionDefs = std::vector<std::unique_ptr<TcOptionDef>>;

} // namespace vor
