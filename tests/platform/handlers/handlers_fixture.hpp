// The order application of the handler tests: views with a customer master
// and its orders as details, opened through the headless presenter on a
// real embedded database; `Open` makes the handler of a view, `Committed`
// reads through another connection what has been committed.
#pragma once

#include <string>
#include <vector>

#include "platform/actions/headless_presenter.hpp"
#include "platform/handlers/form_handler.hpp"
#include "platform/handlers/wizard_handler.hpp"
#include "platform/metadata/metadataset.hpp"
#include "platform/rules/scripted_views_fixture.hpp"

namespace vor::test {

//! Customers (all of them: full table scan) with their orders and their open orders.
inline const char* kCustomerOrdersForm =
    "Version = 5\n"
    "Form\n"
    "  AutoCommit = N\n"
    "  Dataset\n"
    "    Identifier = Customer\n"
    "    SQL = SELECT ID, Code, Name, City FROM Customer\n"
    "    OrderBy = ID\n"
    "    FullTableScan = Y\n"
    "  End\n"
    "  Dataset\n"
    "    Identifier = Orders\n"
    "    SQL = SELECT ID, Customer, Remark FROM Orders\n"
    "    OrderBy = ID\n"
    "    Relation = FK_Orders_Customer\n"
    "  End\n"
    "  Dataset\n"
    "    Identifier = OpenOrders\n"
    "    Table = Orders\n"
    "    SQL = SELECT ID, Customer, Remark FROM Orders WHERE Status = 'O'\n"
    "    OrderBy = ID\n"
    "    Relation = FK_Orders_Customer\n"
    "  End\n"
    "  Frame\n    Identifier = Main\n    Dataset = Customer\n    Location = 1\n  End\n"
    "  Frame\n    Identifier = Orders\n    Dataset = Orders\n    Location = 2\n  End\n"
    "  Frame\n    Identifier = Open\n    Dataset = OpenOrders\n    Location = 2\n  End\n"
    "End\n";

class HandlersFixture : public ScriptedViewsFixture {
protected:
    //! The handler of the view, opened through the headless presenter.
    TcBaseHandler& Open(const char* aViewType, const std::string& aIdentifier,
                        TcBaseHandler* aParent = nullptr, const TcVariables& aVariables = {},
                        TResumeEvent aResume = {}) {
        auto def = Actions->LoadView(aViewType, aIdentifier, &aVariables);
        if (!def) throw Exception("no view " + aIdentifier);
        return Presenter->Present(std::string(aViewType) == "WIZA" ? "WIZARD" : "FORM", std::move(def),
                                  aParent, aResume, aVariables, nullptr);
    }
    static void SetField(TcBaseHandler& aHandler, const char* aDataset, const std::string& aKey,
                         const char* aField, const std::string& aValue) {
        TcMetadataset& mds = *aHandler.DatasetByIdentifier(aDataset);
        if (!mds.LocateKey(aKey)) throw Exception("no row " + aKey);
        mds.Edit();
        mds.FieldByName(aField).SetAsString(aValue);
        mds.Post();
    }
    //! The committed value, read through a connection of its own.
    std::string Committed(const std::string& aSQL) {
        const std::vector<std::string> rows = Rows(aSQL);
        return rows.empty() ? "<none>" : rows.front();
    }
};

} // namespace vor::test
