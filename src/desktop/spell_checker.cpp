#include "desktop/spell_checker.hpp"

#include <hunspell/hunspell.hxx>

#include <QCoreApplication>
#include <QStringDecoder>
#include <QStringEncoder>
#include <filesystem>
#include <sstream>

#include "core/exceptions.hpp"
#include "core/streams.hpp"
#include "core/strings.hpp"
#include "platform/session/base_session.hpp"

namespace vor {

namespace {

constexpr const char* kSystemDictionaries = "/usr/share/hunspell";

bool Readable(const std::filesystem::path& aPath) {
    std::error_code lError;
    return std::filesystem::is_regular_file(aPath, lError);
}

} // namespace

TcSpellChecker::TcSpellChecker(const std::string& aDicFile) {
    std::filesystem::path lAff(aDicFile);
    lAff.replace_extension(".aff");
    if (!Readable(aDicFile) || !Readable(lAff))
        RaiseUserErrorFmt("Dictionary %s cannot be read.", {aDicFile});
    fHunspell = std::make_unique<Hunspell>(lAff.c_str(), aDicFile.c_str());
    fUtf8 = SameText(fHunspell->get_dict_encoding(), "UTF-8");
}

TcSpellChecker::~TcSpellChecker() = default;

std::string TcSpellChecker::ToDictionary(const std::string& aWord) const {
    if (fUtf8) return aWord;
    QStringEncoder lEncoder(fHunspell->get_dict_encoding().c_str());
    if (!lEncoder.isValid()) return aWord;
    const QByteArray lBytes = lEncoder.encode(QString::fromUtf8(aWord.data(), qsizetype(aWord.size())));
    return lBytes.toStdString();
}

std::string TcSpellChecker::FromDictionary(const std::string& aWord) const {
    if (fUtf8) return aWord;
    QStringDecoder lDecoder(fHunspell->get_dict_encoding().c_str());
    if (!lDecoder.isValid()) return aWord;
    const QString lText = lDecoder.decode(QByteArray::fromStdString(aWord));
    return lText.toStdString();
}

bool TcSpellChecker::Spell(const std::string& aWord) const {
    return fHunspell->spell(ToDictionary(aWord));
}

std::vector<std::string> TcSpellChecker::Suggest(const std::string& aWord) const {
    std::vector<std::string> lResult;
    for (const std::string& lWord : fHunspell->suggest(ToDictionary(aWord)))
        lResult.push_back(FromDictionary(lWord));
    return lResult;
}

void TcSpellChecker::AddWord(const std::string& aWord) {
    fHunspell->add(ToDictionary(aWord));
}

std::string ResolveDictionaryFile(const std::string& aName, const std::string& aProgramFolder) {
    namespace fs = std::filesystem;
    if (aName.empty()) return {};
    if (Readable(aName)) return fs::absolute(aName).string();
    if (!aProgramFolder.empty() && Readable(fs::path(aProgramFolder) / aName))
        return (fs::path(aProgramFolder) / aName).string();
    std::string lSystemName = aName;
    if (SameText(aName, "EN.dic")) lSystemName = "en_US.dic";
    if (SameText(aName, "NL.dic")) lSystemName = "nl.dic";
    const fs::path lSystem = fs::path(kSystemDictionaries) / fs::path(lSystemName).filename();
    return Readable(lSystem) ? lSystem.string() : std::string();
}

std::unique_ptr<TcSpellChecker> MakeSessionSpellChecker(TcBaseSession& aSession) {
    const std::string lCode = aSession.Language() == lNL ? "NL" : "EN";
    std::string lName = aSession.GetRegistryValue("COMMON", "HunspellDictionary");
    if (lName.empty()) lName = lCode + ".dic";
    const std::string lFile =
        ResolveDictionaryFile(lName, QCoreApplication::applicationDirPath().toStdString());
    if (lFile.empty()) return nullptr;
    auto lChecker = std::make_unique<TcSpellChecker>(lFile);
    std::string lType;
    if (std::unique_ptr<TStream> lWords = aSession.GetConfigData("DICTIONARY_CUSTOMWORDS_" + lCode, lType)) {
        std::string lText(static_cast<size_t>(std::max<int64_t>(0, lWords->Remaining())), '\0');
        lWords->ReadBuffer(lText.data(), lText.size());
        std::istringstream lLines(lText);
        for (std::string lLine; std::getline(lLines, lLine);)
            if (const std::string lWord = Trim(lLine); !lWord.empty()) lChecker->AddWord(lWord);
    }
    return lChecker;
}

} // namespace vor
