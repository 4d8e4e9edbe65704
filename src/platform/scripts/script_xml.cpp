// The library "SCRIPTER_XML": the XML node tree for scripts. A tree a
// script loads or creates is its own; a node it adds to another node then
// belongs to that tree.
#include "core/xml_node.hpp"
#include "platform/scripts/script_bindings.hpp"

namespace vor {

using pascal::HostCall;
using namespace script_binding;

// Each member is registered as a declaration in the script language together with a lambda. The
// lambda reads its arguments by position, counted from 0 in the declaration, so changing a
// declaration's parameters means changing the indexes too.
void DeclareXMLLibrary(pascal::Registry& r) {
    r.AddType("TcXMLReadMode = (xrmNoSimplify, xrmSimplifyText, xrmSimplifyAll)");
    auto& node = r.AddClass("TcXMLNode", "TObject");
    DestroyAs<TcXMLNode>(node);
    node.AddMethod("CONSTRUCTOR Create(aName: String);",
                   [](HostCall& c) { c.ReturnObj(new TcXMLNode(c.Str(0)), "TcXMLNode"); });
    node.AddMethod("PROCEDURE Add(aName, aValue: String);",
                   [](HostCall& c) { Self<TcXMLNode>(c).Add(c.Str(0), c.Str(1)); });
    node.AddMethod("PROCEDURE AddNode(aNode: TcXMLNode);", [](HostCall& c) {
        TcXMLNode& parent = Self<TcXMLNode>(c);
        TcXMLNode& child = Ref<TcXMLNode>(c, 0);
        // A node cannot hold itself or one of its ancestors.
        std::function<bool(const TcXMLNode&)> holds = [&](const TcXMLNode& n) {
            // Compares addresses, not names, so the test is true when the child is the parent
            // itself or when the parent sits at any depth below the child.
            if (&n == &parent) return true;
            for (int i = 0; i < n.NodeCount(); ++i)
                if (holds(*n.Nodes(i))) return true;
            return false;
        };
        // Tested before ownership moves, so a refused call leaves both nodes where they were.
        if (holds(child)) RaiseDeveloperError("A node cannot be added below itself");
        // From the next line on a unique_ptr owns the child, so the script's own hold on it has to
        // end first; otherwise two owners would delete one node.
        c.Exec().Disown(&child);
        parent.Add(std::unique_ptr<TcXMLNode>(&child));
        c.Exec().SetPartOf(&child, &parent); // it goes when the tree goes
    });
    node.AddMethod("FUNCTION FindNodeByName(aElementName: String): TcXMLNode;", [](HostCall& c) {
        c.ReturnPartOf(Self<TcXMLNode>(c).FindNodeByName(c.Str(0)), "TcXMLNode", c.Self());
    });
    node.AddProperty("Name: String", false, [](HostCall& c) { c.ReturnStr(Self<TcXMLNode>(c).Name()); });
    node.AddProperty("Values: TcValueStringList", false, [](HostCall& c) {
        c.ReturnPartOf(&Self<TcXMLNode>(c).Values(), "TcValueStringList", c.Self());
    });
    node.AddProperty("NodeCount: Integer", false,
                     [](HostCall& c) { c.Return(Self<TcXMLNode>(c).NodeCount()); });
    node.AddProperty("Nodes[aIndex: Integer]: TcXMLNode", false, [](HostCall& c) {
        TcXMLNode& n = Self<TcXMLNode>(c);
        int64_t index = c.Int(0);
        // Tested as a 64-bit number before it is narrowed to int; cast first, 4294967296 would
        // turn into 0 and pass.
        if (index < 0 || index >= n.NodeCount())
            RaiseDeveloperErrorFmt("List index out of bounds (%d)", {index});
        c.ReturnPartOf(n.Nodes(static_cast<int>(index)), "TcXMLNode", c.Self());
    });

    // The script's ordinal is cast straight to the C++ enum, so the names declared above must stay
    // in the order of TcXMLReadMode.
    auto mode = [](HostCall& c, size_t i) { return static_cast<TcXMLReadMode>(c.Int(i)); };
    r.AddRoutine("FUNCTION LoadXMLFromFile(aFilename: String; aReadMode: TcXMLReadMode): TcXMLNode;",
                 [mode](HostCall& c) {
                     // release() takes the new tree out of its smart pointer, and the script
                     // becomes its owner through ReturnOwned.
                     ReturnOwned(c, LoadXMLFromFile(c.Str(0), mode(c, 1)).release(), "TcXMLNode");
                 });
    r.AddRoutine("FUNCTION LoadXMLFromString(aXMLStr: String; aReadMode: TcXMLReadMode): TcXMLNode;",
                 [mode](HostCall& c) {
                     ReturnOwned(c, LoadXMLFromString(c.Str(0), mode(c, 1)).release(), "TcXMLNode");
                 });
    r.AddRoutine("PROCEDURE SaveXMLToFile(aRoot: TcXMLNode; aFilename: String);",
                 [](HostCall& c) { SaveXMLToFile(Ref<TcXMLNode>(c, 0), c.Str(1)); });
    r.AddRoutine("FUNCTION SaveXMLToString(aRoot: TcXMLNode): String;",
                 [](HostCall& c) { c.ReturnStr(SaveXMLToString(Ref<TcXMLNode>(c, 0))); });
}

} // namespace vor
