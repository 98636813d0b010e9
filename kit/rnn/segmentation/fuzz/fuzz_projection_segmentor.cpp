// Feeds bytes to the projection segmentor as a model file would: a settings document read
// behind the segmentor base, then a page picture to segment. Layout: byte 0 picks the document
// form (even: binary, odd: XML), bytes 1-2 the document's length (little-endian), then the
// document, then the page: one byte of width, one of height (each plus one) and its rows of
// pixels, eight to a byte. The document readers may refuse in any way (the model loaders turn
// that into a load error); the segmentor refuses only with a common::BasicException.
#include "model_files.h"
#include "projection_line_segmentor.h"

#include "result/meta_data.h"
#include "serial/Readers.h"

#include "scratch_folder.h"

#include <boost/filesystem.hpp>
#include <cstdint>
#include <cstdlib>

namespace
{

boost::shared_ptr<ocr_rnn::TextSegmentor> read_segmentor(const uint8_t* data, size_t size, bool xml)
{
    common::FileReadBuffer buffer(reinterpret_cast<const char*>(data), size);
    boost::shared_ptr<ocr_rnn::TextSegmentor> segmentor;
    auto pointer = zelk_serialization::make_virtual_pointer(segmentor);
    if (xml) {
        common::ZelkSerializeReaderXml<common::FileReadBuffer> reader(buffer);
        reader.strict_names = true;
        reader.skip_header();
        ocr::register_all_rnn(reader);
        reader.serialize("value", pointer);
    } else {
        common::ZelkSerializeReaderBinary<common::FileReadBuffer> reader(buffer);
        ocr::register_all_rnn(reader);
        reader.serialize("value", pointer);
    }
    return segmentor;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 3)
        return 0;
    const bool xml = data[0] & 1;
    const size_t length = std::min<size_t>(data[1] | (size_t(data[2]) << 8), size - 3);
    const uint8_t* page_bytes = data + 3 + length;
    const size_t page_size = size - 3 - length;
    boost::shared_ptr<ocr_rnn::TextSegmentor> segmentor;
    try {
        segmentor = read_segmentor(data + 3, length, xml);
    } catch (...) {
        return 0; // the model loaders turn every failure of the readers into a load error
    }
    try {
        auto* projection = dynamic_cast<ocr::ProjectionLineSegmentor*>(segmentor.get());
        if (!projection || page_size < 2)
            return 0;
        // The document may ask for debug files: they go to a folder of this input's own, never
        // to a path the input names.
        const ScratchFolder debug("qune-fuzz-projection");
        if (!debug.made())
            return 0;
        projection->set_debug_log_directory(boost::filesystem::path(debug.path().string()));
        const int width = page_bytes[0] + 1, height = page_bytes[1] + 1;
        common::BasicImage page(common::ImageSize { width, height }, common::IMAGE_TYPE_BINARY, 300, 300);
        page.set_all_pixels_to_white();
        size_t bit = 0;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x, ++bit) {
                const size_t at = 2 + bit / 8;
                if (at < page_size && (page_bytes[at] >> (bit % 8) & 1))
                    page.set_pixel(x, y, 1);
            }
        const auto manager = projection->create_resources_manager();
        projection->init(nullptr, nullptr, *manager);
        common::Language language(int(page_bytes[0] % 2 ? 173 : 1));
        common::DummyProgressMonitor progress;
        ocr::MetaData metadata;
        ocr_rnn::SegmentedText* text = projection->segment(page, page, language, progress, metadata);
        // Every written line must be readable back.
        for (auto l = text->get_first_line(); !l.is_null(); l = text->get_next_line(l))
            for (auto b = text->get_first_blob(text->get_first_word(l)); !b.is_null(); b = text->get_next_blob(b))
                if (text->nb_pixels(b) <= 0)
                    std::abort();
    } catch (const common::BasicException&) {
    }
    return 0;
}
