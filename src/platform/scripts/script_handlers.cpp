// The handler of a view as scripts see it: the commit-after-post setting
// (under both of its names), the view's dataset definitions, its
// metadatasets, the master among them and the caption.
#include <memory>
#include <vector>

#include "platform/metadata/metadataset.hpp"
#include "platform/scripts/script_bindings.hpp"
#include "platform/views/dataset_def.hpp"
#include "platform/views/form_defs.hpp"
#include "platform/views/view_handler.hpp"

namespace vor {

void DeclareHandlerClasses(pascal::Registry& r);

using pascal::HostCall;
using namespace script_binding;

void DeclareHandlerClasses(pascal::Registry& r) {
    // The view's metadatasets, read-only; the list does not own them.
    using TDatasets = std::vector<TcMetadataset*>;
    auto& datasets = r.AddClass("TcMetaDatasets", "TObject");
    datasets.AddProperty("Count: Integer", false,
                         [](HostCall& c) { c.Return(static_cast<int64_t>(Self<TDatasets>(c).size())); });
    datasets.AddProperty(
        "Objects[aIndex: Integer]: TcMetaDataset", false,
        [](HostCall& c) {
            auto& items = Self<TDatasets>(c);
            c.ReturnObj(items[CheckedIndex(c.Int(0), items.size())], "TcMetaDataset");
        },
        {}, true);

    // One flag behind both names.
    auto& dbHandler = r.AddClass("TcBaseDBHandler", "TObject");
    for (const char* name : {"AutoCommit: Boolean", "AutoCommitAfterPost: Boolean"})
        dbHandler.AddProperty(
            name, true, [](HostCall& c) { c.ReturnBool(Self<TcViewHandler>(c).AutoCommit()); },
            [](HostCall& c) { Self<TcViewHandler>(c).SetAutoCommit(c.Bool(0)); });

    auto& handler = r.AddClass("TcBaseHandler", "TcBaseDBHandler");
    handler.AddProperty("DatasetDefs: TcDatasetDefs", false, [](HostCall& c) {
        TcDBFormViewDef* view = Self<TcViewHandler>(c).ViewDef();
        c.ReturnObj(view ? const_cast<std::vector<std::unique_ptr<TcDatasetDef>>*>(&view->DatasetDefs())
                         : nullptr,
                    "TcDatasetDefs");
    });
    handler.AddProperty("Datasets: TcMetaDatasets", false, [](HostCall& c) {
        c.ReturnObj(&Self<TcViewHandler>(c).Metadatasets(), "TcMetaDatasets");
    });
    handler.AddProperty("MasterDataset: TcMetaDataset", false, [](HostCall& c) {
        c.ReturnObj(Self<TcViewHandler>(c).MasterDataset(), "TcMetaDataset");
    });
    handler.AddProperty("Caption: String", false,
                        [](HostCall& c) { c.ReturnStr(Self<TcViewHandler>(c).Caption()); });
}

} // namespace vor
