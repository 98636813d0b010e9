#include "visualizer/OcrLanguage.h"

#include <QLocale>
#include <QString>

#include <algorithm>

namespace visualizer {

namespace {

// The kit's language code of each settings row; rows 126 and 127 add English as a second code.
constexpr std::array<int32_t, kOcrLanguageRows> kRowCodes = {
    0,   118, 33,  34,  126, 119, 52,  120, 96,  38,  27,  61,  97,  93,  130, 129, 11,  39,  30,  35,  60,  62,
    40,  20,  15,  7,   9,   0,   115, 31,  53,  127, 63,  24,  2,   41,  54,  12,  64,  1,   14,  55,  56,  65,
    105, 94,  16,  13,  66,  98,  43,  67,  36,  4,   47,  88,  95,  134, 68,  69,  48,  59,  103, 104, 32,  121,
    23,  29,  99,  70,  44,  116, 91,  71,  72,  128, 73,  131, 135, 74,  89,  8,   42,  75,  90,  122, 17,  10,
    51,  57,  18,  76,  26,  77,  58,  37,  21,  102, 49,  19,  22,  80,  3,   81,  45,  6,   46,  82,  123, 133,
    138, 92,  83,  50,  84,  124, 25,  28,  136, 137, 100, 125, 85,  86,  87,  117, 49,  50};
static_assert(kRowCodes.size() == 128);
constexpr int32_t kEnglish = 0;

struct LocaleRule {
    const char* first;
    const char* second;
    std::array<int32_t, 2> codes;
    uint32_t count;
    const char* logLine;
};
constexpr std::array kLocaleRules = {
    LocaleRule{"zh-Hant", "TW", {50, 0}, 2, "< TC+EN >"}, LocaleRule{"zh-Hans", "CN", {49, 0}, 2, "< SC+EN >"},
    LocaleRule{"nl", "NL", {9, 0}, 1, "< NL >"},           LocaleRule{"fr", "FR", {2, 0}, 1, "< FR >"},
    LocaleRule{"de", "DE", {1, 0}, 1, "< DE >"},           LocaleRule{"it", "IT", {4, 0}, 1, "< IT >"},
    LocaleRule{"ja", "JP", {47, 0}, 1, "< JP >"},
};

void say(const std::function<void(const std::string&)>& log, const std::string& line)
{
    if (log)
        log(line);
}

} // namespace

void match_currentLocale(OcrLanguageState& state, const std::string& identifier,
                         const std::function<void(const std::string&)>& log)
{
    say(log, "< Only for OCR Language Auto >");
    say(log, "< collatorIdentifier:" + identifier + " >");
    for (const LocaleRule& rule : kLocaleRules) {
        if (identifier.find(rule.first) == std::string::npos && identifier.find(rule.second) == std::string::npos)
            continue;
        state.ocrLanguages[0] = rule.codes[0];
        if (rule.count == 2)
            state.ocrLanguages[1] = rule.codes[1];
        state.ocrLanguageCount = rule.count;
        say(log, rule.logLine);
        return;
    }
    state.ocrLanguageCount = 1;
    say(log, "< EN >");
}

void getLanguage_to_QUNELanguage(OcrLanguageState& state, int32_t index, const std::string& identifier,
                                 const std::function<void(const std::string&)>& log)
{
    if (uint32_t(index) >= uint32_t(kOcrLanguageRows)) {
        state.ocrLanguages[0] = kEnglish;
        state.ocrLanguageCount = 1;
        state.ocrLanguageIndex = kOcrLanguageEnglishRow;
        return;
    }
    state.ocrLanguages[0] = kRowCodes[size_t(index)];
    state.ocrLanguageCount = 1;
    if (index >= 126) {
        state.ocrLanguages[1] = kEnglish;
        state.ocrLanguageCount = 2;
    }
    if (index == kOcrLanguageAuto)
        match_currentLocale(state, identifier, log);
    state.ocrLanguageIndex = index;
}

std::string currentCollatorIdentifier()
{
    const QLocale locale = QLocale::system();
    QString id = QLocale::languageToCode(locale.language());
    if (locale.script() != QLocale::AnyScript && !locale.name().isEmpty()) {
        // Only scripts that tell a language's writings apart (Chinese) are named, as collators do.
        const QString script = QLocale::scriptToCode(locale.script());
        if (locale.language() == QLocale::Chinese)
            id += "-" + script;
    }
    if (locale.territory() != QLocale::AnyTerritory)
        id += "-" + QLocale::territoryToCode(locale.territory());
    return id.toStdString();
}

} // namespace visualizer
