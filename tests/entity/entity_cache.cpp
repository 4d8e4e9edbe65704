#include "entity_cache.hpp"

#include "entity_fixture.hpp"

namespace vor::test {

struct EntityCache::TImpl : EntityFixture {
    void TestBody() override {}
    using EntityFixture::Cache;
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

} // namespace vor::test
