// vorwf: validates a workflow of a project database, prints its routes,
// writes its use case, or moves a case of it on.
// The embedded engine opens a database file without a host and checks no
// password; a database on a server needs one, from VOR_PASSWORD (never from
// the command line, where other users of the machine could read it).
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "core/exceptions.hpp"
#include "core/format.hpp"
#include "core/program_usage.hpp"
#include "core/strings.hpp"
#include "db/database.hpp"
#include "db/query.hpp"
#include "db/transaction.hpp"
#include "firebird/fb_database.hpp"
#include "platform/workflow/workflow_engine.hpp"

using namespace vor;

namespace {

// Returns aCode untouched, so a caller can print the text and leave in one statement: help goes to
// std::cout with 0, a wrong command line to std::cerr with 2.
int Usage(std::ostream& aOut, int aCode) {
    aOut << "usage: vorwf validate|crawl|usecase -d DATABASE [-u USER] WORKFLOW_ID\n"
            "       vorwf resume -d DATABASE [-u USER] [-U LOGINNAME] [--close ACTION_ID] [--next NODE_ID]\n"
            "             NODE_ID CASE_KEY\n"
            "  validate  the messages of the workflow's validation\n"
            "  crawl     every route (and loop) the route crawler finds through the workflow\n"
            "  usecase   writes the workflow's use case (Orv$UC, its scenarios and steps) and commits\n"
            "  resume    moves the case on from the node (the screen that was finished, or the queue\n"
            "            the case is taken from), prints the screens it reaches and the case's action\n"
            "            rows, and commits; --close first marks that action row executed, as a\n"
            "            finished wizard does; the rows are the Orv$User's of LOGINNAME (default USER)\n"
            "  A database on a server takes its password from VOR_PASSWORD.\n";
    return aCode;
}

// Joins the node names in path order and sets a fake node in parentheses: the nodes A, B (fake)
// and C give "A > (B) > C". An empty path gives an empty text.
std::string PathText(const TWorkflowPath& aPath) {
    std::string lText;
    for (const TcWorkflowNode* lNode : aPath) {
        if (!lText.empty()) lText += " > ";
        lText += lNode->IsFake() ? "(" + lNode->Name() + ")" : lNode->Name();
    }
    return lText;
}

// True only when the whole text is a number that fits. std::stoi stops at the first character it
// can't use, so "12x" gives lEnd 2 against a size of 3 and is refused, though aID then already
// holds 12. Text without digits or out of range throws inside std::stoi and leaves aID as it was.
bool ParseID(const std::string& aText, int32_t& aID) {
    try {
        size_t lEnd = 0;
        aID = std::stoi(aText, &lEnd);
        return lEnd == aText.size();
    } catch (const std::exception&) {
        return false;
    }
}

//! The case's rows of the workflow's action table, in the order they were made.
void PrintCaseRows(TcTransaction& aTA, TcWorkflowEngine& aEngine, int32_t aNodeID, const std::string& aCase) {
    // The workflow's settings name the action table and its columns, so the query can only be put
    // together at run time. aNodeID must be a node the engine knows by now, since the result of
    // Find is used directly.
    const TcVariables& lSettings = aEngine.Find(aNodeID)->GetCheckedWorkflowSettings();
    auto lName = [&lSettings](const char* aSetting) {
        const std::string lValue = Trim(lSettings.FindVariable(aSetting)->AsString());
        // Table and column names can't be bound as query parameters and go into the SQL text
        // itself, so each one has to pass this check first. The case key is a value and is bound
        // as :Case_ below.
        if (!IsValidObjectName(lValue))
            RaiseDeveloperErrorFmt("Invalid name in \"%s\": %s", {aSetting, lValue});
        return lValue;
    };
    // The cancel column is tested first: a row with both the cancel and the exec column filled
    // shows as cancelled, and one with neither as pending.
    std::unique_ptr<TcQuery> lQuery = aTA.CreateQry(Format(
        "SELECT %s, %s, CASE WHEN %s IS NOT NULL THEN 'cancelled' WHEN %s IS NOT NULL THEN 'executed' "
        "ELSE 'pending' END FROM %s WHERE %s = :Case_ ORDER BY %s",
        {lName("Action table - Key column"), lName("Action table - WorkflowNode column"),
         lName("Action table - DT Cancel column"), lName("Action table - DT Exec column"),
         lName("Action table"), lName("Action table - Case column"), lName("Action table - Key column")}));
    lQuery->ParamByName("Case_").SetAsString(aCase);
    for (lQuery->Open(); !lQuery->Eof(); lQuery->Next()) {
        const int32_t lNode = lQuery->Fields(1).AsInteger();
        const TcWorkflowNode* lFound = aEngine.Find(lNode);
        // A row may point to a node the engine doesn't find; it is still listed, with "?" for the
        // name.
        std::cout << "row " << lQuery->Fields(0).AsString() << ": node " << lNode << " "
                  << (lFound ? lFound->Name() : std::string("?")) << " " << Trim(lQuery->Fields(2).AsString())
                  << "\n";
    }
}

//! A workflow is an action that holds nodes, or a top-level action (a
//! workflow that is still empty); any other node is refused with a message.
bool IsWorkflowNode(const TcWorkflowEngine& aEngine, int32_t aID) {
    const TcWorkflowNode* lNode = aEngine.Find(aID);
    if (!lNode) {
        std::cerr << "vorwf: no workflow node " << aID << "\n";
        return false;
    }
    // The cast gives null for a node that isn't an action, which then falls through to the
    // refusal. A ParentID of 0 marks the top level, so an empty action passes there, while a
    // nested one must hold nodes.
    const auto* lAction = dynamic_cast<const TcWorkflowNodeAction*>(lNode);
    if (lAction && (lAction->IsWorkflow() || lAction->ParentID() == 0)) return true;
    std::cerr << "vorwf: node " << aID << " is not a workflow: it is the " << NodeTypeToStr(lNode->Type_())
              << " \"" << lNode->Name() << "\" of workflow " << lNode->ParentID() << "\n";
    return false;
}

// Does all its work in one transaction that is committed as the last step; an exception on the way
// skips the commit and ends in main's handler. For aClose and aNext, 0 means that the option was
// not given.
int Resume(TcDatabase& aDB, const std::string& aLogin, const std::vector<std::string>& aArgs, int32_t aClose,
           int32_t aNext) {
    int32_t lNodeID = 0;
    // main checks the argument count for the other commands only, so the node ID and case key are
    // checked here, when the database is already connected.
    if (aArgs.size() != 2 || !ParseID(aArgs[0], lNodeID)) return Usage(std::cerr, 2);
    const std::string& lCase = aArgs[1];
    std::unique_ptr<TcTransaction> lTA = aDB.CreateTransaction();
    TcWorkflowEngine lEngine;
    {
        // The block ends the user query before the engine starts to work in the same transaction.
        std::unique_ptr<TcQuery> lUser =
            lTA->CreateQry("SELECT ID FROM Orv$User WHERE UPPER(LoginName) = UPPER(:LoginName)");
        lUser->ParamByName("LoginName").SetAsString(aLogin);
        lUser->Open();
        if (lUser->Eof()) {
            std::cerr << "vorwf: no Orv$User with the login name " << aLogin << "\n";
            return 1;
        }
        lEngine.UserID = lUser->Fields(0).AsInteger();
    }
    // Must be set before Resume runs: in place of a real view, the callback prints a line for each
    // view the engine wants opened. Variables that aren't set are left out of the line.
    lEngine.OnOpenView = [](const std::string& aType, const std::string& aIdentifier,
                            TcVariables& aVariables) {
        std::cout << "opens " << (aType == "WIZA" ? "wizard " : "form ") << aIdentifier;
        for (const char* lName : {"KeyValue", "AutoOpen", "CloseWorkflowAction", "NotifyViewOnClose"})
            if (const TcVariable* lVariable = aVariables.FindVariable(lName))
                std::cout << " " << lName << "=" << lVariable->AsString();
        std::cout << "\n";
    };
    // The row has to be closed before the case moves on, so that Resume finds it executed.
    if (aClose != 0) lEngine.CloseAction(*lTA, lNodeID, aClose);
    lEngine.Resume(*lTA, lNodeID, lCase, aNext, 0);
    // Read in the same transaction before the commit, so the list includes the changes just made.
    PrintCaseRows(*lTA, lEngine, lNodeID, lCase);
    lTA->Commit();
    return 0;
}

} // namespace

// Exit code 2 stands for a wrong command line and 1 for a failure, but also for a validation that
// gave messages and a crawl that reached its limit.
int main(int argc, char** argv) {
    if (vor::TcProgramUsage::IsVersionRequest(argc, argv)) return vor::TcProgramUsage::PrintVersion("vorwf");
    // Help is recognised as the first argument only; after a command, --help is refused as
    // unexpected.
    if (argc >= 2 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h")) {
        std::cout << "vorwf: validates a workflow of a project database, prints its routes, writes its use "
                     "case, or moves a case of it on.\n";
        return Usage(std::cout, 0);
    }
    if (argc < 2) return Usage(std::cerr, 2);
    const std::string lCommand = argv[1];
    if (lCommand != "validate" && lCommand != "crawl" && lCommand != "usecase" && lCommand != "resume") {
        std::cerr << "vorwf: unknown command " << lCommand << "\n";
        return Usage(std::cerr, 2);
    }
    std::string lDatabase, lUser = "SYSDBA", lLogin;
    std::vector<std::string> lArgs;
    int32_t lClose = 0, lNext = 0;
    for (int i = 2; i < argc; ++i) {
        const std::string lArg = argv[i];
        if (lArg == "-d" && i + 1 < argc)
            lDatabase = argv[++i];
        else if (lArg == "-u" && i + 1 < argc)
            lUser = argv[++i];
        else if (lCommand == "resume" && lArg == "-U" && i + 1 < argc)
            lLogin = argv[++i];
        else if (lCommand == "resume" && (lArg == "--close" || lArg == "--next") && i + 1 < argc) {
            // The conditional picks the variable itself, so ParseID writes straight into lClose or
            // lNext. After the ++i, argv[i] in the message below is the refused value.
            if (!ParseID(argv[++i], lArg == "--close" ? lClose : lNext)) {
                std::cerr << "vorwf: " << lArg << " takes a number: " << argv[i] << "\n";
                return 2;
            }
        } else if (!lArg.empty() && lArg[0] != '-')
            lArgs.push_back(lArg);
        else {
            // Also reached by an option that lacks its value as the last argument, by an empty
            // argument, and by -U, --close or --next with a command other than resume.
            std::cerr << "vorwf: unexpected argument " << lArg << "\n";
            return Usage(std::cerr, 2);
        }
    }
    if (lDatabase.empty()) return Usage(std::cerr, 2);
    if (lCommand != "resume" && lArgs.size() != 1) return Usage(std::cerr, 2);
    int32_t lWorkflowID = 0;
    if (lCommand != "resume" && !ParseID(lArgs[0], lWorkflowID)) {
        std::cerr << "vorwf: the workflow ID must be a number: " << lArgs[0] << "\n";
        return 2;
    }
    try {
        std::unique_ptr<TcDatabase> lDB = TcDatabase::CreateInstance<TcDatabase_IBX>();
        lDB->SetCharacterSet("UTF8");
        const char* lPassword = std::getenv("VOR_PASSWORD");
        lDB->Connect(lDatabase, lUser, lPassword ? lPassword : "", "");
        // Without -U the database user doubles as the login name looked up in Orv$User, SYSDBA if
        // -u is missing too.
        if (lCommand == "resume") return Resume(*lDB, lLogin.empty() ? lUser : lLogin, lArgs, lClose, lNext);
        std::unique_ptr<TcTransaction> lTA = lDB->CreateTransaction();
        TcWorkflowEngine lEngine;
        if (lCommand == "validate") {
            lEngine.Init(*lTA, lWorkflowID, true);
            // The check needs the nodes in the engine, so it can only follow Init.
            if (!IsWorkflowNode(lEngine, lWorkflowID)) return 1;
            lEngine.Validate();
            for (const auto& lItem : lEngine.ValidationMessages())
                std::cout << lItem.Str << "\n";
            if (lEngine.ValidationMessages().Empty()) std::cout << "The workflow is valid.\n";
            // Validation is meant to report only, so its transaction is rolled back, whatever the
            // outcome.
            lTA->Rollback();
            return lEngine.ValidationMessages().Empty() ? 0 : 1;
        }
        lEngine.Init(*lTA, lWorkflowID, false);
        if (!IsWorkflowNode(lEngine, lWorkflowID)) return 1;
        if (lCommand == "usecase") {
            // an existing use case is overwritten: the command asked for it
            lEngine.OnConfirm = [](const std::string&) { return true; };
            lEngine.CreateOrUpdateUseCase();
            lTA->Commit();
            std::cout << "The use case of workflow " << lWorkflowID << " is written.\n";
            return 0;
        }
        lEngine.CrawlerRunning = true;
        std::vector<TWorkflowPath> lRoutes, lLoops;
        lEngine.RunCrawler(lRoutes, lLoops);
        for (size_t i = 0; i < lRoutes.size(); ++i)
            std::cout << "route " << i + 1 << ": " << PathText(lRoutes[i]) << "\n";
        for (size_t i = 0; i < lLoops.size(); ++i)
            std::cout << "loop " << i + 1 << ": " << PathText(lLoops[i]) << "\n";
        for (const auto& lItem : lEngine.ValidationMessages())
            std::cout << lItem.Str << "\n";
        // Read before EndCrawl, so that the exit code doesn't depend on what ending the crawl does
        // to the crawler's state.
        const bool lLimit = lEngine.CrawlerLimitReached();
        lEngine.EndCrawl();
        lTA->Rollback();
        // The routes and loops found are printed even when the limit was reached; the 1 tells a
        // calling script that the list may not be complete.
        return lLimit ? 1 : 0;
    } catch (const std::exception& e) {
        // Output printed before the exception stays on standard output, so a caller must go by the
        // exit code.
        std::cerr << "vorwf: " << e.what() << "\n";
        return 1;
    }
}
