/*
 * Maps configuration answers to file names and back, and keeps the list of answers held on disk.
 * An item builds its name from its own fields and its owner's folder, so those must be set before
 * the name is asked for. SetCacheFolder rebuilds items by decoding the names it finds; FindItem
 * then serves lookups and renews LastUsage, and Flush drops items past their idle time or age
 * together with their files.
 */
#include "platform/session/cached_config.hpp"

#include <cmath>
#include <filesystem>
#include <system_error>

#include "core/files.hpp"
#include "core/strings.hpp"

namespace vor {

namespace fs = std::filesystem;

namespace {

constexpr int kHoursUnused = 5;
constexpr int kDaysCached = 8;

// Plain ranges keep the result independent of the locale. "-", "." and "%" must stay outside the
// set, since file names use them as separators and escape.
bool KeptAsIs(unsigned char c) noexcept {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '$';
}

int HexValue(char c) noexcept {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

//! "-"-separated parts of a file's name without extension.
std::vector<std::string> SplitAtDash(const std::string& aText) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (true) {
        const size_t dash = aText.find('-', start);
        // At the last part dash is npos and substr cuts the oversized length to what is left.
        // "a--b" gives "a", "" and "b"; an empty text gives one empty part, so parts[0] exists for
        // the caller.
        parts.push_back(aText.substr(start, dash - start));
        if (dash == std::string::npos) break;
        start = dash + 1;
    }
    return parts;
}

} // namespace

std::string EncodeCacheFileNamePart(std::string_view aText) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string result;
    result.reserve(aText.size());
    for (const char ch : aText) {
        // Where char is signed, a byte such as 0xE9 would be negative and index kHex out of range;
        // as unsigned it becomes "%E9".
        const auto c = static_cast<unsigned char>(ch);
        if (KeptAsIs(c)) {
            result += ch;
        } else {
            result += '%';
            result += kHex[c >> 4];
            result += kHex[c & 15];
        }
    }
    return result;
}

bool DecodeCacheFileNamePart(std::string_view aText, std::string& aResult) {
    aResult.clear();
    for (size_t i = 0; i < aText.size(); ++i) {
        const auto c = static_cast<unsigned char>(aText[i]);
        if (KeptAsIs(c)) {
            aResult += aText[i];
            continue;
        }
        // An escape needs two characters after it: at i = 0, "%2E" has size 3 and passes, "%2" has
        // size 2 and fails.
        if (c != '%' || i + 2 >= aText.size()) return false;
        const int hi = HexValue(aText[i + 1]);
        const int lo = HexValue(aText[i + 2]);
        if (hi < 0 || lo < 0) return false;
        aResult += static_cast<char>(hi * 16 + lo);
        i += 2;
    }
    return true;
}

int TcCachedConfigItem::Match(const std::string& aApplication, const std::string& aIdentifier,
                              const std::string& aLanguage) const {
    if (!ApplicationIdentifier.empty() && !SameText(ApplicationIdentifier, aApplication)) return 0;
    if (!Language.empty() && !SameText(Language, aLanguage)) return 0;
    if (!SameText(Identifier, aIdentifier)) return 0;
    return 100;
}

bool TcCachedConfigItem::CanFlush(TDateTime aFlushIfCreatedBefore) const {
    if (!Cached) return false;
    const TDateTime now = Now();
    // Whole hours and days count: 4 hours 59 minutes idle floors to 4 and stays, 5 hours goes.
    const double hoursUnused = std::floor((now - LastUsage) * 24.0);
    const double daysCached = std::floor(now - CachedSince);
    if (hoursUnused >= kHoursUnused || daysCached >= kDaysCached) return true;
    return aFlushIfCreatedBefore > 0 && aFlushIfCreatedBefore > CachedSince;
}

std::string TcCachedConfigItem::GetFileName() const {
    if (!FileName.empty()) return FileName;
    std::string name = EncodeCacheFileNamePart(Identifier);
    // Both dashes are written even when a part is empty, so each part keeps its position.
    // "Logo.Main" in "NL" with type "png" gives "Logo%2EMain-NL-.png", and "Logo%2EMain-NL--!.png"
    // when not found.
    if (!Language.empty() || !ApplicationIdentifier.empty() || !Exists) {
        name +=
            "-" + EncodeCacheFileNamePart(Language) + "-" + EncodeCacheFileNamePart(ApplicationIdentifier);
        if (!Exists) name += "-!";
    }
    if (!DataType.empty()) name += "." + EncodeCacheFileNamePart(DataType);
    return (fs::path(fCachedConfig.CacheFolder()) / name).string();
}

void TcCachedConfigItem::Save(TStream* aStream) {
    // Set before the file is opened, because GetFileName adds "-!" depending on it.
    Exists = aStream != nullptr;
    TFileStream file(GetFileName(), TFileStream::TMode::fmCreate);
    if (aStream != nullptr) {
        aStream->SetPosition(0);
        file.CopyFrom(*aStream, aStream->Size());
    }
    LastUsage = Now();
}

void TcCachedConfigItem::DeleteFile() {
    if (!Cached) return;
    std::error_code error;
    fs::remove(GetFileName(), error);
}

TcCachedConfigItem* TcCachedConfig::FindItem(const std::string& aApplication, const std::string& aLanguage,
                                             const std::string& aIdentifier) {
    auto items = fItems.LockList();
    for (const auto& item : *items) {
        if (item->Match(aApplication, aIdentifier, aLanguage) == 100) {
            item->LastUsage = Now();
            // The list keeps ownership: the pointer is valid only until Flush or Remove frees the
            // item.
            return item.get();
        }
    }
    return nullptr;
}

void TcCachedConfig::Flush(TDateTime aFlushIfCreatedBefore) {
    auto items = fItems.LockList();
    // Runs backwards so that an erase shifts only items already looked at. The file goes first, as
    // the item is needed to name it.
    for (size_t i = items->size(); i-- > 0;) {
        if ((*items)[i]->CanFlush(aFlushIfCreatedBefore)) {
            (*items)[i]->DeleteFile();
            items->erase(items->begin() + static_cast<std::ptrdiff_t>(i));
        }
    }
}

void TcCachedConfig::SetCacheFolder(const std::string& aSessionCacheFolder) {
    const std::string folder = (fs::path(aSessionCacheFolder) / "Config").string();
    if (folder == fCacheFolder) return;
    // Must be set before the loop, since GetFileName reads it through each item's reference to
    // this object.
    fCacheFolder = folder;
    std::error_code error;
    fs::create_directories(folder, error);
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, error)) {
        if (!entry.is_regular_file()) continue;
        const fs::path path = entry.path();
        std::string extension = path.extension().string();
        if (!extension.empty()) extension.erase(0, 1);
        std::string stem = path.stem().string();
        if (extension.find('-') != std::string::npos) {
            stem = path.filename().string();
            extension.clear();
        }
        const std::vector<std::string> parts = SplitAtDash(stem);
        auto item = std::make_unique<TcCachedConfigItem>(*this);
        bool valid = parts.size() == 1 || parts.size() == 3 || (parts.size() == 4 && parts[3] == "!");
        valid = valid && DecodeCacheFileNamePart(parts[0], item->Identifier) &&
                DecodeCacheFileNamePart(extension, item->DataType);
        if (valid && parts.size() >= 3) {
            valid = DecodeCacheFileNamePart(parts[1], item->Language) &&
                    DecodeCacheFileNamePart(parts[2], item->ApplicationIdentifier);
        }
        if (!valid) continue; // not a file of this cache: left alone
        item->Exists = parts.size() != 4;
        item->Cached = true;
        item->LastUsage = Now();
        item->CachedSince = FileDateTime(path.string());
        // Only a name that encodes back to itself is taken: "%41" decodes to "A", whose file name
        // would be "A", so that file is skipped rather than tracked under another name.
        if (item->GetFileName() != path.string()) continue;
        if (item->CanFlush(0)) {
            item->DeleteFile();
        } else {
            fItems.Add(std::move(item));
        }
    }
}

} // namespace vor
