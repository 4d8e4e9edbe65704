// Steps 2 to 21: the view categories, the information model, the reserved
// words, the filter operators, use cases, workflows and stored view
// definitions. Their scripts lie in sql/vNN.sql; the C++ here runs them in
// the order and transaction pattern the file gives.
#include "step_files.hpp"
#include "vorlane_steps.hpp"

#include <sstream>

namespace vor::vorlane {

// Splits a step file into operations at its "--@ " lines. The list is returned only when the whole
// file has been read without error, so a malformed file yields no operations at all.
std::vector<TcStepOperation> ReadStepFile(const std::string& aName) {
    const char* text = StepFileText(aName.c_str());
    if (text == nullptr) throw EUpdateError("Step file " + aName + " is missing.", VMD_OTHER_ERROR);
    std::vector<TcStepOperation> operations;
    std::istringstream lines(text);
    std::string line;
    TcStepOperation* script = nullptr;
    while (std::getline(lines, line)) {
        // The directive is everything after the four marker characters and must match exactly; a
        // trailing blank or carriage return makes it unknown.
        if (line.rfind("--@ ", 0) == 0) {
            const std::string directive = line.substr(4);
            TcStepOperation operation;
            if (directive == "script")
                operation.Kind = TcStepOperation::kScript;
            else if (directive == "commit and restart")
                operation.Kind = TcStepOperation::kCommitAndRestart;
            else if (directive == "commit")
                operation.Kind = TcStepOperation::kCommit;
            else if (directive == "start")
                operation.Kind = TcStepOperation::kStart;
            else
                throw EUpdateError("Step file " + aName + ": unknown directive " + directive + ".",
                                   VMD_OTHER_ERROR);
            operations.push_back(std::move(operation));
            // The pointer leads into the vector, and push_back may move the elements, so it is
            // taken again after each addition. After a directive other than "script" it is null,
            // which makes any statement that follows an error.
            script = operations.back().Kind == TcStepOperation::kScript ? &operations.back() : nullptr;
        } else if (script != nullptr) {
            // Inside a script, comments and blank lines are kept too, with the line feed that
            // getline removed put back.
            script->Script += line + "\n";
        } else if (line.rfind("--", 0) != 0 && line.find_first_not_of(" \t\r") != std::string::npos) {
            throw EUpdateError("Step file " + aName + ": text outside a script.", VMD_OTHER_ERROR);
        }
    }
    return operations;
}

// Runs the operations strictly in file order. A file that goes on after a plain "commit" has to
// name the "start" itself.
void TcScriptFileUpdate::DoExecute() {
    for (const TcStepOperation& operation : fOperations) {
        switch (operation.Kind) {
        case TcStepOperation::kScript:
            ExecuteScript(operation.Script);
            break;
        case TcStepOperation::kCommitAndRestart:
            Transaction().Commit(true);
            break;
        case TcStepOperation::kCommit:
            Transaction().Commit(false);
            break;
        case TcStepOperation::kStart:
            Transaction().StartTransaction();
            break;
        }
    }
}

// Each row adds one line made of its first two columns; a null column adds nothing.
std::string NonUniqueClassesMessage(const std::vector<TcUpdateRow>& aRows) {
    std::string message = "Please make sure the following items are unique in the model:";
    for (const TcUpdateRow& row : aRows)
        message += "\n" + row.at(0).value_or("") + row.at(1).value_or("");
    return message;
}

namespace {

//! Adds the lookup ORV$YESNO through the converter's metadata import.
class TcUpdateV3 final : public TcBaseUpdate {
public:
    TcUpdateV3() : TcBaseUpdate(3) {}

protected:
    void DoExecute() override {
        // This step has no directives: the file is handed over whole as XML, not read by
        // ReadStepFile.
        const char* xml = StepFileText("v03.xml");
        if (xml == nullptr) throw EUpdateError("Step file v03.xml is missing.", VMD_OTHER_ERROR);
        Context().ExecuteXMLScript(xml);
    }
};

//! Makes the identifiers of the classes of one class type unique; refuses,
//! changing nothing, while two classes share one.
class TcUpdateV9 final : public TcScriptFileUpdate {
public:
    TcUpdateV9() : TcScriptFileUpdate(9, "v09.sql") {}

protected:
    void DoExecute() override {
        // The query comes before the base class runs the script, so a refusal leaves the model
        // untouched. Grouping includes the type name: the same identifier in two different class
        // types is allowed.
        const auto duplicates = Transaction().Query(
            "SELECT TRIM(T.Name), TRIM(C.Identifier) FROM Orv$Class C JOIN Orv$ClassType T ON T.ID = C.Type_ "
            "GROUP BY T.Name, C.Identifier HAVING COUNT(*) > 1 ORDER BY 1, 2");
        if (!duplicates.empty()) throw EUpdateError(NonUniqueClassesMessage(duplicates));
        TcScriptFileUpdate::DoExecute();
    }
};

} // namespace

// Registers versions 2 to 21 in ascending order without gaps. Only 3 and 9 need classes of their
// own; the others differ in nothing but their file.
void AddModelSteps(TcUpdates& aUpdates) {
    for (int32_t version = 2; version <= 21; ++version) {
        if (version == 3) {
            aUpdates.Add(std::make_unique<TcUpdateV3>());
        } else if (version == 9) {
            aUpdates.Add(std::make_unique<TcUpdateV9>());
        } else {
            char name[16];
            // Two digits with a leading zero: version 7 gives "v07.sql", which fits the buffer
            // with room to spare.
            std::snprintf(name, sizeof name, "v%02d.sql", static_cast<int>(version));
            aUpdates.Add(std::make_unique<TcScriptFileUpdate>(version, name));
        }
    }
}

} // namespace vor::vorlane
