// Use-case generation: the routes of the crawl written as a use case, the
// main scenario along the first route and an extension scenario where a later
// route leaves the edges already written.
#include <map>
#include <set>

#include "core/exceptions.hpp"
#include "core/format.hpp"
#include "core/strings.hpp"
#include "db/query.hpp"
#include "db/transaction.hpp"
#include "platform/session/base_session.hpp"
#include "platform/workflow/workflow_engine.hpp"

namespace vor {

namespace {

// GEN_ID raises the generator by 1 and returns the new value; RDB$DATABASE holds exactly one row,
// so one value is drawn per call. Generators stand outside transaction control, so a rollback
// leaves a gap in the IDs.
int32_t NextID(IcTransaction& aCT, const char* aGenerator) {
    std::unique_ptr<TcQuery> lQuery =
        aCT.ExecQry(std::string("SELECT GEN_ID(") + aGenerator + ", 1) FROM RDB$DATABASE");
    return lQuery->Fields(0).AsInteger();
}

int32_t IntegerOf(IcTransaction& aCT, const std::string& aSQL) {
    std::unique_ptr<TcQuery> lQuery = aCT.ExecQry(aSQL);
    return lQuery->Eof() ? 0 : lQuery->Fields(0).AsInteger();
}

// Replaces the placeholders in one pass, so inserted values are never read as
// placeholders again.
std::string FillTemplate(const std::string& aTemplate, const TcWorkflowNode& aNode,
                         const std::string& aCondition) {
    static const std::pair<const char*, int> cPlaceholders[] = {
        {"%NAME%", 0}, {"%DESCRIPTION%", 1}, {"%NEWLINE%", 2}, {"%CONDITION%", 3}};
    std::string lResult;
    // Matching runs on the upper-case copy and copying on the original, both at index i, so
    // UpperCase must keep the length. With the name Pay, %name%% becomes Pay%: six characters are
    // replaced, then the lone percent sign is copied.
    const std::string lUpper = UpperCase(aTemplate);
    size_t i = 0;
    while (i < aTemplate.size()) {
        bool lReplaced = false;
        if (aTemplate[i] == '%')
            for (const auto& [lPlaceholder, lKind] : cPlaceholders) {
                const size_t lLength = std::char_traits<char>::length(lPlaceholder);
                if (lUpper.compare(i, lLength, lPlaceholder) != 0) continue;
                switch (lKind) {
                case 0:
                    lResult += aNode.Name();
                    break;
                case 1:
                    lResult += aNode.UseCase_DescriptionOrName();
                    break;
                // The line break matters beyond layout: WriteStep splits the filled text at line
                // ends and stores one step per line.
                case 2:
                    lResult += "\r\n";
                    break;
                default:
                    lResult += aCondition;
                    break;
                }
                i += lLength;
                lReplaced = true;
                break;
            }
        if (!lReplaced) lResult += aTemplate[i++];
    }
    return lResult;
}

// Carries the state of one generation run. fVisited and fFirstStep grow over all scenarios, while
// fScenario and fStepNr are set anew for each one. CreateOrUpdateUseCase fills it as an aggregate,
// so the order of the fields counts.
struct TUseCaseWriter {
    IcTransaction& fCT;
    std::vector<std::string> fTemplates;
    std::set<std::pair<const TcWorkflowNode*, const TcWorkflowNode*>> fVisited;
    std::map<int32_t, int32_t> fFirstStep; // node ID -> its first step
    int32_t fScenario = 0;
    int32_t fStepNr = 0;

    void WriteStep(const TWorkflowPath& aPath, size_t i) {
        const TcWorkflowNode& lNode = *aPath[i];
        // Types count from 1 and the templates from 0. The templates are read in ID order, so the
        // node type IDs have to run from 1 without gaps for type 3 to find its text at index 2. A
        // negative type turns into a huge size_t and fails the upper check.
        const size_t lType = static_cast<size_t>(lNode.Type_());
        if (lType < 1 || lType > fTemplates.size())
            throw EcList(Format("List index out of bounds (%d)", {static_cast<int32_t>(lType) - 1}));
        // LoadNet keeps the condition of a line on the node it leads to, so the condition for
        // leaving this node is found on the next one. The last node of a path has none.
        const std::string lCondition = i + 1 < aPath.size() ? aPath[i + 1]->Condition() : std::string();
        TStringList lLines;
        lLines.SetText(FillTemplate(fTemplates[lType - 1], lNode, lCondition));
        // A text of two lines gives two steps with consecutive numbers, and just the first one's
        // ID is kept for branching. A text without lines writes nothing, and the node stays
        // unknown to fFirstStep.
        for (int k = 0; k < lLines.Count(); ++k) {
            const int32_t lID = NextID(fCT, "gOrv$UC_ScenarioStep");
            std::unique_ptr<TcQuery> lInsert =
                fCT.CreateQry("INSERT INTO Orv$UC_ScenarioStep (ID, Scenario, SeqNr, Description) VALUES "
                              "(:ID, :Scenario, :SeqNr, "
                              ":Description)");
            lInsert->ParamByName("ID").SetAsInteger(lID);
            lInsert->ParamByName("Scenario").SetAsInteger(fScenario);
            lInsert->ParamByName("SeqNr").SetAsInteger(++fStepNr);
            lInsert->ParamByName("Description").SetAsString(lLines[k]);
            lInsert->Execute();
            if (k == 0) fFirstStep.emplace(lNode.ID(), lID);
        }
    }
};

} // namespace

void TcWorkflowEngine::Init(TcTransaction& aCT, int32_t aWorkflowID, bool aStrict) {
    // Init for an IcTransaction sets no callbacks, and CreateOrUpdateUseCase raises an error
    // without them. They hold aCT by reference, so it has to outlive their use.
    CommitRetaining = [&aCT] { aCT.CommitRetaining(); };
    RollbackRetaining = [&aCT] { aCT.RollbackRetaining(); };
    Init(static_cast<IcTransaction&>(aCT), aWorkflowID, aStrict);
}

void TcWorkflowEngine::CreateOrUpdateUseCase() {
    TcWorkflowNode* W = Find(fWorkflowID);
    if (!W) RaiseInternalError("TcWorkflowEngine.CreateOrUpdateUseCase", "Cannot find workflow");
    if (!fCT || !CommitRetaining || !RollbackRetaining)
        RaiseInternalError("TcWorkflowEngine.CreateOrUpdateUseCase", "No transaction assigned.");
    IcTransaction& lCT = *fCT;
    // Commits what the caller had pending, so the rollback in the handler below undoes the work of
    // this method alone.
    CommitRetaining();
    std::vector<TWorkflowPath> lRoutes, lLoops;
    try {
        TUseCaseWriter lWriter{lCT, {}, {}, {}, 0, 0};
        for (auto lQuery = lCT.ExecQry("SELECT UseCaseFormatStr FROM Orv$AC_NodeType ORDER BY ID");
             !lQuery->Eof(); lQuery->Next())
            lWriter.fTemplates.push_back(lQuery->Fields(0).AsString());

        std::string lName = W->Name();
        // A workflow C inside B inside A gets level 4 and the name C.B.A, the innermost name
        // first.
        int32_t lLevel = 2;
        for (TcWorkflowNode* lAncestor = W->Parent(); lAncestor; lAncestor = lAncestor->Parent()) {
            ++lLevel;
            lName += "." + lAncestor->Name();
        }

        if (W->UseCaseID() != 0) {
            // OnConfirm goes before the session's dialog, and with neither the answer counts as
            // yes. A refusal throws EAbort before any row has changed and reaches the caller
            // through the handler below.
            const bool lGoOn = OnConfirm   ? OnConfirm("This will overwrite the existing Use Case? Continue?")
                               : Session() ? Session()->MessageDialogConfirmation(
                                                 "This will overwrite the existing Use Case? Continue?")
                                           : true;
            if (!lGoOn) throw EAbort();
            std::unique_ptr<TcQuery> lUpdate =
                lCT.CreateQry("UPDATE Orv$UC SET Level_=:Level_, Name=:Name WHERE ID=:ID");
            lUpdate->ParamByName("Level_").SetAsInteger(lLevel);
            lUpdate->ParamByName("Name").SetAsString(lName);
            lUpdate->ParamByName("ID").SetAsInteger(W->UseCaseID());
            lUpdate->Execute();
        } else {
            const int32_t lSeq = IntegerOf(lCT, "SELECT Max(SeqNr) FROM Orv$UC");
            const int32_t lID = NextID(lCT, "gOrv$UC");
            std::unique_ptr<TcQuery> lInsert = lCT.CreateQry(
                "INSERT INTO Orv$UC (ID, Level_, Name, SeqNr) VALUES (:ID, :Level_, :Name, :SeqNr)");
            lInsert->ParamByName("ID").SetAsInteger(lID);
            lInsert->ParamByName("Level_").SetAsInteger(lLevel);
            lInsert->ParamByName("Name").SetAsString(lName);
            lInsert->ParamByName("SeqNr").SetAsInteger(lSeq + 1);
            lInsert->Execute();
            lCT.ExecSQL("UPDATE Orv$AC_Node SET UseCase=%d WHERE ID=%d", {lID, fWorkflowID});
            W->SetUseCaseID(lID);
        }
        const int32_t lUseCase = W->UseCaseID();
        // Scenarios point at steps and steps at scenarios, so the branch references are cleared
        // first, then the steps go, then the scenarios.
        lCT.ExecSQL("UPDATE Orv$UC_Scenario SET BranchStep=NULL WHERE UseCase=%d", {lUseCase});
        lCT.ExecSQL("DELETE FROM Orv$UC_ScenarioStep WHERE Scenario IN (SELECT ID FROM Orv$UC_Scenario WHERE "
                    "UseCase=%d)",
                    {lUseCase});
        lCT.ExecSQL("DELETE FROM Orv$UC_Scenario WHERE UseCase=%d", {lUseCase});

        CrawlerRunning = true;
        CrawlerAnimationDelay = 0;
        CrawlerAutomatic = false;
        CrawlerAllPermutations = false;
        RunCrawler(lRoutes, lLoops);
        // StopCrawler lowers the flag at a limit, so a flag that is down here means the routes are
        // incomplete. The error leads to the rollback, which brings the old scenarios back.
        if (!CrawlerRunning) RaiseUserError("Could not generate or update Use Case.");
        CrawlerRunning = false;
        // Routes go before loops, so the main scenario is the first route, or the first loop when
        // no route was found.
        std::vector<TWorkflowPath> lPaths = lRoutes;
        lPaths.insert(lPaths.end(), lLoops.begin(), lLoops.end());

        // A null aCondition means the main scenario; an empty string still makes an extension. A
        // branch step of 0 stands for none and is stored as NULL.
        auto lInsertScenario = [&](const char* aType, const std::string* aCondition, int32_t aBranchStep) {
            lWriter.fScenario = NextID(lCT, "gOrv$UC_Scenario");
            lWriter.fStepNr = 0;
            const int32_t lSeq =
                IntegerOf(lCT,
                          Format("SELECT Max(SeqNr) FROM Orv$UC_Scenario WHERE UseCase=%d", {lUseCase})) +
                1;
            std::unique_ptr<TcQuery> lInsert = lCT.CreateQry(
                aCondition
                    ? "INSERT INTO Orv$UC_Scenario (ID, SeqNr, Type_, UseCase, Condition, BranchStep) VALUES "
                      "(:ID, :SeqNr, :Type_, :UseCase, :Condition, :BranchStep)"
                    : "INSERT INTO Orv$UC_Scenario (ID, SeqNr, Type_, UseCase) VALUES (:ID, :SeqNr, :Type_, "
                      ":UseCase)");
            lInsert->ParamByName("ID").SetAsInteger(lWriter.fScenario);
            lInsert->ParamByName("SeqNr").SetAsInteger(lSeq);
            lInsert->ParamByName("Type_").SetAsString(aType);
            lInsert->ParamByName("UseCase").SetAsInteger(lUseCase);
            if (aCondition) {
                lInsert->ParamByName("Condition").SetAsString(*aCondition);
                if (aBranchStep)
                    lInsert->ParamByName("BranchStep").SetAsInteger(aBranchStep);
                else
                    lInsert->ParamByName("BranchStep").Clear();
            }
            lInsert->Execute();
        };

        if (!lPaths.empty()) {
            const TWorkflowPath& lMain = lPaths.front();
            lInsertScenario("MS", nullptr, 0);
            for (size_t i = 0; i < lMain.size(); ++i) {
                // Edges to and from fake nodes are marked too, though fake nodes write no step;
                // later paths would otherwise branch at them.
                if (i > 0) lWriter.fVisited.emplace(lMain[i - 1], lMain[i]);
                if (!lMain[i]->IsFake()) lWriter.WriteStep(lMain, i);
            }
            for (size_t p = 1; p < lPaths.size(); ++p) {
                const TWorkflowPath& P = lPaths[p];
                size_t j = 1;
                // With A-B-C-D as the main path, A-B-E-C-D stops at the unknown edge B-E, writes E
                // and C, and ends at C-D, which is known. The search then goes on along the same
                // path, so one path can give several extensions.
                while (j < P.size()) {
                    while (j < P.size() && lWriter.fVisited.count({P[j - 1], P[j]}))
                        ++j;
                    if (j >= P.size()) break;
                    const size_t lBranchEdge = j;
                    // A fake node has no text, so the scenario opens at the next real node. When
                    // only fake nodes are left, j returns to the unknown edge so that this edge
                    // gets marked.
                    while (j < P.size() && P[j]->IsFake())
                        ++j;
                    if (j >= P.size()) j = lBranchEdge;
                    // the nearest decision before j, else the path's first node
                    size_t lBranch = 0;
                    for (size_t k = j; k-- > 0;)
                        if (P[k]->Type_() == antDecision) {
                            lBranch = k;
                            break;
                        }
                    std::string lCondition;
                    for (size_t k = lBranch + 1; k <= j && k < P.size(); ++k)
                        if (!P[k]->Condition().empty()) {
                            lCondition = P[j]->Condition();
                            break;
                        }
                    const auto lStep = lWriter.fFirstStep.find(P[lBranch]->ID());
                    lInsertScenario("EX", &lCondition, lStep == lWriter.fFirstStep.end() ? 0 : lStep->second);
                    // Each round either meets a known edge or marks the current one, so the outer
                    // search moves past it and comes to an end.
                    while (j < P.size()) {
                        if (lWriter.fVisited.count({P[j - 1], P[j]})) break;
                        lWriter.fVisited.emplace(P[j - 1], P[j]);
                        // a fake node ends the scenario; the edge just marked
                        // stops the next search there
                        if (P[j]->IsFake()) break;
                        lWriter.WriteStep(P, j);
                        ++j;
                    }
                }
            }
        }
        CommitRetaining();
        for (const char* lTable : {"ORV$UC", "ORV$UC_Scenario", "ORV$UC_ScenarioStep"})
            if (OnTableChanged && (lTable == std::string("ORV$UC") || !lPaths.empty()))
                OnTableChanged(lTable);
    } catch (...) {
        CrawlerRunning = false;
        RollbackRetaining();
        EndCrawl();
        throw;
    }
    // Frees the nodes, so W and the pointers in the paths are dead from here on.
    EndCrawl();
}

} // namespace vor
