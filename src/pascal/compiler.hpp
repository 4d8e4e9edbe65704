// The compiler: reads a script (and its includes and units), checks it and
// produces a Module. Host declarations come from a list of registries.
#pragma once
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "pascal/host.hpp"
#include "pascal/lexer.hpp"
#include "pascal/module.hpp"
#include "pascal/symbols.hpp"

namespace vor::pascal {

struct Message {
    enum class Kind { Error, Warning, Hint } kind = Kind::Error;
    std::string unit;
    uint32_t row = 0;
    uint16_t col = 0;
    std::string text;
    // "[Error] Main(3:5): Unknown identifier 'X'"
    std::string Full() const;
};

// What the verification callback learns about each procedure.
struct ProcInfo {
    // Base-type codes as the platform's tools know them.
    static constexpr int kValue = 0, kClass = 25, kString = 28, kEnum = 129;
    struct Param {
        std::string name;
        ParamMode mode;
        int baseType;
        std::string typeName; // class or type name as declared
    };
    std::string name;
    std::vector<Param> params;
    bool isFunction = false;
    int resultBaseType = 0;
    std::string resultType;
};

struct CompileOptions {
    std::string mainUnit = "Main";
    std::set<std::string> defines;
    IncludeFn include;
    // Supplies the text of a unit named in `uses`; false when unknown.
    std::function<bool(const std::string& name, std::string& text)> unitSource;
    std::vector<const Registry*> registries; // after the system registry; later ones win
    bool debugInfo = false;                  // emit line events for the debugger
    // Called once per procedure; return false with a text to fail the compile.
    std::function<bool(const ProcInfo&, std::string& error)> verify;
    //! Filled with the compile's symbol table when set (also when the compile fails).
    Symbols* symbols = nullptr;
};

class Compiler {
public:
    Compiler();
    ~Compiler();
    // Compiles text into out; false when there were errors (see Messages()).
    bool Compile(const std::string& text, const CompileOptions& options, Module& out);
    const std::vector<Message>& Messages() const { return messages_; }
    // Every message in its full text form, each followed by CR LF.
    std::string MessagesText() const;
    void AddMessage(Message::Kind kind, const std::string& unit, uint32_t row, uint16_t col,
                    const std::string& text);
    uint64_t LinesCompiled() const { return lines_; }

private:
    std::vector<Message> messages_;
    uint64_t lines_ = 0;
};

} // namespace vor::pascal
