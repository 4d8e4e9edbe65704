// vorwf: validates a workflow of a project database or prints its routes.
// The embedded engine opens a database file without a host and checks no
// password; a database on a server needs one, from VOR_PASSWORD (never from
// the command line, where other users of the machine could read it).
#include <cstdlib>
#include <iostream>
#include <string>

#include "core/exceptions.hpp"
#include "db/database.hpp"
#include "db/transaction.hpp"
#include "firebird/fb_database.hpp"
#include "platform/workflow/workflow_engine.hpp"

using namespace vor;

namespace {

int Usage(std::ostream& aOut, int aCode) {
    aOut << "usage: vorwf validate|crawl|usecase -d DATABASE [-u USER] WORKFLOW_ID\n"
            "  validate  the messages of the workflow's validation\n"
            "  crawl     every route (and loop) the route crawler finds through the workflow\n"
            "  usecase   writes the workflow's use case (Orv$UC, its scenarios and steps) and commits\n"
            "  A database on a server takes its password from VOR_PASSWORD.\n";
    return aCode;
}

std::string PathText(const TWorkflowPath& aPath) {
    std::string lText;
    for (const TcWorkflowNode* lNode : aPath) {
        if (!lText.empty()) lText += " > ";
        lText += lNode->IsFake() ? "(" + lNode->Name() + ")" : lNode->Name();
    }
    return lText;
}

} // namespace

int main(int argc, char** argv) {
    if (argc >= 2 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h")) {
        std::cout << "vorwf: validates a workflow of a project database or prints its routes.\n";
        return Usage(std::cout, 0);
    }
    if (argc < 2) return Usage(std::cerr, 2);
    const std::string lCommand = argv[1];
    if (lCommand != "validate" && lCommand != "crawl" && lCommand != "usecase") {
        std::cerr << "vorwf: unknown command " << lCommand << "\n";
        return Usage(std::cerr, 2);
    }
    std::string lDatabase, lUser = "SYSDBA", lWorkflow;
    for (int i = 2; i < argc; ++i) {
        const std::string lArg = argv[i];
        if (lArg == "-d" && i + 1 < argc)
            lDatabase = argv[++i];
        else if (lArg == "-u" && i + 1 < argc)
            lUser = argv[++i];
        else if (lWorkflow.empty() && !lArg.empty() && lArg[0] != '-')
            lWorkflow = lArg;
        else {
            std::cerr << "vorwf: unexpected argument " << lArg << "\n";
            return Usage(std::cerr, 2);
        }
    }
    if (lDatabase.empty() || lWorkflow.empty()) return Usage(std::cerr, 2);
    int32_t lWorkflowID = 0;
    try {
        size_t lEnd = 0;
        lWorkflowID = std::stoi(lWorkflow, &lEnd);
        if (lEnd != lWorkflow.size()) throw std::invalid_argument(lWorkflow);
    } catch (const std::exception&) {
        std::cerr << "vorwf: the workflow ID must be a number: " << lWorkflow << "\n";
        return 2;
    }
    try {
        std::unique_ptr<TcDatabase> lDB = TcDatabase::CreateInstance<TcDatabase_IBX>();
        lDB->SetCharacterSet("UTF8");
        const char* lPassword = std::getenv("VOR_PASSWORD");
        lDB->Connect(lDatabase, lUser, lPassword ? lPassword : "", "");
        std::unique_ptr<TcTransaction> lTA = lDB->CreateTransaction();
        TcWorkflowEngine lEngine;
        if (lCommand == "validate") {
            lEngine.Init(*lTA, lWorkflowID, true);
            if (!lEngine.Find(lWorkflowID)) {
                std::cerr << "vorwf: no workflow node " << lWorkflowID << "\n";
                return 1;
            }
            lEngine.Validate();
            for (const auto& lItem : lEngine.ValidationMessages())
                std::cout << lItem.Str << "\n";
            if (lEngine.ValidationMessages().Empty()) std::cout << "The workflow is valid.\n";
            lTA->Rollback();
            return lEngine.ValidationMessages().Empty() ? 0 : 1;
        }
        lEngine.Init(*lTA, lWorkflowID, false);
        if (!lEngine.Find(lWorkflowID)) {
            std::cerr << "vorwf: no workflow node " << lWorkflowID << "\n";
            return 1;
        }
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
        const bool lLimit = lEngine.CrawlerLimitReached();
        lEngine.EndCrawl();
        lTA->Rollback();
        return lLimit ? 1 : 0;
    } catch (const std::exception& e) {
        std::cerr << "vorwf: " << e.what() << "\n";
        return 1;
    }
}
