/*
 * Runs the drv test fixture without a gtest case: construction calls SetUp, destruction calls
 * TearDown, and CT and Exec use its members in between.
 */
#include "repository.hpp"

#include "drv/drv_fixture.hpp"

namespace vor::test {

struct DRVRepository::TImpl : DRVRepositoryTest {
    // gtest declares TestBody pure virtual, so the fixture cannot be instantiated without this
    // body.
    void TestBody() override {}
    using DRVRepositoryTest::CT;
    using DRVRepositoryTest::DB;
    using DRVRepositoryTest::SetUp;
    using DRVRepositoryTest::TearDown;
};

DRVRepository::DRVRepository() : fImpl(std::make_unique<TImpl>()) {
    fImpl->SetUp();
}

DRVRepository::~DRVRepository() {
    fImpl->TearDown();
}

TcVorTransaction& DRVRepository::CT() {
    return *fImpl->CT;
}

void DRVRepository::Exec(const std::string& aSQL) {
    fImpl->DB->ExecSQL(aSQL);
}

} // namespace vor::test
