// The metadata export: the views, lookups, configuration items and search
// filters of an application database as a metadata XML document. For each
// kind the export offers its candidates (the application's own items, or
// the system's); the caller picks some and the export writes their
// elements under the root "Data" in the order views, lookups, configuration
// items, filters.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "devtools/metadata_xml.hpp"
#include "devtools/script_tree.hpp"

namespace vor {

class TcVorTransaction;
class TcViewScriptNodeMaintainer;

struct TcExportCandidate {
    int32_t ID = 0;
    std::string Caption;
};
using TcExportCandidates = std::vector<TcExportCandidate>;

class TcMetadataExport {
public:
    //! aCT: the export's own transaction wrapper; aExportSystem: the
    //! system's items instead of the application's.
    TcMetadataExport(TcVorTransaction& aCT, bool aExportSystem);
    ~TcMetadataExport();

    //! The view scripts in tree order ("TYPE - IDENTIFIER"); their texts loaded at once.
    TcExportCandidates ViewCandidates();
    TcExportCandidates LookupCandidates();
    TcExportCandidates ConfigCandidates();
    TcExportCandidates FilterCandidates();

    //! One Component per ID, in the order given.
    void AddViews(TcMetaXMLElement& aRoot, const std::vector<int32_t>& aIDs);
    //! One element per chosen ID, in identifier order.
    void AddLookups(TcMetaXMLElement& aRoot, const std::vector<int32_t>& aIDs);
    void AddConfigs(TcMetaXMLElement& aRoot, const std::vector<int32_t>& aIDs);
    void AddFilters(TcMetaXMLElement& aRoot, const std::vector<int32_t>& aIDs);

private:
    TcVorTransaction& fCT;
    bool fExportSystem;
    TcTreeNodes fNodes;
    std::unique_ptr<TcViewScriptNodeMaintainer> fMaintainer;
};

//! The identifiers of the categories above the tree node, from the top, joined by "/".
std::string CategoryPath(const TcTreeNode& aNode);

} // namespace vor
