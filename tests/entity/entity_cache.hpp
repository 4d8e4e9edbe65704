// The entity fixture's cache database for tests that include the diagram
// component (whose colour and key types the platform's session headers
// declare differently): no platform header is included here.
#pragma once

#include <cstdint>
#include <memory>

namespace vor {
class TcCacheDB;
}

namespace vor::test {

class EntityCache {
public:
    EntityCache();
    ~EntityCache();
    EntityCache(const EntityCache&) = delete;
    EntityCache& operator=(const EntityCache&) = delete;

    TcCacheDB& Cache();
    //! Takes a table out of the cache database, as a rebuilt cache would.
    void DropTable(int32_t aTableID);

private:
    struct TImpl;
    std::unique_ptr<TImpl> fImpl;
};

} // namespace vor::test
