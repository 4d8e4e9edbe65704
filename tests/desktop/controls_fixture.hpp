// The sample application with the metadata of Product and a large table of
// its own, for the edit controls and the grid: Product's CODE is required
// with the picture mask "&*3#" (a letter and three digits), NAME required,
// PRICE a decimal of five digits with two decimals (so at most 999.99),
// NOTES a memo of 200 characters; Orders' ORDERDATE is a date and its
// CUSTOMER a lookup of the customers' names that allows adding; OrderLine's PRODUCT a foreign
// key to Product without lookup, its ORDERS a live lookup that allows adding.
#pragma once

#include <QApplication>
#include <QTest>
#include <QWidget>
#include <memory>
#include <string>
#include <vector>

#include "desktop/controls/column_info_win.hpp"
#include "desktop/controls/form_metadataset.hpp"
#include "platform/metadataset/metadataset_fixture.hpp"

namespace vor::test {

class ControlsFixture : public MetadatasetFixture {
protected:
    std::vector<std::string> ExtraRows() const override {
        std::vector<std::string> lRows = {
            "INSERT INTO Orv$Domain (ID, Identifier, Name, Datatype, Length_, Scale_) VALUES (8044, 'PRICE', "
            "'Price', 'DEC', 5, 2)",
            "INSERT INTO Orv$Domain (ID, Identifier, Name, Datatype, Length_) VALUES (8045, 'NOTES', "
            "'Notes', "
            "'MEM', 200)",
            "INSERT INTO Orv$Table (ID, Identifier, Name, PluralName) VALUES (8003, 'PRODUCT', 'Product', "
            "'Products')",
            "INSERT INTO Orv$Column (ID, Orv$Table, SeqNr, Identifier, Name) VALUES (8051, 8003, 1, 'ID', "
            "'Id')",
            "INSERT INTO Orv$Column (ID, Orv$Table, SeqNr, Identifier, Name, Required, EditFormat) VALUES "
            "(8052, "
            "8003, 2, 'CODE', 'Code', 'Y', '&*3#')",
            "INSERT INTO Orv$Column (ID, Orv$Table, SeqNr, Identifier, Name, Required) VALUES (8053, 8003, "
            "3, "
            "'NAME', 'Name', 'Y')",
            "INSERT INTO Orv$Column (ID, Orv$Table, SeqNr, Identifier, Name, Orv$Domain) VALUES (8054, 8003, "
            "4, "
            "'PRICE', 'Price', 8044)",
            "INSERT INTO Orv$Column (ID, Orv$Table, SeqNr, Identifier, Name, Orv$Domain) VALUES (8055, 8003, "
            "5, "
            "'NOTES', 'Notes', 8045)",
            "INSERT INTO Orv$Index (ID, Identifier, Orv$Table, Primary_, Unique_) VALUES (8023, "
            "'PK_PRODUCT', "
            "8003, 'Y', 'Y')",
            "INSERT INTO Orv$IndexColumn (ID, Orv$Index, Orv$Column, SeqNr) VALUES (8033, 8023, 8051, 1)",
            // Orders.Customer takes its values from the lookup CUSTOMERS (names).
            "INSERT INTO Orv$Domain (ID, Identifier, Name, Datatype) VALUES (8046, 'KEY_', 'Key', 'INT')",
            "INSERT INTO Orv$CachedQuery (ID, Identifier, Orv$CachedQueryType, AddAllowed, SQL) VALUES "
            "(8071, "
            "'CUSTOMERS', "
            "'C', 'Y', 'SELECT ID, Name FROM Customer ORDER BY Name')",
            "UPDATE Orv$Column SET Orv$Domain = 8046, Orv$CachedQuery = 8071 WHERE ID = 8017",
            // OrderLine.Product is a plain foreign key to Product.
            "INSERT INTO Orv$Table (ID, Identifier, Name, PluralName) VALUES (8005, 'ORDERLINE', 'Order "
            "line', "
            "'Order lines')",
            "INSERT INTO Orv$Column (ID, Orv$Table, SeqNr, Identifier, Name) VALUES (8091, 8005, 1, 'ID', "
            "'Id')",
            "INSERT INTO Orv$Column (ID, Orv$Table, SeqNr, Identifier, Name, Orv$Domain) VALUES (8092, 8005, "
            "2, "
            "'PRODUCT', 'Product', 8046)",
            "INSERT INTO Orv$ForeignKey (ID, Identifier, Orv$BaseTable, Orv$BaseColumn, Orv$RefTable, "
            "Orv$RefColumn) VALUES (8093, 'FK_ORDERLINE_PRODUCT', 8005, 8092, 8003, 8051)",
            "UPDATE Orv$Column SET Orv$ForeignKey = 8093 WHERE ID = 8092",
            // OrderLine.Orders, a foreign key to Orders, shows its order through a live
            // lookup that allows adding.
            "INSERT INTO Orv$CachedQuery (ID, Identifier, Orv$CachedQueryType, AddAllowed, SQL) VALUES "
            "(8096, "
            "'ORDER_LIVE', 'L', 'Y', 'SELECT Remark FROM Orders WHERE ID = ?')",
            "INSERT INTO Orv$Column (ID, Orv$Table, SeqNr, Identifier, Name, Orv$Domain, Orv$CachedQuery) "
            "VALUES "
            "(8097, 8005, 3, 'ORDERS', 'Order', 8046, 8096)",
            "INSERT INTO Orv$ForeignKey (ID, Identifier, Orv$BaseTable, Orv$BaseColumn, Orv$RefTable, "
            "Orv$RefColumn) VALUES (8098, 'FK_ORDERLINE_ORDERS', 8005, 8097, 8002, 8015)",
            "UPDATE Orv$Column SET Orv$ForeignKey = 8098 WHERE ID = 8097",
            "INSERT INTO Orv$Index (ID, Identifier, Orv$Table, Primary_, Unique_) VALUES (8094, "
            "'PK_ORDERLINE', "
            "8005, 'Y', 'Y')",
            "INSERT INTO Orv$IndexColumn (ID, Orv$Index, Orv$Column, SeqNr) VALUES (8095, 8094, 8091, 1)",
        };
        for (const std::string& lRow : BigTableRows())
            lRows.push_back(lRow);
        return lRows;
    }
    //! Rows a group of tests adds for a table of its own.
    virtual std::vector<std::string> BigTableRows() const { return {}; }

    //! A form metadataset over aSQL with aTable as its main table.
    std::unique_ptr<TcFormMetaDataset> FormDataset(const std::string& aTable, const std::string& aSQL,
                                                   const std::string& aOrderBy = "ID") {
        TcMetadatasetParts lParts = Parts(aSQL, aOrderBy);
        lParts.MainTableIdentifier = aTable;
        std::unique_ptr<TcMetadataset> lDataset = TcMetadataset::CreateIn(Session->CT(), lParts);
        auto* lForm = dynamic_cast<TcFormMetaDataset*>(lDataset.get());
        if (!lForm) throw std::runtime_error("the desktop's metadataset class is not installed");
        lDataset.release();
        return std::unique_ptr<TcFormMetaDataset>(lForm);
    }
    std::unique_ptr<TcFormMetaDataset> Products() {
        return FormDataset("Product", "SELECT ID, Code, Name, Price, Notes FROM Product");
    }
    //! The column's record-view control, of the kind asked for.
    template <class T> static T& EditOf(TcMetadataset& aDataset, const char* aField) {
        auto* lColumn = dynamic_cast<TcColumnInfoWin*>(aDataset.FindColumnByFieldName(aField));
        if (!lColumn || !lColumn->FirstEdit())
            throw std::runtime_error(std::string("no control for ") + aField);
        T* lEdit = dynamic_cast<T*>(lColumn->FirstEdit());
        if (!lEdit) throw std::runtime_error(std::string("another kind of control for ") + aField);
        return *lEdit;
    }
    //! A record view of the dataset in a shown window.
    void ShowRecordView(TcFormMetaDataset& aDataset) {
        int lDx = 0;
        int lDy = 0;
        aDataset.CreateFieldView(fWindow, lDx, lDy);
        fWindow.resize(lDx + 20, lDy + 20);
        fWindow.show();
        QApplication::setActiveWindow(&fWindow);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&fWindow));
    }

    QWidget fWindow;
};

} // namespace vor::test
