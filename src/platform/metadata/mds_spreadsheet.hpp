// The rows of a metadataset written to a spreadsheet file (.xlsx): an
// optional header line, a line of column captions, then one line per row,
// numbers and dates as such. With group fields, a line of the group's values
// opens each run of rows that share them, and the rows below it form an
// outline level of their own.
#pragma once

#include <string>

#include "core/strings.hpp"

namespace vor {

class TcMetadataset;

//! aFieldList names the fields in column order; aDisplayNames gives their
//! captions by position (a missing or empty one: the field's display
//! label); aGroupFields may be null. The dataset is back on its row
//! afterwards. `EUser` "Field %s not found." for a field the dataset lacks,
//! "Cannot write %s (%s)." when the file cannot be written.
void ExportMDSToXls(TcMetadataset& aMDS, const TStringList& aFieldList, const TStringList& aDisplayNames,
                    const std::string& aFileName, const std::string& aHeader,
                    const TStringList* aGroupFields);

} // namespace vor
