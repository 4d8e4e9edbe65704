// Text reports (typically HTML) from band templates: the lines between
// %StartBand:main% and %EndBand:main% repeat for every record of the first
// dataset, a %StartBand:Name[:Dataset]% ... %EndBand:Name% block inside
// repeats for every record of its dataset, and tags between two separators
// are replaced: a field (%Field%, %Dataset.Field%, with a format after a
// ":"), an aggregate over a dataset (Sum, Avg, Max, Min, Count), a value of
// the calling script (%#Name%), and %StartDeleteIfEmpty:Block:Dataset.Field%
// ... %EndDeleteIfEmpty:Block% drops the lines between when the field is
// empty. A tag names only what the template's datasets and the script offer:
// anything else is a developer error that names the tag.
//
// A dataset is named by the identifier of its dataset definition (without
// one: its main table's identifier), compared without regard to case; the
// first match in the array wins.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/strings.hpp"

namespace vor {

class TcMetadataset;

//! The calling script's values of %#Name% tags: the name without its "#".
using TGenerateReport_ResolveCustomVariable = std::function<std::string(const std::string& aVariable)>;

//! The report of the template file aFilename (UTF-8).
std::unique_ptr<TStringList>
GenerateReport(const std::string& aFilename, const std::vector<TcMetadataset*>& aDatasets,
               const TGenerateReport_ResolveCustomVariable& aResolveCustomVariable);
//! The report of the template's lines.
std::unique_ptr<TStringList>
GenerateReportFromLines(const TStringList& aTemplate, const std::vector<TcMetadataset*>& aDatasets,
                        const TGenerateReport_ResolveCustomVariable& aResolveCustomVariable);

//! The separator around tags, "%" at start, shared by the whole program:
//! the new value holds for every later report.
void SetGenerateReportSeparator(const std::string& aSeparator);
std::string GenerateReportSeparator();

} // namespace vor
