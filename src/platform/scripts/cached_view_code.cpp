/*
 * Fills a script with a view's code, trying the cached compiled stream first and the stored text
 * second. The fallback passes no aRefusal, so the reason for a refused stream is dropped there,
 * while an exception from compiling the text goes on to the caller.
 */
#include "platform/scripts/cached_view_code.hpp"

#include <optional>

#include "core/exceptions.hpp"
#include "core/streams.hpp"
#include "core/strings.hpp"
#include "platform/cachedb/cache_compiled_code.hpp"
#include "platform/scripts/script.hpp"

namespace vor {

bool LoadCompiledViewCode(TcmDatabase& aCacheDB, int32_t aViewID, TcScript& aScript, std::string* aRefusal) {
    TMemoryStream code;
    if (!ReadCompiledViewCode(aCacheDB, aViewID, code)) return false;
    code.SetPosition(0);
    try {
        aScript.SetCompiledData(code);
        return true;
    } catch (const Exception& error) {
        // SetCompiledData keeps nothing of a stream it refuses
        if (aRefusal) *aRefusal = error.Message();
        return false;
    }
}

TViewCodeSource PrepareViewCode(TcmDatabase& aCacheDB, int32_t aViewID, TcScript& aScript,
                                std::string_view aViewType, std::string_view aViewCode) {
    if (LoadCompiledViewCode(aCacheDB, aViewID, aScript)) return TViewCodeSource::vcsCompiledCode;
    std::string text = Trim(CompiledViewText(aCacheDB, aViewID));
    const std::optional<TcCacheStamp> stamp = ReadCacheStamp(aCacheDB);
    // Version 29 appends aViewCode, version 30 does not, and a cache without a readable stamp is
    // treated like 30.
    if (stamp && stamp->MetaVersion < 30) text += aViewCode;
    if (Trim(text).empty()) return TViewCodeSource::vcsNone;
    aScript.Compile(text, aViewType);
    return TViewCodeSource::vcsCompiledFromText;
}

} // namespace vor
