// The entity fixture's cache database for tests that include the diagram
// component (whose colour and key types the platform's session headers
// declare differently): no platform header is included here.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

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
    //! Stores an entity diagram row (packed as the diagram windows store it);
    //! aStream nullptr stores a row without data.
    void StoreDiagram(int32_t aID, const std::string* aStream);
    //! `StoredEntityDiagramStreams` on the fixture's transaction.
    std::vector<std::string> StoredStreams();

private:
    struct TImpl;
    std::unique_ptr<TImpl> fImpl;
};

} // namespace vor::test
