/*
 * Feeds every stored input file to the view parser, once for each error mode, then prints the tree
 * and generates the code script of any definition that came back. The two parses of a file share
 * one session, while each file starts with a new one.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/exceptions.hpp"
#include "platform/views/simple_view_session.hpp"
#include "platform/views/view_parser.hpp"
#include "platform/views/view_tree_printer.hpp"

namespace vor {
namespace {

// Every input the fuzzer saved (fuzz/crashes) and every seed parses, or
// fails with a clean error, in both error modes.
TEST(ViewParserFuzzFinds, ParseOrFailCleanly) {
    const std::filesystem::path root = VIEWS_FUZZ_DIR;
    int files = 0;
    for (const char* folder : {"crashes", "seeds"}) {
        if (!std::filesystem::exists(root / folder)) continue;
        for (const auto& entry : std::filesystem::directory_iterator(root / folder)) {
            // Binary mode keeps the bytes as saved; translated line ends would replay a different
            // input.
            std::ifstream in(entry.path(), std::ios::binary);
            std::stringstream text;
            text << in.rdbuf();
            ++files;
            TcSimpleViewSession session;
            session.AddDefine("WEB");
            for (bool freeOnError : {false, true}) {
                std::unique_ptr<TcViewDef> def;
                TViewType type = vtForm;
                try {
                    ParseViewScript(&session, nullptr, text.str(), def, false, freeOnError, type, true, "",
                                    "FUZZ", 1);
                } catch (const Exception&) {
                    // Only with freeOnError set must a failed parse leave def empty.
                    EXPECT_FALSE(freeOnError && def) << entry.path();
                    continue;
                }
                if (def) {
                    std::ostringstream out;
                    PrintViewTree(*def, out);
                    out << def->ViewCodeScript();
                }
            }
        }
    }
    // Missing folders are skipped, so a wrong root would otherwise pass without parsing anything.
    EXPECT_GT(files, 0);
}

} // namespace
} // namespace vor
