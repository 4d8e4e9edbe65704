// Parsing helpers of the block tests: a script parsed without a catalog
// (or with the caller's), its tree and its messages as text.
#pragma once

#include <memory>
#include <sstream>
#include <string>

#include "platform/views/simple_view_session.hpp"
#include "platform/views/view_parser.hpp"
#include "platform/views/view_tree_printer.hpp"

namespace vor::test {

struct ParsedView {
    std::unique_ptr<TcViewDef> Def;
    TViewType Type = vtForm;
    std::string Tree;
    std::string Messages;

    void Print() {
        std::ostringstream tree, messages;
        PrintViewTree(*Def, tree);
        PrintViewMessages(*Def, messages);
        Tree = tree.str();
        Messages = messages.str();
    }
};

inline ParsedView ParseView(const std::string& aScript, IViewSession* aSession,
                            IViewCatalog* aCatalog = nullptr, bool aCheckForWarnings = false,
                            const std::string& aIdentifier = "ORDERS") {
    ParsedView p;
    ParseViewScript(aSession, aCatalog, aScript, p.Def, aCheckForWarnings, false, p.Type, true, "",
                    aIdentifier, 1);
    if (p.Def) p.Print();
    return p;
}

} // namespace vor::test
