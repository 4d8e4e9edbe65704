// Configuration data of `TcBaseSession`: `Orv$Config` rows served through
// the file cache (platform/session/cached_config.hpp).
#include <filesystem>
#include <system_error>

#include "core/date_time.hpp"
#include "core/strings.hpp"
#include "platform/session/base_session.hpp"
#include "platform/session/cached_config.hpp"

namespace vor {

namespace fs = std::filesystem;

// Builds the cache index from the session's ini file. A line "Logo = logo.png" under
// "Config/App/NL" becomes an item with identifier Logo, application App, language NL, file
// logo.png and data type png. Nothing here checks that the files are there; GetConfigData does
// that when an item is asked for.
void TcBaseSession::CreateCachedConfig() {
    fCachedConfig = std::make_unique<TcCachedConfig>();
    fCachedConfig->SetCacheFolder(GetCacheFolder());
    // Sections "Config/<application>/<language>": identifier=file lines.
    std::unique_ptr<TcIniStringList> ini = GetIniFile();
    const TStringList sections = ini->Sections();
    for (const auto& section : sections) {
        if (!StartsText("Config/", section.Str)) continue;
        // 7 is the length of "Config/". A section without a second slash names only an application
        // and leaves the language empty.
        const std::string rest = section.Str.substr(7);
        const size_t slash = rest.find('/');
        const std::string application = Trim(rest.substr(0, slash));
        const std::string language =
            slash == std::string::npos ? std::string() : Trim(rest.substr(slash + 1));
        TStringList lines;
        ini->ReadSectionValues(section.Str, lines);
        for (const auto& line : lines) {
            // The first "=" splits the line, so a file name may itself contain one.
            const size_t eq = line.Str.find('=');
            if (eq == std::string::npos) continue;
            auto item = std::make_unique<TcCachedConfigItem>(*fCachedConfig);
            item->Identifier = Trim(line.Str.substr(0, eq));
            item->FileName = Trim(line.Str.substr(eq + 1));
            item->ApplicationIdentifier = application;
            item->Language = language;
            std::string extension = fs::path(item->FileName).extension().string();
            // extension() keeps its leading dot, which the data type leaves out.
            if (!extension.empty()) extension.erase(0, 1);
            item->DataType = extension;
            item->Cached = false;
            item->Exists = true;
            item->LastUsage = Now();
            item->CachedSince = Now();
            fCachedConfig->Add(std::move(item));
        }
    }
}

// Answers from the cached file first and from `Orv$Config` only when no usable item is left. The
// caller owns the stream; null means no data was found, or that there was no item and no
// connection to ask.
std::unique_ptr<TStream> TcBaseSession::GetConfigData(const std::string& aIdentifier,
                                                      std::string& aDataType) {
    if (!fCachedConfig) CreateCachedConfig();
    const std::string language = fLanguage == lNL ? "NL" : "EN";
    TcCachedConfigItem* item = fCachedConfig->FindItem(fApplicationIdentifier, language, aIdentifier);
    std::unique_ptr<TStream> result;
    // A listed file that has gone is looked for under the same name in the program folder, and the
    // item is pointed there. If that fails too, the item is removed and the lookup goes on as if
    // it had never been cached.
    if (item != nullptr && item->Exists) {
        std::error_code error;
        if (!fs::exists(item->GetFileName(), error)) {
            const fs::path beside = fs::path(ProgramFolder()) / fs::path(item->GetFileName()).filename();
            if (fs::exists(beside, error)) {
                item->FileName = beside.string();
            } else {
                fCachedConfig->Remove(item);
                item = nullptr;
            }
        }
    }
    // An item whose Exists is false gets past both branches: the result is null and no query is
    // run.
    if (item == nullptr) {
        if (DB().Connected()) {
            std::unique_ptr<TcQuery> query = CT().CreateQry(
                "SELECT ID, Application, Orv$Language, Data, DataType FROM Orv$Config WHERE "
                "(Identifier = :Identifier) AND       (Orv$Language IS NULL OR Orv$Language = "
                ":Language) AND       (Application IS NULL OR Upper(Application)  = :Application) "
                "ORDER BY Application, Orv$Language ");
            // The parameter is upper-cased but the Identifier column is compared as stored.
            query->ParamByName("Identifier").SetAsString(UpperCase(aIdentifier));
            query->ParamByName("Language").SetAsString(language);
            query->ParamByName("Application").SetAsString(UpperCase(fApplicationIdentifier));
            query->Open();
            auto fresh = std::make_unique<TcCachedConfigItem>(*fCachedConfig);
            fresh->Identifier = aIdentifier;
            fresh->CachedSince = Now();
            // A miss is added to the cache as well, without data and under the application and
            // language asked for. On a hit the item takes both from the row, where they may be
            // null, and only the first row is read.
            if (query->Eof()) {
                fresh->ApplicationIdentifier = fApplicationIdentifier;
                fresh->Language = language;
                fresh->Save(nullptr);
            } else {
                auto data = std::make_unique<TMemoryStream>();
                query->FieldByName("Data").SaveToStream(*data);
                fresh->ApplicationIdentifier = query->FieldByName("Application").AsString();
                fresh->Language = Trim(query->FieldByName("Orv$Language").AsString());
                fresh->DataType = query->FieldByName("DataType").AsString();
                fresh->Save(data.get());
                // The caller must be able to read from the start, after the stream was written and
                // handed to Save.
                data->SetPosition(0);
                result = std::move(data);
            }
            // The pointer is taken before the move, which leaves fresh empty.
            item = fresh.get();
            fCachedConfig->Add(std::move(fresh));
        }
    } else if (item->Exists) {
        result = std::make_unique<TFileStream>(item->GetFileName(), TFileStream::TMode::fmOpenRead);
    }
    // Read before Flush, after which item is no longer used.
    aDataType = item != nullptr ? item->DataType : std::string();
    fCachedConfig->Flush(0);
    return result;
}

// Costs as much as fetching the data: it may query, fill the cache or open the file, and then
// drops the stream.
bool TcBaseSession::HasConfigData(const std::string& aIdentifier) {
    std::string dataType;
    return GetConfigData(aIdentifier, dataType) != nullptr;
}

// Needs fCachedConfig to exist already, as it is not created here. An empty registry value flushes
// nothing.
void TcBaseSession::FlushCachedConfigFromRegistry() {
    const std::string value = Trim(GetRegistryValue("Vorlane", "FlushCachedConfigBefore"));
    if (value.empty()) return;
    TDateTime before = 0;
    int year = 0, month = 0, day = 0;
    // The length is tested first, so that the fixed positions are valid to read. Text not in the
    // form yyyy-mm-dd, or an impossible date such as month 13, falls back to seven days before
    // today.
    const bool parsed = value.size() == 10 && value[4] == '-' && value[7] == '-' &&
                        TryStrToInt(value.substr(0, 4), year) && TryStrToInt(value.substr(5, 2), month) &&
                        TryStrToInt(value.substr(8, 2), day) && TryEncodeDate(year, month, day, before);
    if (!parsed) before = Date() - 7;
    fCachedConfig->Flush(before);
}

} // namespace vor
