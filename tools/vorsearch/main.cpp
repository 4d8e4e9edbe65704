// vorsearch: logs in to a project database, runs one search definition with
// the conditions given on the command line and prints the statement, its
// parameters and the key values found.
//
// A condition is FIELD=OPERATOR[:VALUE], the operator by its number
// (1 "=x" ... 13 "==x"); a range (6) takes FROM..TO. Fields name the
// condition columns of the search definition by field name. The password is
// never taken from the command line: it comes from VOR_PASSWORD, from
// standard input with --password-stdin, or from the project ini.
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "core/program_usage.hpp"
#include "core/strings.hpp"
#include "platform/cachedb/session_cache_db.hpp"
#include "platform/metadata/metadataset.hpp"
#include "platform/scripts/platform_compiler.hpp"
#include "platform/search/filter_definitions.hpp"
#include "platform/search/search.hpp"
#include "platform/session/active_database.hpp"
#include "platform/session/base_session.hpp"
#include "platform/session/presenter.hpp"
#include "sqlscript/sql_script_runner.hpp"

namespace {

// Turns command-line conditions into settings on a search object, then prints what that search
// runs and finds. Run checks the arguments and parses the conditions before it registers the
// services and logs in, so a malformed command line fails without a login. The search lives in an
// inner block and is released before the session is finalized. Usage goes to standard output when
// help was asked for and to standard error after a mistake. A bad argument or unknown condition
// field returns 2; an exception, or a search that lacks a condition, returns 1.
void Usage(bool aHelp) {
    if (aHelp)
        std::cout << "vorsearch: runs a search definition of a project database with given conditions.\n";
    (aHelp ? std::cout : std::cerr)
        << "usage: vorsearch PROJECT.ini FILTER [FIELD=OPERATOR[:VALUE]]... [--order-by TEXT] [-u USER] "
           "[-r ROLE] [-d DATABASE] [--password-stdin]\n"
           "  FILTER is the search definition's identifier or ID; OPERATOR is 1..13, a range (6)\n"
           "  takes VALUE as FROM..TO. Prints the statement, its parameters and the keys found.\n"
           "  The password comes from VOR_PASSWORD, standard input or the project ini.\n";
}

// One parsed condition. From holds the whole value except for a range, which is the one case that
// fills To; both stay empty when no value was given.
struct TCondition {
    std::string Field;
    int32_t Operator = 0;
    std::string From, To;
};

// Splits at the first equals sign and then at the first colon, so a value may contain either:
// "T=1:10:30" gives operator 1 and the value "10:30". "YEAR=6:2001..2005" gives field YEAR,
// operator 6, From 2001 and To 2005. On false aCondition may be partly filled and must be dropped.
bool ParseCondition(const std::string& aText, TCondition& aCondition) {
    const size_t equals = aText.find('=');
    if (equals == std::string::npos || equals == 0) return false;
    aCondition.Field = aText.substr(0, equals);
    const std::string rest = aText.substr(equals + 1);
    const size_t colon = rest.find(':');
    try {
        size_t used = 0;
        // With no colon the length is npos, so the whole rest is taken as the operator number.
        const std::string number = rest.substr(0, colon);
        aCondition.Operator = std::stoi(number, &used);
        // stoi stops quietly at the first character that is no digit, so "6x" would pass as 6
        // without this comparison. An empty or too large number throws and is refused below.
        if (used != number.size()) return false;
    } catch (const std::exception&) {
        return false;
    }
    if (!vor::SearchOperatorInfo(aCondition.Operator)) return false;
    if (colon == std::string::npos) return true;
    aCondition.From = rest.substr(colon + 1);
    if (aCondition.Operator == vor::soBetween) {
        const size_t range = aCondition.From.find("..");
        if (range == std::string::npos) return false;
        // To is copied before From is cut, since both come from the same string. The first pair of
        // dots splits it: "1...5" gives 1 and ".5".
        aCondition.To = aCondition.From.substr(range + 2);
        aCondition.From.resize(range);
    }
    return true;
}

// A null prints as a bare NULL, which keeps it apart from a text of the same letters, printed in
// quotes.
std::string ParameterText(const vor::Variant& aValue) {
    return aValue.IsNull() ? "NULL" : vor::QuotedStr(aValue.AsString());
}

int Run(int argc, char** argv) {
    if (vor::TcProgramUsage::IsVersionRequest(argc, argv))
        return vor::TcProgramUsage::PrintVersion("vorsearch");
    std::vector<std::string> positional;
    std::string user, role, database, orderBy;
    bool passwordStdin = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if ((arg == "-u" || arg == "-r" || arg == "-d" || arg == "--order-by") && hasValue) {
            (arg == "-u" ? user : arg == "-r" ? role : arg == "-d" ? database : orderBy) = argv[++i];
        } else if (arg == "--password-stdin") {
            passwordStdin = true;
        } else if (arg == "-h" || arg == "--help") {
            Usage(true);
            return 0;
        } else if (!arg.starts_with("-")) {
            positional.push_back(arg);
        } else {
            std::cerr << "vorsearch: unknown argument " << arg << "\n";
            Usage(false);
            return 2;
        }
    }
    // The first two positional arguments are the project ini and the search definition; those
    // after them are conditions.
    if (positional.size() < 2) {
        std::cerr << "vorsearch: a project ini and a search definition expected\n";
        Usage(false);
        return 2;
    }
    std::vector<TCondition> conditions;
    for (size_t i = 2; i < positional.size(); ++i) {
        TCondition condition;
        if (!ParseCondition(positional[i], condition)) {
            std::cerr << "vorsearch: bad condition '" << positional[i] << "' (FIELD=OPERATOR[:VALUE])\n";
            return 2;
        }
        conditions.push_back(condition);
    }

    // The registrations come before the session is created and logged in, as the login may already
    // need them.
    vor::RegisterFirebirdSession();
    vor::RegisterSQLScriptRunner();
    // the search definitions are read from the session's cache database
    vor::RegisterCacheDB();
    // a login that finds no usable cache builds one, with the views' compiled code
    vor::RegisterPlatformScriptCompiler();
    std::unique_ptr<vor::TcBaseSession> session = vor::TcBaseSession::Create();
    vor::TcHeadlessPresenter presenter;
    presenter.OnMessage = [](const std::string& aMessage) { std::cout << "message: " << aMessage << "\n"; };
    session->SetPresenter(&presenter);
    // Zero means logged in; another code becomes the exit code of the program.
    if (const int loginCode = vor::CommandLineLogin(*session, presenter, "vorsearch", positional[0], database,
                                                    user, role, passwordStdin))
        return loginCode;

    {
        int32_t filterID = vor::FilterIDByIdentifier(session->CT(), positional[1]);
        // The number is a fallback for when the identifier lookup fails, so a definition whose
        // identifier is "12" wins over the one with ID 12. Only digits reach stoi; a number too
        // large for it throws and ends in main with exit code 1.
        if (filterID < 0 && !positional[1].empty() &&
            positional[1].find_first_not_of("0123456789") == std::string::npos)
            filterID = std::stoi(positional[1]);
        vor::TcSearchArgs args;
        args.CT = &session->CT();
        args.FilterID = filterID;
        std::unique_ptr<vor::TcSearch> search = vor::SearchClasses().Search.Create(args);
        search->CreateSearchDialog();
        search->fOrderBy = orderBy;
        for (const TCondition& condition : conditions) {
            vor::TcColumnInfo* column = search->FilterMDS()->FindColumnByFieldName(condition.Field);
            const auto& infos = search->SearchInfos();
            vor::TcSearchInfoText* info = nullptr;
            // Matches by the address of the column object, not by name. A null column equals no
            // candidate's address, and a match that is not a TcSearchInfoText casts to null, so
            // both cases end in the message below.
            for (const auto& candidate : infos)
                if (&candidate->ColumnInfo() == column)
                    info = dynamic_cast<vor::TcSearchInfoText*>(candidate.get());
            if (!info) {
                std::cerr << "vorsearch: " << condition.Field << " is no condition of search "
                          << search->Definition().Identifier << "\n";
                return 2;
            }
            // A field named twice on the command line reaches the same info object again, with the
            // later operator and values set last.
            info->SetOperator(condition.Operator);
            info->SetValues(condition.From, condition.To);
        }
        std::cout << "search: " << search->FilterID() << " " << search->Definition().Identifier << " \""
                  << search->Caption() << "\"\n";
        // Asked after the conditions are set, and before the statement is built and run.
        if (!search->AllowExecSearch()) {
            std::cerr << "vorsearch: this search needs at least one condition\n";
            return 1;
        }
        std::string mainTable;
        std::cout << "statement:\n" << search->SearchStatement(mainTable) << "\n";
        // The parameters, the result and the keys are printed from the state after this call, so
        // it has to come before them.
        const vor::TSearchDialogResult result = search->ExecuteSearch();
        vor::TParams& params = search->ResultMDS()->DatasetConnection()->Params();
        for (int i = 0; i < params.Count(); ++i)
            std::cout << "parameter " << params[i].Name << " = " << ParameterText(params[i].Value()) << "\n";
        // Indexed directly by the result value, so the order and number of these texts must follow
        // TSearchDialogResult.
        static const char* const kResults[] = {"unknown",   "found",     "found multiple",
                                               "not found", "cancelled", "reset"};
        std::cout << "result: " << kResults[result] << "\n";
        for (int i = 0; i < search->KeyValues().Count(); ++i)
            std::cout << "key: " << search->KeyValues()[i] << "\n";
    }
    // The block above has ended, so the search object is destroyed before its session is
    // finalized.
    session->Finalize();
    return 0;
}

} // namespace

// Catches what Run throws, so that a failure gives one line on standard error and exit code 1.
int main(int argc, char** argv) {
    try {
        return Run(argc, argv);
    } catch (const std::exception& e) {
        std::cerr << "vorsearch: " << e.what() << "\n";
        return 1;
    }
}
