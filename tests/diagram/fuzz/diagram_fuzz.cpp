// libFuzzer target: the diagram loader on arbitrary bytes, through the tests'
// derived diagram (the base frame and element records, a registered element
// code and a section of line records); what loads is saved and loaded again.
// Built by build.sh with clang's -fsanitize=fuzzer,address; not part of the
// test suite. A crashing input belongs in crashes/, where the diagram tests
// replay it.
#include <QApplication>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/exceptions.hpp"
#include "core/streams.hpp"
#include "sample_diagram.hpp"

using namespace vor;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static QApplication* app = [] {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        static int argc = 1;
        static char name[] = "diagram_fuzz";
        static char* argv[] = {name, nullptr};
        return new QApplication(argc, argv);
    }();
    (void)app;
    test::TcdSampleDiagram diagram(nullptr, "Default");
    diagram.Init();
    TBytesStream in(data, size);
    try {
        diagram.LoadFromStream(in);
    } catch (const Exception&) {
        return 0;
    }
    TMemoryStream out;
    diagram.SaveToStream(out);
    const std::string bytes = out.ToString();
    test::TcdSampleDiagram again(nullptr, "Default");
    again.Init();
    TBytesStream back(bytes);
    try {
        again.LoadFromStream(back);
    } catch (const Exception&) {
    }
    return 0;
}
