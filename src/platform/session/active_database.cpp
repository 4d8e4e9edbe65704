#include "platform/session/active_database.hpp"

#include "platform/session/base_session.hpp"

namespace vor {

void ChooseActiveDatabase(TcBaseSession& aSession) {
    TcValueStringlist& databases = aSession.AvailableDatabases;
    if (const int32_t active = databases.IndexOf("Active"); active >= 0) {
        const std::string name = databases.GetValueByIndex(active);
        databases.Delete(active);
        aSession.SetActiveDatabaseName(name);
    } else if (databases.Count() == 1) {
        aSession.SetActiveDatabaseName(databases.GetName(0));
    }
}

} // namespace vor
