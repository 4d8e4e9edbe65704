/*
 * Wraps the entity test fixture in a plain object, so that a test can own its cache database
 * without being derived from it. Construction runs the fixture's set-up and destruction its
 * tear-down; the methods in between work on that one cache and transaction.
 */
#include "entity_cache.hpp"

#include "core/compress.hpp"
#include "core/streams.hpp"
#include "db/query.hpp"
#include "db/query_field.hpp"
#include "entity/entity_data.hpp"
#include "entity_fixture.hpp"

namespace vor::test {

struct EntityCache::TImpl : EntityFixture {
    // Never run as a test; GoogleTest declares it pure virtual, so without it the fixture could
    // not be instantiated.
    void TestBody() override {}
    using EntityFixture::Cache;
    using EntityFixture::CT;
    using EntityFixture::SetUp;
    using EntityFixture::TearDown;
};

EntityCache::EntityCache() : fImpl(std::make_unique<TImpl>()) {
    fImpl->SetUp();
}

EntityCache::~EntityCache() {
    fImpl->TearDown();
}

TcCacheDB& EntityCache::Cache() {
    return fImpl->Cache();
}

void EntityCache::DropTable(int32_t aTableID) {
    TcmTable& tables = *fImpl->Cache().Tables(tblTable);
    tables.Kill(tables.Find(aTableID));
}

void EntityCache::StoreDiagram(int32_t aID, const std::string* aStream) {
    auto insert = fImpl->CT->CreateQry(
        "INSERT INTO Orv$Diagram (ID, Orv$DiagramType, Name, Data) VALUES (:ID, 'ERD', :Name, :Data)");
    insert->ParamByName("ID").SetAsInteger(aID);
    insert->ParamByName("Name").SetAsString("Diagram " + std::to_string(aID));
    if (aStream) {
        // Packed here because a stored stream is compared unpacked.
        TMemoryStream input(*aStream), packed;
        TcCompress().PackStream(input, packed);
        insert->ParamByName("Data").SetAsString(packed.ToString());
    }
    insert->Execute();
}

std::vector<std::string> EntityCache::StoredStreams() {
    return cdentity::StoredEntityDiagramStreams(*fImpl->CT);
}

} // namespace vor::test
