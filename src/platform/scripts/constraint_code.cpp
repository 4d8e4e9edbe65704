/*
 * Wraps a constraint's code in a procedure and compiles it in a script of its own, either just to
 * see that it compiles or to run it on a value the user enters. Errors leave both entry points as
 * exceptions.
 */
#include "platform/scripts/constraint_code.hpp"

#include <memory>
#include <vector>

#include "core/dialogs.hpp"
#include "core/exceptions.hpp"
#include "platform/cachedb/cached_views.hpp"
#include "platform/cachedb/derived_metadata.hpp"
#include "platform/scripts/platform_compiler.hpp"
#include "platform/session/base_session.hpp"
#include "platform/session/presenter.hpp"
#include "platform/session/vor_transaction.hpp"

namespace vor {

namespace {

// BuildConstraintCode gets this name for the text and RunProcedure looks it up again, so both must
// use the same constant.
constexpr const char* kProcedure = "ConstraintCode";

//! A script object of its own for the procedure, compiled from aText.
std::unique_ptr<TVorlaneScriptCompiler> CompileConstraint(TcBaseSession& aSession, const std::string& aText) {
    std::unique_ptr<TVorlaneScriptCompiler> script = MakePlatformScriptCompiler();
    TcBaseSession* session = &aSession;
    // The handler stays in the returned script and keeps the session pointer, so the session must
    // outlive the script.
    script->OnGetUnitScript = [session](TcScript*, std::string& aUnit, TStringList& aScript,
                                        std::string& aScriptType) {
        GetLibraryUnitCode(session->CT().TA(), session, aUnit, aScript, aScriptType);
    };
    script->SetIdentifier(kProcedure);
    script->Init(&aSession, 5, "DATA", nullptr);
    script->Compile(aText, "DATA");
    return script;
}

} // namespace

void CheckConstraintCode(TcVorTransaction& aCT, const std::string& aCode, const std::string& aMessage) {
    if (aCode.empty()) return;
    std::string text;
    bool testable = true;
    BuildConstraintCode(aCT.Session().Language(), kProcedure, aCode, text, testable, false, aMessage);
    // Code reported as not testable passes here uncompiled, whereas TestConstraintCode raises an
    // error for it.
    if (testable) CompileConstraint(aCT.Session(), text);
}

void TestConstraintCode(TcVorTransaction& aCT, const std::string& aCode, const std::string& aMessage) {
    TcBaseSession& session = aCT.Session();
    std::string text;
    bool testable = true;
    BuildConstraintCode(session.Language(), kProcedure, aCode, text, testable, true, aMessage);
    if (!testable) RaiseUserError("Cannot test this code.");
    std::string value;
    // Cancelling returns before compiling, so compile errors only appear once a value is entered.
    if (!Dialogs().InputQuery("Constraint test", "Enter a value", value)) return;
    std::unique_ptr<TVorlaneScriptCompiler> script = CompileConstraint(session, text);
    std::vector<pascal::Arg> params{pascal::Arg(Variant(value))};
    script->RunProcedure(kProcedure, &params);
    // Reached only when the run raised nothing; params is not read back.
    session.Presenter().ShowMessage("Value is valid.");
}

} // namespace vor
