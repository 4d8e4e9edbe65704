// libFuzzer target: the view parser on arbitrary script text, with and
// without free-on-error, then the tree printer and the generated view code
// script of what it built. Built by build.sh with clang's
// -fsanitize=fuzzer,address; not part of the test suite.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "core/exceptions.hpp"
#include "platform/views/simple_view_session.hpp"
#include "platform/views/view_parser.hpp"
#include "platform/views/view_tree_printer.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace vor;
    const std::string text(reinterpret_cast<const char*>(data), size);
    TcSimpleViewSession session;
    session.AddDefine("WEB");
    session.AddPermission("P1");
    session.fDevelopmentMode = (size % 2) == 0;
    for (bool freeOnError : {false, true}) {
        std::unique_ptr<TcViewDef> def;
        TViewType type = vtForm;
        try {
            ParseViewScript(&session, nullptr, text, def, false, freeOnError, type, (size % 3) == 0, "",
                            "FUZZ", 1);
        } catch (const Exception&) {
            if (freeOnError && def) __builtin_trap(); // an error must leave no definition
            continue;
        }
        if (def) {
            std::ostringstream out;
            PrintViewTree(*def, out);
            PrintViewMessages(*def, out);
            out << def->ViewCodeScript();
            // Building the view for the user prunes and initialises its parts.
            try {
                def->Init();
            } catch (const Exception&) {
            }
        }
    }
    return 0;
}
