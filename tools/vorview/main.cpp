// vorview parses a view script and prints its definition tree, the parse
// messages with their line numbers and the generated view code script.
//
//   vorview [options] script.txt
//   vorview [options] -d <database> <view type> <identifier>
//     -d <database>   read the view (and check against the metadata) from a
//                     project database; the login is ISC_USER (default
//                     SYSDBA) with the password in ISC_PASSWORD
//     -c              with -d: read the view and the metadata from the
//                     cache database the project stores (no system table
//                     is read)
//     -f <file>       with -c: a cache file tried before the stored row
//     -D <name>       a define for {$IFDEF}
//     --dev           development mode (indentation of multi-line texts checked)
//     --meta <n>      the meta version (default 33)
//
// Exit code 0 when the script parsed without an error message, 1 otherwise,
// 2 for a usage error.
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <sstream>

#include "core/exceptions.hpp"
#include "core/program_usage.hpp"
#include "core/text_routines.hpp"
#include "db/transaction.hpp"
#include "firebird/fb_database.hpp"
#include "platform/cachedb/cache_db.hpp"
#include "platform/views/cache_db_view_catalog.hpp"
#include "platform/views/database_view_catalog.hpp"
#include "platform/views/definition_tables.hpp"
#include "platform/views/simple_view_session.hpp"
#include "platform/views/view_loading.hpp"
#include "platform/views/view_parser.hpp"
#include "platform/views/view_tree_printer.hpp"

namespace {

const vor::TcProgramUsage kUsage{
    "vorview",
    "parses a view script and prints its definition tree, its parse messages and the generated view code.",
    "usage: vorview [-D define] [--dev] [--meta n] script.txt\n"
    "       vorview [-D define] [--dev] [--meta n] -d database [-c [-f cachefile]] viewtype identifier\n"};

std::string Env(const char* aName, const char* aDefault) {
    const char* v = std::getenv(aName);
    return v ? v : aDefault;
}

} // namespace

int main(int argc, char** argv) {
    using namespace vor;
    if (const auto answer = kUsage.AnswerSelfQuery(argc, argv)) return *answer;
    TcSimpleViewSession session;
    std::string database;
    bool throughCache = false;
    std::vector<std::string> cacheFiles;
    std::vector<std::string> positional;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "-D" && i + 1 < argc)
            session.AddDefine(argv[++i]);
        else if (a == "-d" && i + 1 < argc)
            database = argv[++i];
        else if (a == "-c")
            throughCache = true;
        else if (a == "-f" && i + 1 < argc)
            cacheFiles.push_back(argv[++i]);
        else if (a == "--dev")
            session.fDevelopmentMode = true;
        else if (a == "--meta" && i + 1 < argc)
            session.fMetaVersion = StrToIntDef(argv[++i], 33);
        else if (!a.empty() && a[0] == '-')
            return kUsage.Reject(a);
        else
            positional.push_back(a);
    }
    if (database.empty() ? positional.size() != 1 : positional.size() != 2)
        return kUsage.Refuse(database.empty() ? "one script file expected"
                                              : "a view type and an identifier expected");
    if (throughCache && database.empty()) return kUsage.Refuse("-c needs -d");
    if (!cacheFiles.empty() && !throughCache) return kUsage.Refuse("-f needs -c");
    // The checker shows every view: the permission check of the form is
    // skipped, as the developer tools do.
    session.fSuperUser = true;
    try {
        StartViewDefinitions();
        std::unique_ptr<TcDatabase> db;
        std::unique_ptr<TcCacheDB> cache;
        std::unique_ptr<IViewCatalog> catalog;
        std::string script, identifier = "VIEW", name;
        int id = 0;
        if (database.empty()) {
            LoadStringAsUTF8(positional[0], script);
        } else {
            db = TcDatabase::CreateInstance<TcDatabase_IBX>();
            db->SetCharacterSet("UTF8");
            db->Connect(database, Env("ISC_USER", "SYSDBA"), Env("ISC_PASSWORD", ""), {});
            session.fTransaction = &db->Transaction();
            if (throughCache) {
                cache = LoadStoredCacheDB(db->Transaction(), session.fMetaVersion, cacheFiles);
                if (!cache) {
                    std::fputs("vorview: the project stores no cache database\n", stderr);
                    return 1;
                }
                session.fCacheDB = cache.get();
                catalog = std::make_unique<TcCacheDBViewCatalog>(*cache, &db->Transaction());
            } else {
                catalog = std::make_unique<TcDatabaseViewCatalog>(db->Transaction());
            }
            identifier = UpperCase(positional[1]);
            auto row = catalog->FindView(UpperCase(positional[0]), identifier);
            if (!row) {
                std::fprintf(stderr, "vorview: no view %s %s\n", positional[0].c_str(), identifier.c_str());
                return 1;
            }
            script = row->ViewScript;
            name = row->Name;
            id = row->ID;
        }
        std::unique_ptr<TcViewDef> def;
        TViewType type = vtForm;
        ParseViewScript(&session, catalog.get(), script, def, catalog != nullptr, false, type, true, name,
                        identifier, id);
        if (!def) {
            std::fputs("vorview: the script has no view of a known kind\n", stderr);
            return 1;
        }
        std::ostringstream out;
        out << "-- tree\n";
        PrintViewTree(*def, out);
        out << "-- messages\n";
        PrintViewMessages(*def, out);
        out << "-- view code script\n" << StringReplace(def->ViewCodeScript(), "\r\n", "\n") << "\n";
        std::fputs(out.str().c_str(), stdout);
        std::fflush(stdout);
        // the errors among the messages are what stopped the script
        bool failed = false;
        for (const auto& m : def->Messages())
            if (m->fType == vpmError) {
                std::fprintf(stderr, "vorview: line %d: %s\n", static_cast<int>(m->fLine),
                             m->fMessage.c_str());
                failed = true;
            }
        return failed ? 1 : 0;
    } catch (const Exception& e) {
        std::fprintf(stderr, "vorview: %s\n", e.Message().c_str());
        return 1;
    }
}
