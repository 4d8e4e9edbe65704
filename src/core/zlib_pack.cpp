/*
 * Packs a block with a single zlib call, straight into the caller's string.
 */
#include "core/zlib_pack.hpp"

#include <zlib.h>

namespace vor {

bool ZlibPack(const void* aData, size_t aSize, int aLevel, std::string& aPacked) {
    uLongf size = compressBound(static_cast<uLong>(aSize));
    aPacked.assign(size, '\0');
    if (compress2(reinterpret_cast<Bytef*>(aPacked.data()), &size, static_cast<const Bytef*>(aData),
                  static_cast<uLong>(aSize), aLevel) != Z_OK) {
        aPacked.clear();
        return false;
    }
    // compress2 has set size to the bytes written, so the worst-case buffer shrinks to them.
    aPacked.resize(size);
    return true;
}

} // namespace vor
