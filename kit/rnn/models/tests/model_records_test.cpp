// The stored layouts: byte-exact documents and values, older class versions read with the
// constructors' values, and XML -> binary -> XML round trips of every class judged by xmllint.
#include "model_fixtures.h"
#include "scratch_folder.h"

#include <boost/filesystem.hpp>
#include <cstdio>
#include <functional>
#include <gtest/gtest.h>

using namespace fixtures;
namespace fs = boost::filesystem;

namespace {

std::string hex(const Bytes& b)
{
    std::string out;
    char buf[4];
    for (uint8_t c : b) {
        std::snprintf(buf, sizeof buf, "%02X ", c);
        out += buf;
    }
    return out;
}

fs::path temp_file(const std::string& name)
{
    static const ScratchFolder dir("rnn-models");
    return fs::path(dir.path().string()) / name;
}

std::string run(const std::string& command)
{
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return out;
    char buf[512];
    while (size_t n = fread(buf, 1, sizeof buf, pipe))
        out.append(buf, n);
    pclose(pipe);
    return out;
}

void expect_well_formed(const std::string& xml, const std::string& name)
{
    const fs::path file = temp_file(name + ".xml");
    std::FILE* f = std::fopen(file.c_str(), "wb");
    ASSERT_TRUE(f);
    std::fwrite(xml.data(), 1, xml.size(), f);
    std::fclose(f);
    EXPECT_EQ(std::system((std::string(XMLLINT) + " --noout " + file.string()).c_str()), 0) << name;
}

std::string xpath(const std::string& xml, const std::string& expression)
{
    const fs::path file = temp_file("xpath.xml");
    std::FILE* f = std::fopen(file.c_str(), "wb");
    std::fwrite(xml.data(), 1, xml.size(), f);
    std::fclose(f);
    std::string out = run(std::string(XMLLINT) + " --xpath '" + expression + "' " + file.string() + " 2>/dev/null");
    while (!out.empty() && out.back() == '\n')
        out.pop_back();
    return out;
}

template <class T>
std::function<std::vector<char>(const std::vector<char>&)> reread_value()
{
    return [](const std::vector<char>& doc) {
        T back {};
        read_value(back, doc, false);
        return write_value(back, false);
    };
}

template <class Base>
std::function<std::vector<char>(const std::vector<char>&)> reread_root(const char* root)
{
    return [root](const std::vector<char>& doc) {
        auto back = ocr::parse_registered_rnn<Base>(root, doc.data(), doc.size(), false, "case");
        return ocr::write_registered_rnn<Base>(*back, root, false);
    };
}

Bytes empty_pool() { return ByteBuilder().u32(0).u32(0).u32(0).bytes; }

} // namespace

TEST(ModelLayouts, BinaryExamplesAreReproducedAndReadBack)
{
    ocr::DUVIZAZivezo engine;
    ocr::BasicOCRResult empty_result;
    AlphabetAndOrientationRNNEngine orientation;
    ocr_rnn::NearestNeighborSegmentor nearest;
    ocr::ProjectionLineSegmentor projection;
    SimpleFeatureExtractor3 extractor32(32);
    common::CharacterSet unrestricted(true);
    common::Language english(1);
    common::ID<ocr::BasicBlob> null_id;
    ocr::Box box(3, 4, 1, 2);
    std::wstring e_acute = L"\u00e9";
    common::TimeDuration hms(3723000004LL), negative(-90000001LL);
    common::Pool<ocr::BasicRow> rows;
    rows.add(ocr::BasicRow());
    std::map<common::Language, boost::filesystem::path> lex = {
        {common::Language(173), "t"}, {common::Language(3), "f"}, {common::Language(58), "a"}};

    const Bytes empty_result_bytes = [] {
        ByteBuilder b;
        const Bytes pool = empty_pool();
        b.str("BasicOcrResult").str("OCRResult").u8(1).u32(0).u32(1).u32(3).u8(0);
        for (int i = 0; i < 3; ++i)
            b.bytes.insert(b.bytes.end(), pool.begin(), pool.end());
        b.u32(0).u32(0).f64(0).f64(0).u32(0).f64(0).f64(0).u8(0);
        b.bytes.insert(b.bytes.end(), pool.begin(), pool.end());
        b.u32(0).i32(-1);
        for (int i = 0; i < 2; ++i)
            b.bytes.insert(b.bytes.end(), pool.begin(), pool.end());
        return b.bytes;
    }();
    const Bytes orientation_bytes = ByteBuilder()
                                        .str("AlphabetAndOrientationRNNEngine")
                                        .str("AlphabetAndOrientationEngine")
                                        .u8(1).u32(0).u32(2)
                                        .str("AlphabetAndOrientationRNNEngine")
                                        .zeros(8)
                                        .str("net.proto").u16(0)
                                        .u32(4).u32(2).u32(10000).u8(1).u8(0).u16(0).u32(0).u32(1)
                                        .bytes;

    struct Case {
        const char* name;
        std::function<std::vector<char>()> write;
        std::function<std::vector<char>(const std::vector<char>&)> reread;
        Bytes prefix;       // the document starts with these bytes
        size_t size;        // and has this length (0: any)
    };
    const std::vector<Case> cases = {
        {"engine root header", [&] { return ocr::write_registered_rnn<ocr::OCREngine>(engine, "ocr_engine", false); },
         reread_root<ocr::OCREngine>("ocr_engine"),
         ByteBuilder().str("DUVIZAZivezo").str("OCREngine").u8(1).u32(0).u32(7).str("DUVIZAZivezo").zeros(8).bytes, 0},
        {"empty result", [&] { return ocr::write_registered_rnn<ocr::OCRResult>(empty_result, "ocr_result", false); },
         reread_root<ocr::OCRResult>("ocr_result"), empty_result_bytes, 166},
        {"script and orientation engine",
         [&] { return ocr::write_registered_rnn<AlphabetAndOrientationEngine>(orientation, "alphabet_orientation_engine", false); },
         reread_root<AlphabetAndOrientationEngine>("alphabet_orientation_engine"), orientation_bytes,
         orientation_bytes.size()},
        {"nearest-neighbour segmentor", [&] { return write_value(nearest, false); },
         reread_value<ocr_rnn::NearestNeighborSegmentor>(), ByteBuilder().u32(2).u8(0).u16(0).bytes,
         4 + 70 + nearest.debug_directory.string().size()},
        {"projection segmentor", [&] { return write_value(projection, false); },
         reread_value<ocr::ProjectionLineSegmentor>(), ByteBuilder().u32(0).f64(0.7).u16(0).u8(0).bytes, 15},
        {"extractor of height 32", [&] { return write_value(extractor32, false); },
         reread_value<SimpleFeatureExtractor3>(), ByteBuilder().u32(0).i32(32).bytes, 8},
        {"unrestricted character set", [&] { return write_value(unrestricted, false); },
         reread_value<common::CharacterSet>(), ByteBuilder().u32(0).u16(0).u8(1).bytes, 7},
        {"language", [&] { return write_value(english, false); }, reread_value<common::Language>(),
         ByteBuilder().u32(0).str("ENGLISH").bytes, 13},
        {"null identifier", [&] { return write_value(null_id, false); }, reread_value<common::ID<ocr::BasicBlob>>(),
         ByteBuilder().u32(0).i32(-1).bytes, 8},
        {"box", [&] { return write_value(box, false); }, reread_value<ocr::Box>(),
         ByteBuilder().u32(0).u32(0).f64(1).f64(2).u32(0).f64(3).f64(4).bytes, 44},
        {"blob value", [&] { return write_value(e_acute, false); }, reread_value<std::wstring>(),
         ByteBuilder().u16(1).u16(0xE9).bytes, 4},
        {"duration of 1 h 2 min 3 s 4 us", [&] { return write_value(hms, false); },
         reread_value<common::TimeDuration>(), ByteBuilder().u32(0).i32(1).i32(2).i32(3).i32(4).bytes, 20},
        {"negative duration", [&] { return write_value(negative, false); }, reread_value<common::TimeDuration>(),
         ByteBuilder().u32(0).i32(0).i32(-1).i32(-30).i32(-1).bytes, 20},
        {"pool of one row", [&] { return write_value(rows, false); }, reread_value<common::Pool<ocr::BasicRow>>(),
         ByteBuilder().u32(0).u32(1).u32(0).u32(0).i32(-1).u32(0).i32(-1).u32(0).i32(-1).u8(1).u32(0).bytes,
         8 + 29 + 4},
        {"lexicons by language value", [&] { return write_value(lex, false); },
         reread_value<std::map<common::Language, boost::filesystem::path>>(),
         ByteBuilder().u32(3).u32(0).str("FRENCH").str("f").u32(0).str("ARABIC").str("a").u32(0).str("THAI").str("t").bytes,
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<char> doc = c.write();
        const Bytes bytes = to_bytes(doc);
        ASSERT_GE(bytes.size(), c.prefix.size());
        EXPECT_EQ(hex(Bytes(bytes.begin(), bytes.begin() + c.prefix.size())), hex(c.prefix));
        if (c.size) {
            EXPECT_EQ(bytes.size(), c.size);
        }
        EXPECT_EQ(hex(to_bytes(c.reread(doc))), hex(bytes));
    }
}

TEST(ModelLayouts, XmlDocumentsHoldTheSpecifiedElements)
{
    const std::string engine = to_text(ocr::write_registered_rnn<ocr::OCREngine>(ocr::DUVIZAZivezo(), "ocr_engine", true));
    expect_well_formed(engine, "engine");
    // The root element opens line 4.
    size_t line4 = 0;
    for (int i = 0; i < 3; ++i)
        line4 = engine.find('\n', line4) + 1;
    EXPECT_EQ(engine.compare(line4, 12, "\t<ocr_engine"), 0);
    const auto renormalized = boost::make_shared<ocr::RenormalizedOCREngineFromVEK>();
    const std::string adapter = to_text(ocr::write_registered_rnn<ocr::OCREngine>(*renormalized, "ocr_engine", true));
    expect_well_formed(adapter, "adapter");
    const std::string nearest = to_text(write_value(ocr_rnn::NearestNeighborSegmentor(), true));
    const std::string projection = to_text(write_value(ocr::ProjectionLineSegmentor(), true));

    struct Case {
        const std::string* document;
        const char* expression;
        std::string expected;
    };
    const std::string e = "/zelk_serialization/ocr_engine";
    const std::string a = "/zelk_serialization/ocr_engine/pointer_value";
    const std::vector<Case> cases = {
        {&engine, "string(/zelk_serialization/ocr_engine/classNames/first)", "DUVIZAZivezo"},
        {&engine, "string(/zelk_serialization/ocr_engine/classNames/second)", "OCREngine"},
        {&engine, "string(/zelk_serialization/ocr_engine/is_allocated)", "1"},
        {&engine, "string(/zelk_serialization/ocr_engine/pointer_index)", "0"},
        {&engine, "string(/zelk_serialization/ocr_engine/pointer_value/@version)", "7"},
        {&engine, "count(/zelk_serialization/ocr_engine/pointer_value/*)", "39"},
        {&engine, "string(/zelk_serialization/ocr_engine/pointer_value/main_language/tag)", "ENGLISH"},
        {&engine, "string(/zelk_serialization/ocr_engine/pointer_value/main_language/@version)", "0"},
        {&engine, "string(/zelk_serialization/ocr_engine/pointer_value/lex_files/size)", "0"},
        {&engine, "string(/zelk_serialization/ocr_engine/pointer_value/scale_factor)", "1"},
        {&engine, "string(/zelk_serialization/ocr_engine/pointer_value/nb_threads)", "1"},
        {&engine, "count(/zelk_serialization/ocr_engine/pointer_value/segmentor/*)", "1"},
        {&engine, "name(/zelk_serialization/ocr_engine/pointer_value/*[39])", "nb_threads"},
        {&engine, "name(/zelk_serialization/ocr_engine/pointer_value/*[35])", "max_width_normalized_image"},
        {&adapter, "count(/zelk_serialization/ocr_engine/pointer_value/OCREngineFromVEK/*)", "14"},
        {&adapter, "string(/zelk_serialization/ocr_engine/pointer_value/OCREngineFromVEK/@version)", "9"},
        {&adapter, "string(/zelk_serialization/ocr_engine/pointer_value/OCREngineFromVEK/debug_log_dir/path)",
         "classification_from_vek"},
        {&adapter, "string(/zelk_serialization/ocr_engine/pointer_value/OCREngineFromVEK/character_set/is_full)", "1"},
        {&adapter, "string(/zelk_serialization/ocr_engine/pointer_value/max_renormalized_proba)", "0.55000000000000004"},
        {&adapter, "string(/zelk_serialization/ocr_engine/pointer_value/has_solution/a)", "0.20000000000000001"},
        {&adapter, "string(/zelk_serialization/ocr_engine/pointer_value/has_solution/b)", "-2.6000000000000001"},
        {&adapter, "string(/zelk_serialization/ocr_engine/pointer_value/is_best_solution/a)", "0.90600000000000003"},
        {&adapter, "string(/zelk_serialization/ocr_engine/pointer_value/is_best_solution/b)", "-0.080000000000000002"},
        {&adapter, "string(/zelk_serialization/ocr_engine/pointer_value/skip_sub_recognizer_init)", "1"},
        {&nearest, "string(/zelk_serialization/value/@version)", "2"},
        {&nearest, "count(/zelk_serialization/value/*)", "20"},
        {&nearest, "string(/zelk_serialization/value/file_fast_invert_x_power_y/path)", "fast_invert_x_power_y.bin"},
        {&nearest, "substring(/zelk_serialization/value/debug_directory/path, string-length(/zelk_serialization/value/debug_directory/path) - 1)", "/."},
        {&projection, "string(/zelk_serialization/value/in_line_ratio)", "0.69999999999999996"},
    };
    (void)e;
    (void)a;
    for (const Case& c : cases)
        EXPECT_EQ(xpath(*c.document, c.expression), c.expected) << c.expression;
}

// XML -> binary -> XML gives the first document again, for every class a document can hold.
TEST(ModelLayouts, EveryClassRoundTripsThroughBothForms)
{
    struct Case {
        std::string name;
        std::function<std::vector<char>(bool)> write;            // the object, in either form
        std::function<std::vector<char>(const std::vector<char>&, bool, bool)> convert; // read, write
    };
    const auto engine_case = [](std::string name, boost::shared_ptr<ocr_rnn::TextSegmentor> segmentor) {
        auto engine = changed_engine(std::move(segmentor));
        return Case {name,
                     [engine](bool xml) { return ocr::write_registered_rnn<ocr::OCREngine>(*engine, "ocr_engine", xml); },
                     [](const std::vector<char>& doc, bool from_xml, bool to_xml) {
                         auto back = ocr::parse_registered_rnn<ocr::OCREngine>("ocr_engine", doc.data(), doc.size(),
                                                                              from_xml, "case");
                         return ocr::write_registered_rnn<ocr::OCREngine>(*back, "ocr_engine", to_xml);
                     }};
    };
    auto nn = boost::make_shared<ocr_rnn::NearestNeighborSegmentor>(changed_nearest_neighbor());
    auto vek = boost::make_shared<ocr_rnn::VekSegmentor>();
    vek->print_debug_infos = true;
    auto single = boost::make_shared<ocr::SingleLineSegmentor>();
    single->debug_directory = "/var/tmp/single";
    auto projection = boost::make_shared<ocr::ProjectionLineSegmentor>();
    projection->in_line_ratio = 0.6;
    projection->print_lines = true;
    auto erosion = boost::make_shared<ocr_rnn::SimilarityOfErosionProfileSegmentor>();
    erosion->text_direction = 3;
    erosion->debug = true;
    const std::shared_ptr<ocr::BasicOCRResult> result = changed_result();
    const auto orientation = changed_orientation_engine();
    const auto adapter = changed_adapter();
    const auto metadata = std::make_shared<ocr::MetaData>();
    metadata->add_time_per_phase({{0, common::TimeResult(common::TimeDuration(3723000004LL), "binarize")},
                                  {1, common::TimeResult(common::TimeDuration(-90000001LL), "lines")}});
    metadata->push_empty_time_vect();
    metadata->add_time_per_phase({{0, common::TimeResult(common::TimeDuration(7), "words")}});
    metadata->add_memory_counting_per_phase({{0, 100}, {1, 200}});

    std::vector<Case> cases = {
        engine_case("engine with a nearest-neighbour segmentor", nn),
        engine_case("engine with a classic-engine segmentor", vek),
        engine_case("engine with a single-line segmentor", single),
        engine_case("engine with a projection segmentor", projection),
        engine_case("engine with an erosion-profile segmentor", erosion),
        {"renormalizing adapter",
         [adapter](bool xml) { return ocr::write_registered_rnn<ocr::OCREngine>(*adapter, "ocr_engine", xml); },
         [](const std::vector<char>& doc, bool from_xml, bool to_xml) {
             auto back = ocr::parse_registered_rnn<ocr::OCREngine>("ocr_engine", doc.data(), doc.size(), from_xml, "c");
             return ocr::write_registered_rnn<ocr::OCREngine>(*back, "ocr_engine", to_xml);
         }},
        {"script and orientation engine",
         [orientation](bool xml) {
             return ocr::write_registered_rnn<AlphabetAndOrientationEngine>(*orientation, "alphabet_orientation_engine", xml);
         },
         [](const std::vector<char>& doc, bool from_xml, bool to_xml) {
             auto back = ocr::parse_registered_rnn<AlphabetAndOrientationEngine>(
                 "alphabet_orientation_engine", doc.data(), doc.size(), from_xml, "c");
             return ocr::write_registered_rnn<AlphabetAndOrientationEngine>(*back, "alphabet_orientation_engine", to_xml);
         }},
        {"result",
         [result](bool xml) { return ocr::write_registered_rnn<ocr::OCRResult>(*result, "ocr_result", xml); },
         [](const std::vector<char>& doc, bool from_xml, bool to_xml) {
             auto back = ocr::parse_registered_rnn<ocr::OCRResult>("ocr_result", doc.data(), doc.size(), from_xml, "c");
             return ocr::write_registered_rnn<ocr::OCRResult>(*back, "ocr_result", to_xml);
         }},
        {"metadata", [metadata](bool xml) { return ocr::write_meta_data_rnn(*metadata, xml); },
         [](const std::vector<char>& doc, bool from_xml, bool to_xml) {
             auto back = ocr::parse_meta_data_rnn(doc.data(), doc.size(), from_xml, "c");
             return ocr::write_meta_data_rnn(*back, to_xml);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<char> xml = c.write(true);
        expect_well_formed(to_text(xml), "roundtrip");
        const std::vector<char> binary = c.convert(xml, true, false);
        EXPECT_EQ(hex(to_bytes(binary)), hex(to_bytes(c.write(false))));
        EXPECT_EQ(to_text(c.convert(binary, false, true)), to_text(xml));
    }
}

// ---- older class versions ---------------------------------------------------------------------

template <class T, unsigned V>
T read_as_version(const T& source, bool xml)
{
    AsVersion<T, V> old {&source};
    T back;
    read_value(back, write_value(old, xml), xml);
    return back;
}

template <unsigned V>
void check_engine_version(bool xml)
{
    SCOPED_TRACE("engine version " + std::to_string(V) + (xml ? " xml" : " binary"));
    const auto source = changed_engine(boost::make_shared<ocr::SingleLineSegmentor>());
    const ocr::DUVIZAZivezo fresh;
    const ocr::DUVIZAZivezo back = read_as_version<ocr::DUVIZAZivezo, V>(*source, xml);
    EXPECT_EQ(back.contrast, source->contrast);
    EXPECT_EQ(back.add_zone_to_debug_log_dir, source->add_zone_to_debug_log_dir);
    EXPECT_EQ(back.main_language, V >= 1 ? source->main_language : fresh.main_language);
    EXPECT_EQ(back.print_activation_image, V >= 2 ? source->print_activation_image : fresh.print_activation_image);
    EXPECT_EQ(back.force_OCR_on_binary_image, V >= 3 ? source->force_OCR_on_binary_image : fresh.force_OCR_on_binary_image);
    EXPECT_EQ(back.network_offset, V >= 4 ? source->network_offset : fresh.network_offset);
    EXPECT_EQ(back.network_stride, V >= 4 ? source->network_stride : fresh.network_stride);
    EXPECT_EQ(back.lex_files.size(), V >= 4 ? 3u : 0u);
    EXPECT_EQ(back.languages.size(), V >= 4 ? 2u : 0u);
    EXPECT_EQ(back.max_width_normalized_image, V >= 6 ? source->max_width_normalized_image : fresh.max_width_normalized_image);
    EXPECT_EQ(back.use_latin_reprocessing, V >= 5 ? source->use_latin_reprocessing : fresh.use_latin_reprocessing);
    EXPECT_EQ(bool(back.latin_recognizer_with_decision), V >= 5);
    EXPECT_EQ(back.print_images_VEK_reprossessing, V >= 5);
    EXPECT_EQ(back.nb_threads, V >= 7 ? source->nb_threads : fresh.nb_threads);
}

template <unsigned V>
void check_classic_version(bool xml)
{
    SCOPED_TRACE("classic engine version " + std::to_string(V) + (xml ? " xml" : " binary"));
    const auto source = changed_adapter();
    const ocr::OCREngineFromVEK& part = *source;
    const ocr::RenormalizedOCREngineFromVEK fresh;
    const ocr::OCREngineFromVEK back = read_as_version<ocr::OCREngineFromVEK, V>(part, xml);
    EXPECT_EQ(back.debug_log_dir, part.debug_log_dir);
    EXPECT_EQ(back.current_char_index, part.current_char_index);
    EXPECT_EQ(back.concatenate_multiple_chars, V >= 2);
    EXPECT_EQ(back.load_english_decision, V >= 3);
    EXPECT_EQ(back.same_proba_file, V >= 5 ? part.same_proba_file : fresh.same_proba_file);
    EXPECT_EQ(back.load_asian_engine, V >= 6);
    EXPECT_EQ(back.rovivWorkdepth, V >= 7 ? part.rovivWorkdepth : 0);
    EXPECT_EQ(back.page_analysis_allows_inverted_text_in_images, V < 8);
    EXPECT_EQ(back.character_set, V >= 9 ? part.character_set : common::CharacterSet(true));
}

template <unsigned... V>
void check_engine_versions(std::integer_sequence<unsigned, V...>, bool xml)
{
    (check_engine_version<V>(xml), ...);
}
template <unsigned... V>
void check_classic_versions(std::integer_sequence<unsigned, V...>, bool xml)
{
    (check_classic_version<V>(xml), ...);
}

TEST(ModelVersions, EngineVersionsZeroToEightKeepConstructorValuesOfLaterFields)
{
    for (bool xml : {false, true})
        check_engine_versions(std::make_integer_sequence<unsigned, 9>(), xml);
}

TEST(ModelVersions, ClassicEngineVersionsZeroToTenKeepConstructorValuesOfLaterFields)
{
    for (bool xml : {false, true})
        check_classic_versions(std::make_integer_sequence<unsigned, 11>(), xml);
}

TEST(ModelVersions, SegmentorScriptEngineAndResultRecordsOfOlderVersions)
{
    for (bool xml : {false, true}) {
        SCOPED_TRACE(xml ? "xml" : "binary");
        const auto nn = changed_nearest_neighbor();
        for (const auto& back : {read_as_version<ocr_rnn::NearestNeighborSegmentor, 0>(nn, xml),
                                 read_as_version<ocr_rnn::NearestNeighborSegmentor, 1>(nn, xml)}) {
            EXPECT_EQ(back.max_nb_atoms_per_blob, 6);
            EXPECT_EQ(back.despeckle_max_pixels, 0);
            EXPECT_TRUE(back.remove_horizontal_lines && back.remove_vertical_lines);
        }
        const auto v3 = read_as_version<ocr_rnn::NearestNeighborSegmentor, 3>(nn, xml);
        EXPECT_EQ(v3.despeckle_max_pixels, 9);
        EXPECT_FALSE(v3.remove_vertical_lines);

        const auto script = changed_orientation_engine();
        EXPECT_EQ((read_as_version<AlphabetAndOrientationRNNEngine, 1>(*script, xml).nb_threads), 1);
        EXPECT_EQ((read_as_version<AlphabetAndOrientationRNNEngine, 3>(*script, xml).nb_threads), 3);
        EXPECT_EQ((read_as_version<AlphabetAndOrientationRNNEngine, 0>(*script, xml).alphabets.size()), 3u);

        ocr::BasicLine line;
        line.last_character_terminates_a_word = true;
        line.next_line_in_row = 4;
        line.next_line_in_page = 5;
        const auto line1 = read_as_version<ocr::BasicLine, 1>(line, xml);
        EXPECT_FALSE(line1.last_character_terminates_a_word);
        EXPECT_EQ(line1.next_line_in_page.id, -1);
        const auto line2 = read_as_version<ocr::BasicLine, 2>(line, xml);
        EXPECT_TRUE(line2.last_character_terminates_a_word);
        EXPECT_EQ(line2.next_line_in_row.id, -1);

        ocr::BasicBlob blob;
        blob.font_family = 7;
        blob.bold = blob.italic = true;
        blob.stretch = 50;
        blob.value = L"x";
        const auto blob0 = read_as_version<ocr::BasicBlob, 0>(blob, xml);
        EXPECT_EQ(blob0.font_family, 33);
        EXPECT_FALSE(blob0.bold || blob0.italic);
        EXPECT_EQ(blob0.stretch, 100);
        EXPECT_EQ(blob0.value, L"x");

        ocr::BasicCell cell;
        cell.start_row = 2;
        cell.start_col = 5;
        cell.col_span = 3;
        const auto cell0 = read_as_version<ocr::BasicCell, 0>(cell, xml);
        EXPECT_EQ(cell0.start_row + cell0.start_col, 0);
        EXPECT_EQ(cell0.row_span * cell0.col_span, 1);
        const auto cell1 = read_as_version<ocr::BasicCell, 1>(cell, xml);
        EXPECT_EQ(cell1.start_row, 2);
        EXPECT_EQ(cell1.start_col, 5);
        EXPECT_EQ(cell1.col_span, 3);

        // A result from before zones: its first line becomes the one text zone.
        const auto result = changed_result();
        ocr::BasicOCRResult old;
        read_value(old, write_value(AsVersion<ocr::BasicOCRResult, 0> {result.get()}, xml), xml);
        ASSERT_EQ(old.zones.size(), 1u);
        EXPECT_EQ(old.first_zone.id, 0);
        EXPECT_EQ(old.zones[0].zone_type, ocr::OCRResult::ZONE_TEXT);
        EXPECT_EQ(old.zones[0].first_line.id, 0);
        EXPECT_EQ(old.zones[0].text_direction, 2);
        EXPECT_EQ(old.rows.size() + old.cells.size(), 0u);
        EXPECT_EQ(old.lines.size(), result->lines.size());
        EXPECT_TRUE(old.get_filter_spaces_between_asian_chars());

        // A base of version 2 holds a language that is read and dropped.
        ocr::BasicOCRResult base2;
        const std::vector<char> doc = write_value(AsVersion<ocr::OCRResult, 2> {result.get()}, xml);
        if (xml) {
            EXPECT_NE(to_text(doc).find("<tag>NOLANGUAGE</tag>"), std::string::npos);
        }
        read_value(static_cast<ocr::OCRResult&>(base2), doc, xml);
        EXPECT_TRUE(base2.get_filter_spaces_between_asian_chars());
    }
}
