#include "recurrent_engines.h"

#include "failure.h"
#include "page_road.h"
#include "resources.h"
#include "roviv.h"

#include <algorithm>

namespace fs = std::filesystem;

namespace qune_ocr {

void keep_page_alphabets(const Options& o, roviv_engine* engine, bool camera_picture)
{
    const std::vector<int> alphabets = road::page_alphabets(kit_languages(o.languages), camera_picture);
    if (roviv_set_page_alphabets(engine, alphabets.data(), int(alphabets.size())) != 0)
        throw Failure{EXIT_RECOGNITION,
                      std::string("the engine refuses the page's alphabets: ") + roviv_get_last_error(engine)};
}

void search_through_lexicons(const Options& o, roviv_engine* engine, int camera)
{
    const fs::path resources = resource_folder(o);
    const std::vector<common::LanguageE> languages = kit_languages(o.languages);
    for (size_t i = 0; i < languages.size(); ++i) {
        const fs::path lexicon = lexicon_path(resources, road::kit_language(languages[i])->lexicon);
        if (roviv_set_lexicon_file(engine, int(road::engine_number(languages[i])), lexicon.c_str()) != 0)
            throw Failure{EXIT_RESOURCES,
                          "the engine refuses the lexicon of " + o.languages[i] + ": " + roviv_get_last_error(engine)};
    }
    std::vector<int> numbers;
    for (const int64_t n : road::engine_numbers(languages))
        numbers.push_back(int(n));
    if (roviv_set_languages(engine, numbers.data(), int(numbers.size())) != 0)
        throw Failure{EXIT_RESOURCES, std::string("the engine cannot open the lexicons: ") + roviv_get_last_error(engine)};
    // The languages' character sets would also forbid what lines of those languages carry
    // beside their letters (the Greek and Russian sets hold no digit, punctuation or Latin
    // letter): the decoder changes, the characters stay every one the model reads.
    if (roviv_set_character_set(engine, L"") != 0)
        throw Failure{EXIT_RECOGNITION, std::string("the engine refuses its character set: ") + roviv_get_last_error(engine)};
    keep_page_alphabets(o, engine, camera != 0);
    // A camera's small soft letters: the search takes a known word over a misread one readily.
    if (roviv_set_camera_lines(engine, camera) != 0)
        throw Failure{EXIT_RECOGNITION, std::string("the engine refuses the camera lines setting: ") + roviv_get_last_error(engine)};
}

bool searches_lexicons(const Options& o)
{
    if (o.decoder_given)
        return o.beam;
    const fs::path resources = resource_folder(o);
    const std::vector<common::LanguageE> languages = kit_languages(o.languages);
    return std::all_of(languages.begin(), languages.end(), [&](common::LanguageE l) {
        return !find_lexicon(resources, road::kit_language(l)->lexicon).empty();
    });
}

} // namespace qune_ocr
