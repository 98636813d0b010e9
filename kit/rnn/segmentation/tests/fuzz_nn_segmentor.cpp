// The nearest-neighbour segmentor on untrusted input: a small page picture and a settings
// document. Input: width and height (two bytes each, taken modulo 160), one byte of
// direction, the picture's bits row by row, then the settings document (XML). Every input must
// end in a text or a clear error, never in a crash, a hang or an unbounded allocation.
#include "nearest_neighbor_segmentor.h"

#include "result/meta_data.h"
#include "serial/Load.h"
#include "text/ProgressMonitor.h"

#include <boost/make_shared.hpp>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 5)
        return 0;
    const int width = 1 + (data[0] | data[1] << 8) % 160, height = 1 + (data[2] | data[3] << 8) % 160;
    const int direction = int(int8_t(data[4]));
    data += 5, size -= 5;
    const size_t bits = size_t(width) * size_t(height), bytes = std::min(size, (bits + 7) / 8);
    common::BasicImage page(common::ImageSize{width, height}, common::IMAGE_TYPE_BINARY, 300, 300);
    page.set_all_pixels_to_white();
    for (size_t i = 0; i < bytes * 8 && i < bits; ++i)
        if (data[i / 8] >> (7 - i % 8) & 1)
            page.set_pixel(int(i % size_t(width)), int(i / size_t(width)), 1);
    data += bytes, size -= bytes;

    static const auto weight = boost::make_shared<common::FastPowerFunction>(-0.75, 1.0, 0.001, 1 << 16);
    ocr_rnn::NearestNeighborSegmentor s;
    if (size > 0) {
        try {
            common::FileReadBuffer buffer(data, size);
            zelk_serialization::load_from_buffer(s, "NearestNeighborSegmentor", buffer, zelk_serialization::DocumentForm::Xml);
        } catch (...) {
            return 0; // refused documents are the reader's business, found by its own fuzz target
        }
    } else {
        s.force_text_direction = direction;
    }
    // No files: the debug switches write outside the run.
    s.print_lines_or_not = s.print_columns = s.print_words_or_not = false;
    s.print_transformed_image = s.print_binary_image_blobs_in_color = false;
    s.fast_power_function = weight;
    common::Language language;
    common::DummyProgressMonitor progress;
    ocr::MetaData metadata;
    try {
        const auto& text = dynamic_cast<ocr_rnn::BasicSegmentedText&>(*s.segment(page, page, language, progress, metadata));
        // Walk the lattice the way the engine does: every link must stay inside the text.
        for (int l = text.lines.empty() ? -1 : 0; l >= 0; l = text.lines[size_t(l)].next_line.id)
            for (int w = text.lines[size_t(l)].first_word.id; w >= 0; w = text.words[size_t(w)].next_word.id)
                for (int b = text.words[size_t(w)].first_blob.id; b >= 0; b = text.blobs[size_t(b)].next_blob.id)
                    for (const auto a : text.blobs[size_t(b)].atoms)
                        if (!text.atoms.in_use(a))
                            __builtin_trap();
    } catch (const common::KitError&) {
    }
    return 0;
}
