#include "web/web_site.hpp"

#include "web/web_util.hpp"

namespace vor {

TcWebSite::TcWebSite(std::string aIdentifier, std::string aRootFolder, std::string aDefaultPool)
    : fIdentifier(std::move(aIdentifier)), fRootFolder(ExpandPath(aRootFolder)),
      fDefaultPool(std::move(aDefaultPool)) {}

} // namespace vor
