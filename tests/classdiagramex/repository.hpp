// The outside repository fixture of the drv tests for tests that include the
// diagram component (whose colour and key types the platform's session
// headers declare differently): no platform header is included here.
#pragma once

#include <memory>
#include <string>

namespace vor {
class TcVorTransaction;
}

namespace vor::test {

class DRVRepository {
public:
    DRVRepository();
    ~DRVRepository();
    DRVRepository(const DRVRepository&) = delete;
    DRVRepository& operator=(const DRVRepository&) = delete;

    TcVorTransaction& CT();
    //! Runs a statement in the fixture's transaction.
    void Exec(const std::string& aSQL);

private:
    struct TImpl;
    std::unique_ptr<TImpl> fImpl;
};

} // namespace vor::test
