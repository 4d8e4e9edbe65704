// MENU views: a tree of sub-menus (MENU blocks) and actions (ACTION blocks
// and Action lines) in script order; Include lines insert the items of
// another MENU view. The top menu only wraps its sub-menus: action blocks
// belong in the sub-menus.
#pragma once

#include <memory>
#include <vector>

#include "platform/views/action_defs.hpp"
#include "platform/views/def.hpp"

namespace vor {

class TcMenuDef : public TcViewDef {
public:
    enum : int { idxCaption = 10, idxKeepEmpty, idxWindowMenu, idxIcon, idxInclude, idxMenu, idxAction };
    static const TcViewAttributesDef& AttributesDefOf();
    TcMenuDef(IViewSession* aCT, IViewCatalog* aCacheDB);

    void Derive(IViewCatalog* aCacheDB) override;
    void Check(IViewParser& aParser) override;
    //! Initialises the sub-menus and actions and drops, everywhere in the
    //! tree, the actions whose Permission the user lacks.
    void Init() override;
    void GetViewCodeScriptLines(TStringList& aHandlerLines, TStringList& aDatasetHandlerLines,
                                TStringList& aDeclarations) override;

    std::string Caption() const { return GetStringAttribute(idxCaption); }
    bool KeepEmpty() const { return GetYNAttribute(idxKeepEmpty); }
    bool WindowMenu() const { return GetYNAttribute(idxWindowMenu); }
    std::string Icon() const { return GetStringAttribute(idxIcon); }
    const std::vector<std::unique_ptr<TcMenuDef>>& MenuDefs() const noexcept { return fMenuDefs; }
    TcActionDefs& ActionDefs() noexcept { return fActionDefs; }
    //! The sub-menus and actions in script order (not owned).
    const std::vector<TcDef*>& Items() const noexcept { return fItems; }

private:
    void IncludeMenu(IViewParser& aParser, const std::string& aValue);

    bool fActionsAllowed = false;
    std::vector<std::unique_ptr<TcMenuDef>> fMenuDefs;
    TcActionDefs fActionDefs;
    std::vector<TcDef*> fItems;
};

} // namespace vor
