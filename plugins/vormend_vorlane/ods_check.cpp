/*
 * Decides from the step number and the ODS version alone, without touching a database, whether
 * step 22 or 25 may run.
 */
#include "ods_check.hpp"

namespace vor::vorlane {

std::string ODSRefusal(int32_t aVersion, const std::optional<TcODS>& aODS) {
    if (aVersion == 22) {
        if (aODS && aODS->Major >= 11) return {};
        return "This meta version update needs at least Firebird 2.1 and ODS version 11. If you use "
               "Firebird 2.1 (or later), please upgrade the ODS by performing a backup and restore.";
    }
    if (aVersion == 25) {
        // The minor number matters only for major version 11: 11.1 is refused, while 11.2 and 12.0
        // pass.
        if (aODS && (aODS->Major > 11 || (aODS->Major == 11 && aODS->Minor >= 2))) return {};
        return "This meta version update needs at least Firebird 2.5 and ODS version 11.2. If you use "
               "Firebird 2.5 (or later), please upgrade the ODS by performing a backup and restore.";
    }
    return {};
}

} // namespace vor::vorlane
