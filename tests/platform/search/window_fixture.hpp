// The fixture application with a window: a view script parsed against the
// database's metadata and initialised on a handler, so that its dataset
// definitions made their metadatasets.
#pragma once

#include <memory>
#include <string>

#include "firebird/services/dataset_ibx.hpp"
#include "platform/metadataset/metadataset_fixture.hpp"
#include "platform/views/database_view_catalog.hpp"
#include "platform/views/form_defs.hpp"
#include "platform/views/simple_view_session.hpp"
#include "platform/views/view_handler.hpp"
#include "platform/views/view_parser.hpp"

namespace vor::test {

class TTransactionViewSession : public TcSimpleViewSession {
public:
    explicit TTransactionViewSession(TcBaseSession& aSession) { fTransaction = &aSession.CT().TA(); }
};

class WindowFixture : public MetadatasetFixture {
protected:
    void SetUp() override {
        MetadatasetFixture::SetUp();
        RegisterFirebirdDataSetLayer();
    }
    void TearDown() override {
        fHandler.reset();
        fView.reset();
        MetadatasetFixture::TearDown();
    }
    //! The view of aScript, initialised on a new handler.
    TcDBFormViewDef& View(const std::string& aScript) {
        TTransactionViewSession viewSession(*Session);
        TcDatabaseViewCatalog catalog(Session->CT().TA());
        TViewType type;
        ParseViewScript(&viewSession, &catalog, aScript, fView, false, false, type, true, "", "WINDOW", 1);
        EXPECT_TRUE(fView);
        auto& view = dynamic_cast<TcDBFormViewDef&>(*fView);
        fHandler = std::make_unique<TcViewHandler>(*Session);
        fHandler->Init(view);
        return view;
    }

    std::unique_ptr<TcViewDef> fView;
    std::unique_ptr<TcViewHandler> fHandler;
};

} // namespace vor::test
