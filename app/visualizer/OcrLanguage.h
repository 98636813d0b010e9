// The recognition languages of the Document OCRLanguage setting: the index of the settings row
// becomes the kit's language codes (index 0, Auto, guesses them from the user's locale).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace visualizer {

struct OcrLanguageState {
    std::array<int32_t, 2> ocrLanguages{0, 0};
    uint32_t ocrLanguageCount = 1;
    int32_t ocrLanguageIndex = 0;
};

constexpr int32_t kOcrLanguageRows = 128;
constexpr int32_t kOcrLanguageAuto = 0;
constexpr int32_t kOcrLanguageEnglishRow = 27; // an index outside the rows reads as English

// getLanguage_to_QUNELanguage: the row's codes into the state; for Auto, the locale match of
// match_currentLocale with the collator identifier ("zh-Hant-TW", "en-US", …). `log` gets the
// lines for the platform log.
void getLanguage_to_QUNELanguage(OcrLanguageState& state, int32_t index, const std::string& collatorIdentifier,
                                 const std::function<void(const std::string&)>& log = {});
void match_currentLocale(OcrLanguageState& state, const std::string& collatorIdentifier,
                         const std::function<void(const std::string&)>& log = {});

// The user's locale as a collator identifier: language, script when the locale has one, region.
std::string currentCollatorIdentifier();

} // namespace visualizer
