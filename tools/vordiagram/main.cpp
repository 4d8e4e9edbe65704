// vordiagram reads a diagram stream (an unpacked diagram file):
//
//   vordiagram dump FILE         prints the frame and the element records
//   vordiagram png FILE OUT.png  draws the diagram into a PNG picture
//
// The base diagram's records are known (free texts and planes); a record of
// another element type stops the dump, and bytes after the element list (the
// sections of a derived diagram) are counted, not read. Errors go to
// standard error with exit code 1; a wrong command line gives the usage and 2.
#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "core/exceptions.hpp"
#include "core/format.hpp"
#include "core/program_usage.hpp"
#include "core/streams.hpp"
#include "diagram/diagram.hpp"
#include "diagram/picture.hpp"

namespace {

using namespace vor;

// Either lists a diagram stream as text or renders it as a picture, depending on the first
// argument. Dump decodes the stream itself, without a diagram object, so its reads must follow the
// stored order exactly, and the version number read first decides which fields are present. Png
// leaves the decoding to TcdDiagram and needs a Qt application before it makes one. An exception
// from either path ends in main, which prints it as one line and returns 1.
const TcProgramUsage kUsage{"vordiagram",
                            "prints the frame and records of a diagram stream, or draws it into a PNG.",
                            "usage: vordiagram dump FILE\n"
                            "       vordiagram png FILE OUT.png\n"};

std::string Quoted(const std::string& aText) {
    return "\"" + aText + "\"";
}

void Dump(TStream& s, std::ostream& out) {
    const int32_t version = ReadInt32FromStream(s);
    out << "version " << version << "\n";
    // The version is checked before any further read because it fixes the layout; it has been
    // printed by then, so a refused stream still shows its number.
    if (version < 1 || version > 8) RaiseUserErrorFmt("Unsupported diagram stream version %d", {version});
    if (version > 1) out << "style " << Quoted(ReadStringFromStream(s)) << "\n";
    auto scale = [&](const char* aName) {
        // Two declarators in one declaration are read left to right. As arguments of a single call
        // the two reads could happen in either order and swap the numbers.
        const int32_t m = ReadInt32FromStream(s), d = ReadInt32FromStream(s);
        out << aName << " " << m << "/" << d << "\n";
    };
    scale("ScaleMD");
    scale("ScaleMD100");
    if (version > 5) {
        const int32_t h = ReadInt32FromStream(s), v = ReadInt32FromStream(s);
        out << "scroll " << h << ", " << v << "\n";
    }
    if (version > 6) scale("ScaleMDPrint");
    if (version > 7) {
        // The type code is read ahead of its record, and a code of zero or below ends the list.
        for (int32_t code = ReadInt32FromStream(s); code > 0; code = ReadInt32FromStream(s)) {
            // The code's four bytes are already consumed, so a code stored at byte 40 leaves the
            // position at 44 and is reported as 40.
            const int64_t at = s.Position() - 4;
            if (code == 1) {
                const std::string text = ReadStringFromStream(s);
                const int32_t left = ReadInt32FromStream(s), top = ReadInt32FromStream(s);
                const std::string font = ReadStringFromStream(s);
                const int32_t height = ReadInt32FromStream(s);
                // Held as an int so that the stream output prints a number and not a character.
                const int style = ReadByteFromStream(s);
                out << "element 1 TcdText: text " << Quoted(text) << ", left " << left << ", top " << top
                    << ", font " << Quoted(font) << ", height " << height << ", style " << style << "\n";
            } else if (code == 2) {
                const int32_t left = ReadInt32FromStream(s), top = ReadInt32FromStream(s);
                const int32_t width = ReadInt32FromStream(s), height = ReadInt32FromStream(s);
                const int printable = ReadByteFromStream(s);
                const int32_t color = ReadInt32FromStream(s);
                // The colour is padded to six hexadecimal digits: 16 prints as $000010.
                out << "element 2 TcdPlane: left " << left << ", top " << top << ", width " << width
                    << ", height " << height << ", printable " << printable << ", fill colour $"
                    << Format("%.6x", {color}) << "\n";
            } else {
                // A record carries no length here, so one of unknown type cannot be skipped to
                // reach the next.
                RaiseUserErrorFmt("Element type %d at byte %d has no record the base diagram knows",
                                  {code, at});
            }
        }
        out << "end of elements\n";
    }
    if (s.Remaining() > 0) out << s.Remaining() << " bytes of sections of a derived diagram follow\n";
}

int Png(const std::string& aFile, const std::string& aOut, int argc, char** argv) {
    // Must run before QApplication is constructed, which is when Qt picks its platform plugin. The
    // final 0 keeps a value already set in the environment.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    const std::string bytes = LoadFileToString(aFile);
    TBytesStream s(bytes);
    TcdDiagram diagram(nullptr, "Default");
    diagram.Init();
    diagram.LoadFromStream(s);
    // The stream carries scales of its own, so the 100 percent is set after the load, not before
    // it.
    diagram.SetScalePercentage(100);
    SaveDiagramPng(diagram, aOut);
    std::cout << aOut << ": " << diagram.ComponentCount() << " elements drawn\n";
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (const auto answer = kUsage.AnswerSelfQuery(argc, argv)) return *answer;
    if (argc < 2) return kUsage.Misuse();
    const std::string command = argv[1];
    try {
        if (command == "dump" && argc == 3) {
            const std::string bytes = LoadFileToString(argv[2]);
            TBytesStream s(bytes);
            Dump(s, std::cout);
            return 0;
        }
        if (command == "png" && argc == 4) return Png(argv[2], argv[3], argc, argv);
    } catch (const std::exception& e) {
        // Pushes out the part of the dump already written, so that it stands before the error when
        // both streams go to one terminal.
        std::cout.flush();
        std::cerr << "vordiagram: " << e.what() << "\n";
        return 1;
    }
    // Reached when neither command matched with its argument count: an unknown command is named, a
    // known one with the wrong count gets the plain usage.
    if (command != "dump" && command != "png") return kUsage.Reject(command);
    return kUsage.Misuse();
}
