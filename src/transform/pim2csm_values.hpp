// Helpers of the conceptual-to-physical run: reading the physical side of a
// phase into rows keyed by SyncID and comparing them with the mapped values.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "core/format.hpp"
#include "core/strings.hpp"
#include "db/query.hpp"
#include "db/transaction.hpp"
#include "transform/pim2csm.hpp"
#include "transform/transformations.hpp"

namespace vor::pim2csm {

//! NULL, or the text without trailing blanks (CHAR columns come padded).
inline TNullableText Value(const TcQuery& aQuery, const std::string& aField) {
    const TcQueryField& field = aQuery.FieldByName(aField);
    if (field.IsNull()) return std::nullopt;
    return TrimRight(field.AsString());
}

inline TNullableText OrNullWhenEmpty(const std::string& aText) {
    if (aText.empty()) return std::nullopt;
    return aText;
}

inline std::string Limit31(const std::string& aIdentifier) {
    return aIdentifier.substr(0, 31);
}

//! Required and RequiredWarning of an ORW indicator: "O" N,N; "R" Y,N; "W" N,Y; else N,N.
inline std::pair<std::string, std::string> RequiredFromORW(const TNullableText& aIndicator) {
    const std::string code = aIndicator.value_or("");
    if (code == "R") return {"Y", "N"};
    if (code == "W") return {"N", "Y"};
    return {"N", "N"};
}

struct TPhysicalRow {
    int32_t ID = 0;
    std::map<std::string, TNullableText> Values;
};

inline std::string JoinNames(const std::vector<std::string>& aNames, const std::string& aPrefix = {}) {
    std::string result;
    for (const std::string& name : aNames)
        result += (result.empty() ? "" : ", ") + aPrefix + name;
    return result;
}

//! Reads ID, SyncID and the named columns of every row; rows without SyncID go to aWithoutSyncID.
inline void ReadPhysicalRows(TcTransformations& aTransformations, const std::string& aSQL,
                             const std::vector<std::string>& aColumns, std::map<int32_t, TPhysicalRow>& aRows,
                             std::vector<TPhysicalRow>& aWithoutSyncID,
                             const std::vector<std::string>& aExtra = {}) {
    aTransformations.IncQueryCounter();
    for (auto q = aTransformations.TAS().ExecQry(aSQL); !q->Eof(); q->Next()) {
        TPhysicalRow row;
        row.ID = q->FieldByName("ID").AsInteger();
        for (const auto* names : {&aColumns, &aExtra})
            for (const std::string& name : *names)
                row.Values[name] = Value(*q, name);
        row.Values["SyncID"] = Value(*q, "SyncID");
        if (!row.Values["SyncID"]) {
            aWithoutSyncID.push_back(std::move(row));
        } else {
            const int32_t syncID = StrToIntDef(*row.Values["SyncID"], 0);
            aRows.emplace(syncID, std::move(row));
        }
    }
}

//! Every mapped value equals the row's (two NULLs are equal).
inline bool SameValues(const TPhysicalRow& aRow, const TRowValues& aValues) {
    for (const auto& [name, value] : aValues) {
        auto found = aRow.Values.find(name);
        if (found == aRow.Values.end() || found->second != value) return false;
    }
    return true;
}

//! The views of the type named by the old identifier follow the new one.
inline void RenameViews(TcTransformations& aTransformations, const char* aViewType, const std::string& aOld,
                        const std::string& aNew) {
    aTransformations.IncQueryCounter();
    auto q = aTransformations.TAM().CreateQry("UPDATE Orv$View SET Identifier = :New, Name = :Name WHERE "
                                              "Orv$ViewType = :Type AND Identifier = :Old");
    q->ParamByName("New").SetAsString(aNew);
    q->ParamByName("Name").SetAsString(LowerFirstUpper(aNew));
    q->ParamByName("Type").SetAsString(aViewType);
    q->ParamByName("Old").SetAsString(aOld);
    q->Execute();
}

const std::vector<std::string> kDomainColumns = {
    "Name",          "Identifier",         "IsSystem",       "Datatype",   "Length_",
    "Scale_",        "Defaultvalue",       "Description",    "Required",   "RequiredWarning",
    "DisplayLength", "DisplayHeight",      "DisplayFormat",  "EditFormat", "Visible",
    "TabStop",       "Orv$FilterOperator", "Orv$CachedQuery"};
const std::vector<std::string> kTableColumns = {
    "Name",       "Identifier",           "IsSystem", "IsVirtual",    "Description",
    "PluralName", "FullTableScanAllowed", "IsLookup", "UseGenerator", "Orv$CachedQuery"};

} // namespace vor::pim2csm
