// Fixtures of the model-document tests: fully set objects of every stored class, byte builders
// for the binary layouts, and documents of older class versions.
#pragma once

#include "model_files.h"

#include "serial/Readers.h"
#include "serial/Writers.h"

#include <boost/make_shared.hpp>
#include <cstdint>
#include <string>
#include <vector>

namespace fixtures {

using Bytes = std::vector<uint8_t>;

// Little-endian byte strings written the way the binary layouts read.
struct ByteBuilder {
    Bytes bytes;
    ByteBuilder& u8(uint8_t v)
    {
        bytes.push_back(v);
        return *this;
    }
    ByteBuilder& u16(uint16_t v) { return u8(v & 0xFF).u8(v >> 8); }
    ByteBuilder& u32(uint32_t v) { return u16(v & 0xFFFF).u16(v >> 16); }
    ByteBuilder& i32(int32_t v) { return u32(static_cast<uint32_t>(v)); }
    ByteBuilder& f64(double v)
    {
        uint64_t bits;
        std::memcpy(&bits, &v, 8);
        return u32(static_cast<uint32_t>(bits)).u32(static_cast<uint32_t>(bits >> 32));
    }
    ByteBuilder& str(const std::string& s)
    {
        u16(static_cast<uint16_t>(s.size()));
        bytes.insert(bytes.end(), s.begin(), s.end());
        return *this;
    }
    ByteBuilder& zeros(size_t n)
    {
        bytes.insert(bytes.end(), n, 0);
        return *this;
    }
};

inline Bytes to_bytes(const std::vector<char>& v) { return Bytes(v.begin(), v.end()); }
inline std::string to_text(const std::vector<char>& v) { return std::string(v.begin(), v.end()); }

// One value written with a registered writer (binary: its version word and fields).
template <class T>
std::vector<char> write_value(const T& value, bool xml, const char* name = "value")
{
    common::FileWriteBuffer buffer(boost::filesystem::path(), true);
    if (xml) {
        common::ZelkSerializeWriterXml<common::FileWriteBuffer> writer(buffer);
        ocr::register_all_rnn(writer);
        writer.serialize(name, value);
    } else {
        common::ZelkSerializeWriterBinary<common::FileWriteBuffer> writer(buffer);
        ocr::register_all_rnn(writer);
        writer.serialize(name, value);
    }
    return buffer.data;
}

// Reads one value from such a document with the model documents' strict reader.
template <class T>
void read_value(T& value, const std::vector<char>& document, bool xml, const char* name = "value")
{
    common::FileReadBuffer buffer(document.data(), document.size());
    if (xml) {
        common::ZelkSerializeReaderXml<common::FileReadBuffer> reader(buffer);
        reader.strict_names = true;
        reader.skip_header();
        ocr::register_all_rnn(reader);
        reader.serialize(name, value);
    } else {
        common::ZelkSerializeReaderBinary<common::FileReadBuffer> reader(buffer);
        ocr::register_all_rnn(reader);
        reader.serialize(name, value);
    }
}

// An object stored as if its class were at version V.
template <class T, unsigned V>
struct AsVersion {
    const T* object;
};

inline ocr_rnn::NearestNeighborSegmentor changed_nearest_neighbor()
{
    ocr_rnn::NearestNeighborSegmentor s;
    s.print_lines_or_not = true;
    s.file_path_for_lines = "lines.dia";
    s.debug_directory = "/tmp/debug";
    s.force_text_direction = 1;
    s.max_nb_atoms_per_blob = 6;
    s.max_blob_width_height_ratio = 3.25;
    s.readColumnsFromRightToLeft = false;
    s.file_fast_invert_x_power_y = "power.bin";
    s.despeckle_min_distance = 3;
    s.despeckle_max_pixels = 9;
    s.remove_horizontal_lines = false;
    s.remove_vertical_lines = false;
    return s;
}

inline boost::shared_ptr<ocr::RenormalizedOCREngineFromVEK> changed_adapter()
{
    auto a = boost::make_shared<ocr::RenormalizedOCREngineFromVEK>();
    a->debug_log_dir = "vek_debug";
    a->print_debug_log = true;
    a->current_char_index = 12;
    a->concatenate_multiple_chars = true;
    a->load_english_decision = true;
    a->same_proba_file = "same.txt";
    a->load_asian_engine = true;
    a->asian_engine = "asian.bundle";
    a->load_roviv_engine = true;
    a->roviv_engine = "rnn.bin";
    a->rovivWorkdepth = 40;
    a->page_analysis_favors_images_over_text = true;
    a->page_analysis_allows_inverted_text_in_images = false;
    a->character_set.set(L"ABCabc rotated(B)", false);
    a->skip_sub_recognizer_init = false;
    a->max_renormalized_proba = 0.25;
    a->has_solution = common::LogisticFunction(0.5, -1.5);
    a->is_best_solution = common::ExponentialFunction(0.75, -0.125);
    return a;
}

// An engine with every field away from its constructor value and one shared segmentor.
inline boost::shared_ptr<ocr::DUVIZAZivezo> changed_engine(boost::shared_ptr<ocr_rnn::TextSegmentor> segmentor)
{
    auto e = boost::make_shared<ocr::DUVIZAZivezo>();
    e->object_name_ = "latin <line> & \"reader\"";
    e->extractor = boost::make_shared<SimpleFeatureExtractor3>(32);
    e->segmentor = std::move(segmentor);
    e->defaultWalphabet = L"abc\u00e9\u4e2d";
    e->net_file_name = "latin.proto";
    e->weights_file_name = "latin.caffemodel";
    e->contrast = 41;
    e->threshold = 129;
    e->smooth = 249;
    e->print_decision_graph = true;
    e->decision_graph_file = "graph.dot";
    e->print_normalized_image = true;
    e->print_segmented_text = true;
    e->segmented_text_file = "seg.dia";
    e->debug_log_dir = "/tmp/rnn debug";
    e->print_binarized_image = true;
    e->binarized_image_file = "bin.tiff";
    e->deskew_image = true;
    e->remove_horizontal_lines = false;
    e->remove_vertical_lines = false;
    e->change_image_size = true;
    e->scale_factor = 0.1;
    e->print_result_as_text = true;
    e->result_as_text_file = "r.txt";
    e->print_result_as_dot = true;
    e->result_as_dot_file = "r.dot";
    e->add_zone_to_debug_log_dir = true;
    e->main_language = common::Language(3); // FRENCH
    e->print_activation_image = true;
    e->force_OCR_on_binary_image = true;
    e->network_offset = 5;
    e->network_stride = 3;
    e->lex_files[common::Language(173)] = "thai.lex";
    e->lex_files[common::Language(3)] = "french.lex";
    e->lex_files[common::Language(58)] = "arabic.lex";
    e->languages = {common::Language(2), common::Language(1)};
    e->max_width_normalized_image = 5000;
    e->use_latin_reprocessing = true;
    e->latin_recognizer_with_decision = changed_adapter();
    e->print_images_VEK_reprossessing = true;
    e->nb_threads = 4;
    return e;
}

inline boost::shared_ptr<AlphabetAndOrientationRNNEngine> changed_orientation_engine()
{
    auto e = boost::make_shared<AlphabetAndOrientationRNNEngine>();
    e->object_name_ = "script";
    e->extractor = boost::make_shared<SimpleFeatureExtractor3>(48);
    e->segmentor = boost::make_shared<ocr::ProjectionLineSegmentor>();
    e->net_file_name = "script.proto";
    e->weights_file_name = "script.bin";
    e->network_offset = 1;
    e->network_stride = 1;
    e->max_width_normalized_image = 2000;
    e->force_OCR_on_binary_image = false;
    e->debug = true;
    e->debug_log_dir = "dbg";
    e->alphabets = {common::Alphabet(5), common::Alphabet(1), common::Alphabet(10)};
    e->nb_threads = 3;
    return e;
}

// A page with one text zone (two lines, words with alternates, blobs), a table zone with a
// row and a cell, and a freed slot in each of the line and blob pools.
inline std::unique_ptr<ocr::BasicOCRResult> changed_result()
{
    auto r = std::make_unique<ocr::BasicOCRResult>();
    r->set_filter_spaces_between_asian_chars(true);
    r->bounding_box = ocr::Box(1000, 800, 0, 0);
    r->check_consistency_flag = true;
    ocr::BasicBlob a;
    a.value = L"\u00e9";
    a.coordinates = ocr::Box(20, 30, 10, 5);
    a.local_proba = 0.9;
    a.global_proba = 0.8;
    a.font_family = 7;
    a.bold = true;
    a.italic = true;
    a.font_size = 120;
    a.stretch = 90;
    a.nb_pixels = 55;
    a.is_side_to_side_half_width = true;
    a.is_rotated = true;
    const auto ia = r->blobs.add(a);
    ocr::BasicBlob b = a;
    b.value = L"<&>";
    b.original_blob = ia;
    const auto ib = r->blobs.add(b);
    r->blobs[ia].first_alternate = ib;
    r->blobs.add(ocr::BasicBlob());
    r->blobs.remove(2);
    ocr::BasicWord w;
    w.first_blob = ia;
    w.local_proba = 0.5;
    w.global_proba = 0.25;
    w.coordinates = ocr::Box(20, 30, 10, 5);
    const auto iw = r->words.add(w);
    ocr::BasicWord alt = w;
    alt.first_alternate = -1;
    r->words[iw].first_alternate = r->words.add(alt);
    ocr::BasicLine l1;
    l1.first_word = iw;
    l1.global_proba = 0.75;
    l1.coordinates = ocr::Box(500, 40, 0, 0);
    l1.last_character_terminates_a_word = true;
    const auto il1 = r->lines.add(l1);
    ocr::BasicLine l2 = l1;
    l2.first_word = -1;
    const auto il2 = r->lines.add(l2);
    r->lines[il1].next_line = il2;
    r->lines[il1].next_line_in_page = il2;
    r->lines.add(ocr::BasicLine());
    r->lines.remove(2);
    ocr::BasicCell cell;
    cell.first_line = il2;
    cell.coordinates = ocr::Box(900, 700, 600, 500);
    cell.start_row = 2;
    cell.start_col = 5;
    cell.row_span = 1;
    cell.col_span = 3;
    const auto ic = r->cells.add(cell);
    ocr::BasicRow row;
    row.first_cell = ic;
    row.first_line = il2;
    const auto ir = r->rows.add(row);
    ocr::BasicZone table;
    table.zone_type = ocr::OCRResult::ZONE_TABLE;
    table.first_row = ir;
    table.coordinates = ocr::Box(900, 700, 600, 500);
    const auto it = r->zones.add(table);
    ocr::BasicZone text;
    text.first_line = il1;
    text.next_zone = it;
    text.coordinates = ocr::Box(500, 100, 0, 0);
    r->first_zone = r->zones.add(text);
    return r;
}

} // namespace fixtures

namespace zelk_serialization {

template <class T, unsigned V>
struct class_version<fixtures::AsVersion<T, V>> {
    static constexpr unsigned value = V;
};

template <class T, unsigned V>
struct access<fixtures::AsVersion<T, V>> {
    template <class Archive>
    static void serialize(Archive& ar, fixtures::AsVersion<T, V>& a, unsigned version)
    {
        serialize_class_fields(ar, const_cast<T&>(*a.object), version);
    }
};

} // namespace zelk_serialization
