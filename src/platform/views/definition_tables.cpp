/*
 * Calls the table getters one after another and drops what they return: what counts is the first
 * call, which builds the static table that later calls hand back.
 */
#include "platform/views/definition_tables.hpp"

#include "platform/views/code_heads.hpp"
#include "platform/views/menu_defs.hpp"
#include "platform/views/statusview_defs.hpp"

namespace vor {

void StartViewDefinitions() {
    FrameInfoTable();
    RuleTypeCodeImplementations();
    TcActionGroupDef::AttributesDefOf();
    TcRerouteDef::AttributesDefOf();
    TcOptionDef::AttributesDefOf();
    TcOrderByDef::AttributesDefOf();
    TcFilterFieldDef::AttributesDefOf();
    TcFieldListDef::AttributesDefOf();
    TcActionDef::AttributesDefOf();
    TcFrameBarDef::AttributesDefOf();
    TcViewVirtualColumnDef::AttributesDefOf();
    TcColumnDef::AttributesDefOf();
    TcRulesetDef::AttributesDefOf();
    TcDatasetDef::AttributesDefOf();
    TcDatasetDef::WizardAttributesDefOf();
    TcViewDef::AttributesDefOf();
    TcMenuDef::AttributesDefOf();
    TcBaseFrameDef::AttributesDefOf();
    TcFrameDef::AttributesDefOf();
    TcPageDef::AttributesDefOf();
    TcFormViewDef::AttributesDefOf();
    // This table starts from the form view table and refers to the dataset table, so both come
    // earlier; the form and wizard tables below start from this one.
    TcDBFormViewDef::AttributesDefOf();
    TcFormDef::AttributesDefOf();
    TcWizardDef::AttributesDefOf();
    TcStatusviewDef::AttributesDefOf();
}

} // namespace vor
