// The plug-in library: builds its step list when it is loaded, frees it when
// it is unloaded, and publishes it through the two exports.
#include "upgrade/plugin_export.hpp"
#include "vorlane_steps.hpp"

#include <cstring>
#include <exception>

namespace vor::vorlane {

// Both columns must be present, non-null and start with a number. A failed query, and a std::stoi
// that finds no number or overflows, arrive as a std::exception and end in the same nullopt as an
// empty result.
std::optional<TcODS> ReadODS(IUpdateTransaction& aTransaction) {
    try {
        const auto rows = aTransaction.Query("SELECT MON$ODS_MAJOR, MON$ODS_MINOR FROM MON$DATABASE");
        if (rows.empty() || rows[0].size() < 2 || !rows[0][0] || !rows[0][1]) return std::nullopt;
        return TcODS{std::stoi(*rows[0][0]), std::stoi(*rows[0][1])};
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// An unreadable version is handed on as nullopt, so ODSRefusal alone decides what that means for
// the step.
void CheckODS(IUpdateTransaction& aTransaction, int32_t aVersion) {
    const std::string refusal = ODSRefusal(aVersion, ReadODS(aTransaction));
    if (!refusal.empty()) throw EUpdateError(refusal);
}

namespace {

// Makes an SQL string literal by doubling each quote in the text: A'B becomes 'A''B'.
std::string Quoted(const std::string& aText) {
    std::string result = "'";
    for (char c : aText) {
        result += c;
        if (c == '\'') result += '\'';
    }
    return result + "'";
}

// Names in the system tables come padded with blanks, which would otherwise become part of a
// quoted identifier. Only trailing blanks go; NULL and an all-blank value give an empty string.
std::string Trimmed(const std::optional<std::string>& aText) {
    if (!aText) return {};
    const size_t end = aText->find_last_not_of(' ');
    return end == std::string::npos ? std::string() : aText->substr(0, end + 1);
}

} // namespace

// Each stage queries the system tables only after the drops before it are committed. The last
// script, for domains and generators, is left uncommitted for the caller.
void DropTableFamily(IUpdateTransaction& aTransaction, IUpdateContext& aContext,
                     const std::string& aTableQuery, const std::string& aDomainPrefix,
                     const std::string& aGeneratorPrefix) {
    std::vector<std::string> tables;
    for (const auto& row : aTransaction.Query(aTableQuery))
        tables.push_back(Trimmed(row.at(0)));
    if (!tables.empty()) {
        std::string list;
        for (const std::string& table : tables)
            list += (list.empty() ? "" : ", ") + Quoted(table);
        // foreign keys that point at the family, from inside or outside it
        std::string script;
        // A key between two tables of the family meets both conditions but comes back once, as
        // they are joined by OR; a second DROP CONSTRAINT for it would fail.
        for (const auto& row : aTransaction.Query(
                 "SELECT C.RDB$RELATION_NAME, C.RDB$CONSTRAINT_NAME FROM RDB$RELATION_CONSTRAINTS C "
                 "JOIN RDB$REF_CONSTRAINTS R ON R.RDB$CONSTRAINT_NAME = C.RDB$CONSTRAINT_NAME "
                 "JOIN RDB$RELATION_CONSTRAINTS U ON U.RDB$CONSTRAINT_NAME = R.RDB$CONST_NAME_UQ "
                 "WHERE U.RDB$RELATION_NAME IN (" +
                 list + ") OR C.RDB$RELATION_NAME IN (" + list + ")")) {
            script += "ALTER TABLE \"" + Trimmed(row.at(0)) + "\" DROP CONSTRAINT \"" + Trimmed(row.at(1)) +
                      "\";\n";
        }
        if (!script.empty()) {
            // A table cannot go while a foreign key still refers to it, so the key drops are
            // committed first.
            aContext.ExecuteScript(script);
            aTransaction.Commit(true);
        }
        script.clear();
        for (const std::string& table : tables)
            script += "DROP TABLE \"" + table + "\";\n";
        aContext.ExecuteScript(script);
        aTransaction.Commit(true);
    }
    std::string script;
    // With the table drops committed, the family's own columns no longer count as users of a
    // domain.
    for (const auto& row : aTransaction.Query(
             "SELECT F.RDB$FIELD_NAME FROM RDB$FIELDS F WHERE F.RDB$FIELD_NAME STARTING WITH " +
             Quoted(aDomainPrefix) +
             " AND COALESCE(F.RDB$SYSTEM_FLAG, 0) = 0 AND NOT EXISTS (SELECT 1 FROM "
             "RDB$RELATION_FIELDS RF WHERE RF.RDB$FIELD_SOURCE = F.RDB$FIELD_NAME)")) {
        script += "DROP DOMAIN \"" + Trimmed(row.at(0)) + "\";\n";
    }
    for (const auto& row : aTransaction.Query(
             "SELECT G.RDB$GENERATOR_NAME FROM RDB$GENERATORS G WHERE G.RDB$GENERATOR_NAME STARTING WITH " +
             Quoted(aGeneratorPrefix) +
             " AND NOT EXISTS (SELECT 1 FROM RDB$DEPENDENCIES D WHERE "
             "D.RDB$DEPENDED_ON_NAME = G.RDB$GENERATOR_NAME AND D.RDB$DEPENDED_ON_TYPE = 14)")) {
        script += "DROP GENERATOR \"" + Trimmed(row.at(0)) + "\";\n";
    }
    if (!script.empty()) aContext.ExecuteScript(script);
}

namespace {

TcUpdatesExport* gExport = nullptr;

// Runs during loading, where no caller could catch an exception, so a failure leaves gExport null.
// The export is made only after the three groups are added, in rising version order, so a partly
// built list is not offered.
__attribute__((constructor)) void LoadLibrary() {
    try {
        auto updates = std::make_unique<TcUpdates>("Orvelle Vorlane", "VORLANE", "METAVERSION");
        AddModelSteps(*updates);
        AddRuleEngineSteps(*updates);
        AddWorkflowSteps(*updates);
        gExport = new TcUpdatesExport(std::move(updates));
    } catch (const std::exception&) {
        gExport = nullptr; // VMD_GetUpdates then offers no list
    }
}

__attribute__((destructor)) void UnloadLibrary() {
    delete gExport;
    gExport = nullptr;
}

} // namespace

} // namespace vor::vorlane

// Does not depend on gExport, so it answers even when the step list could not be built.
extern "C" __attribute__((visibility("default"))) int32_t VMD_GetVersion(void) {
    return VMD_INTERFACE_VERSION;
}

extern "C" __attribute__((visibility("default"))) VmdUpdates* VMD_GetUpdates(void) {
    return vor::vorlane::gExport != nullptr ? vor::vorlane::gExport->List() : nullptr;
}
