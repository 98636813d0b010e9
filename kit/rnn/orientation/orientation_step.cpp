#include "orientation_step.h"

#include "orientation_engine.h"

#include "base/basic_exception.h"
#include "text/ProgressMonitor.h"

#include <cstring>
#include <vector>

namespace {

std::shared_ptr<void> load_engine(const std::string& model, const std::vector<std::string>& folders)
{
    std::vector<boost::filesystem::path> paths(folders.begin(), folders.end());
    return std::shared_ptr<ocr::AlphabetOrientationRecognizer>(ocr::AlphabetOrientationRecognizer::load(model, paths));
}

common::BasicImage image_of(const VekBinaryPage& page)
{
    common::BasicImage image(common::ImageSize{page.width, page.height}, common::IMAGE_TYPE_BINARY, page.resolution,
                             page.resolution);
    image.set_all_pixels_to_white();
    // Both hold rows of bits, black 1, first pixel in the high bit: rows are copied whole, the
    // bits past the width cleared.
    const int bytes = (page.width + 7) / 8;
    const uint8_t last = uint8_t(0xFF00u >> (page.width - 8 * (bytes - 1)));
    for (int y = 0; y < page.height; ++y) {
        unsigned char* dst = image.get_nth_line(y);
        std::memcpy(dst, page.bitmap + size_t(y) * size_t(page.bytesPerRow), size_t(bytes));
        dst[bytes - 1] &= last;
    }
    return image;
}

void recognize(void* engine, const VekBinaryPage& page, int threads, common::ProgressMonitor& monitor,
               ALPHABET_ORIENATATION_RESULT* records, int count)
{
    if (!engine)
        throw common::KitError("the script-and-orientation step has no engine");
    if (!page.bitmap || page.width <= 0 || page.height <= 0 || page.bytesPerRow < (page.width + 7) / 8)
        throw common::KitError("the script-and-orientation step has no page to read");
    auto* recognizer = static_cast<ocr::AlphabetOrientationRecognizer*>(engine);
    recognizer->set_nb_threads(threads);
    // The grey page borrowed, none for a black-and-white input (an empty image).
    const common::BasicImage grey =
        page.grey ? common::BasicImage(const_cast<uint8_t*>(page.grey), common::ImageSize{page.width, page.height},
                                       common::IMAGE_TYPE_GREY, page.resolution, page.resolution)
                  : common::BasicImage();
    const auto result = recognizer->recognize(grey, image_of(page), monitor);
    vek_write_alphabet_orientation_records(*result, records, count);
}

} // namespace

int vek_classic_alphabet_code(int alphabet)
{
    switch (alphabet) {
    case common::ARABIC_ALPHABET: return 9;
    case common::CHINESE_ALPHABET: return 6;
    case common::JAPANESE_ALPHABET: return 8;
    case common::KOREAN_ALPHABET: return 5;
    case common::LATIN_ALPHABET: return 1;
    case common::THAI_ALPHABET: return 7;
    case common::GREEK_ALPHABET: return 2;
    case common::CYRILLIC_ALPHABET: return 3;
    case common::HEBREW_ALPHABET: return 4;
    default: return 0;
    }
}

void vek_write_alphabet_orientation_records(const ocr::AlphabetAndOrientationResult& result,
                                            ALPHABET_ORIENATATION_RESULT* records, int count)
{
    if (!records || count <= 0)
        return;
    int id = result.get_best_result();
    int i = 0;
    for (; i < count && id != -1; ++i, id = result.get_next_best_result(id)) {
        const double confidence = result.get_confidence(id);
        records[i].first_confidence = records[i].second_confidence = confidence;
        records[i].alphabet = vek_classic_alphabet_code(result.get_alphabet(id));
        const int orientation = result.get_orientation(id);
        if (orientation >= 0 && orientation <= 3)
            records[i].orientation = orientation;
    }
    for (; i < count; ++i)
        records[i] = ALPHABET_ORIENATATION_RESULT{};
}

// Called by the module's stage table when it is made.
void vek_install_alphabet_orientation(VekStages& stages)
{
    stages.alphabet_orientation_init = load_engine;
    stages.recognize_alphabet_and_orientation = recognize;
}
