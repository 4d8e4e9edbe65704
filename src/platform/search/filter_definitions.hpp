// The search definitions a metadataset searches with. A dataset that names
// no search definition, on a table that has none, gets a temporary one: rows
// of Orv$Filter, Orv$FilterDef, Orv$FilterFilterColumn and
// Orv$FilterResultColumn written into the session's cache database only
// (never into the application database), built from the screen's field
// lists or the table's columns, and removed when their owner ends. A
// definition is temporary exactly when its identifier begins with "Temp."
// (case ignored).
//
// Design notes:
// - The where clause of a temporary definition is SQL text that the search
//   runs later: each filter value goes in as an SQL string literal (a quote
//   doubled) and each column identifier is the one the cache database holds
//   for the table, so no outside text can change what the clause selects.
// - The frames of a window that show a metadataset are reached through the
//   small interface `IcSearchFieldSource`, which the window's handler offers.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/strings.hpp"

namespace vor {

class TcVorTransaction;
class TcMetadataset;
class TcColumnInfo;

//! What the filter routines need of a window's handler: the columns of the
//! field lists of its frames that show a metadataset.
class IcSearchFieldSource {
public:
    virtual ~IcSearchFieldSource() = default;
    //! One list per frame showing aDataset, in frame order; each holds the
    //! columns of the frame's field list in field order.
    virtual std::vector<std::vector<TcColumnInfo*>> FrameColumns(const TcMetadataset& aDataset) const = 0;
};

//! A condition of a temporary definition: column identifier = value.
struct TcFilterValue {
    std::string ColumnIdentifier;
    std::string Value;
};

//! The ID of the search definition with that identifier (upper-cased), -1
//! when there is none.
int32_t FilterIDByIdentifier(TcVorTransaction& aCT, const std::string& aIdentifier);

//! Finds the search definition of aMDS, or creates a temporary one. aFilterID
//! must be negative on entry ("Filter definition already created."). aColumns
//! (field names, each with its `TcColumnInfo` as object) are added to the
//! definition's search fields first; may be nullptr.
void GetFilterOrCreateFilterForMDS(const IcSearchFieldSource* aHandler, TcMetadataset& aMDS,
                                   const TStringList* aColumns, bool& aIsTempFilter, int32_t& aFilterID);

//! Creates a temporary definition named "TEMP.<new ID>.<TABLE>"; returns its ID.
int32_t CreateTempFilterDefinition(TcVorTransaction& aCT, const std::string& aTableIdentifier,
                                   const TcColumnInfo* aSearchColumn, bool aFullTableScanAllowed,
                                   const std::vector<TcFilterValue>& aFilterValues,
                                   const TStringList* aColumns);

//! Writes a definition over the table (alias "A") and returns its ID; an
//! existing definition with that identifier is returned unchanged. With a
//! column list (entries "-" skipped; each entry's object is its column, else
//! the text names it) the listed columns of the table are the conditions
//! (but no blob) and the results, the search column first and hidden when
//! the list lacks it; without one every column is a result and every column
//! but memo and blob columns a condition.
int32_t CreateFilterDefinition(TcVorTransaction& aCT, const std::string& aIdentifier,
                               const std::string& aTableIdentifier, bool aFullTableScanAllowed,
                               const std::vector<TcFilterValue>& aFilterValues, const TStringList* aColumns,
                               const TcColumnInfo* aSearchColumn);

//! Removes a temporary definition with all its rows; nothing when there is
//! no such definition; "Cannot destroy a permanent filter definition." for
//! one that is not temporary (nothing is removed).
void DestroyFilterDefinition(TcVorTransaction& aCT, int32_t aFilterID);

//! False when there is no such definition, else whether it is temporary.
bool IsTempFilterDefinition(TcVorTransaction& aCT, int32_t aFilterID);

} // namespace vor
