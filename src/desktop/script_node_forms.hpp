// The windows script nodes open in the desktop client: the node's scripts
// in the script editor (`TfScriptEditor`, stored through the node, its edit
// lock released when the editor closes), the page preview of a web node, and
// the preview of a view by its type.
#pragma once

#include "devtools/script_node_services.hpp"

namespace vor {

//! Installs the desktop's factory (`RegisterScriptNodeForms`).
void RegisterDesktopScriptNodeForms();

} // namespace vor
