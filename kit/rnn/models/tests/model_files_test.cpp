// The load and save entry points: file choice, search folders, the error codes, and the
// refusals that keep a bad document from being read into the wrong object or written corrupt.
#include "model_fixtures.h"

#include <boost/filesystem.hpp>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>

using namespace fixtures;
namespace fs = boost::filesystem;

namespace {

class ModelFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = fs::temp_directory_path() / fs::unique_path("rnn-files-%%%%%%%%");
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    fs::path write(const std::string& name, const std::string& bytes)
    {
        const fs::path p = dir / name;
        fs::create_directories(p.parent_path());
        std::ofstream(p.string(), std::ios::binary) << bytes;
        return p;
    }
    fs::path dir;
};

std::string engine_xml() { return to_text(ocr::write_registered_rnn<ocr::OCREngine>(ocr::DUVIZAZivezo(), "ocr_engine", true)); }

std::string replace_once(std::string text, const std::string& from, const std::string& to)
{
    const size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos)
        text.replace(at, from.size(), to);
    return text;
}

// The code and text of the load error, or 0 when the load succeeds.
std::pair<int, std::string> engine_load_error(const fs::path& path)
{
    boost::shared_ptr<ocr::OCREngine> engine;
    try {
        ocr::load_rnn(engine, path);
    } catch (const common::BasicException& e) {
        return {e.code(), e.what()};
    }
    return {0, engine ? engine->name() : "null"};
}

} // namespace

TEST_F(ModelFiles, SaveAndLoadEachRootInBothForms)
{
    const auto engine = changed_engine(boost::make_shared<ocr::SingleLineSegmentor>());
    const auto result = changed_result();
    const auto script = changed_orientation_engine();
    ocr::MetaData metadata;
    metadata.add_time_per_phase({{0, common::TimeResult(common::TimeDuration(12), "p")}});
    for (const char* ext : {".xml", ".bin"}) {
        SCOPED_TRACE(ext);
        ocr::save_rnn(static_cast<const ocr::OCREngine&>(*engine), dir / (std::string("new/sub/engine") + ext));
        boost::shared_ptr<ocr::OCREngine> e;
        ocr::load_rnn(e, dir / (std::string("new/sub/engine") + ext));
        ASSERT_TRUE(e);
        EXPECT_EQ(e->name(), "DUVIZAZivezo");
        EXPECT_EQ(e->object_name(), engine->object_name_);
        auto& d = dynamic_cast<ocr::DUVIZAZivezo&>(*e);
        EXPECT_EQ(d.segmentor->name(), "SingleLineSegmentor");
        EXPECT_EQ(d.latin_recognizer_with_decision->name(), "RenormalizedOCREngineFromVEK");
        EXPECT_EQ(d.defaultWalphabet, engine->defaultWalphabet);

        ocr::save_rnn(static_cast<const ocr::OCRResult&>(*result), dir / (std::string("result") + ext));
        boost::shared_ptr<ocr::OCRResult> r;
        ocr::load_rnn(r, dir / (std::string("result") + ext));
        ASSERT_TRUE(r);
        EXPECT_EQ(r->get_value(common::ID<ocr::Blob>(1)), L"<&>");

        ocr::save_rnn(static_cast<const AlphabetAndOrientationEngine&>(*script), dir / (std::string("script") + ext));
        boost::shared_ptr<AlphabetAndOrientationEngine> s;
        ocr::load_rnn(s, dir / (std::string("script") + ext));
        ASSERT_TRUE(s);
        EXPECT_EQ(dynamic_cast<AlphabetAndOrientationRNNEngine&>(*s).alphabets, script->alphabets);

        ocr::save_rnn(metadata, dir / (std::string("meta") + ext));
        boost::shared_ptr<ocr::MetaData> m;
        ocr::load_rnn(m, dir / (std::string("meta") + ext));
        ASSERT_TRUE(m);
        EXPECT_EQ(m->time_results()[0][0].duration, common::TimeDuration(12));
    }
}

TEST_F(ModelFiles, MissingFileSwapsToItsTwinOnlyForExactExtensions)
{
    const std::string xml = engine_xml();
    const std::string bin = to_text(ocr::write_registered_rnn<ocr::OCREngine>(ocr::DUVIZAZivezo(), "ocr_engine", false));
    write("a.bin", bin);
    write("b.xml", xml);
    write("C.bin", bin);
    EXPECT_EQ(ocr::change_extension_if_file_does_not_exists_rnn(dir / "a.xml"), dir / "a.bin");
    EXPECT_EQ(ocr::change_extension_if_file_does_not_exists_rnn(dir / "b.bin"), dir / "b.xml");
    EXPECT_EQ(ocr::change_extension_if_file_does_not_exists_rnn(dir / "a.XML"), dir / "a.XML");
    EXPECT_EQ(ocr::change_extension_if_file_does_not_exists_rnn(dir / "none.xml"), dir / "none.xml");
    fs::create_directories(dir / "d.xml");
    EXPECT_EQ(ocr::change_extension_if_file_does_not_exists_rnn(dir / "d.xml"), dir / "d.xml");
    EXPECT_EQ(engine_load_error(dir / "a.xml").first, 0);
    EXPECT_EQ(engine_load_error(dir / "b.bin").first, 0);
}

TEST_F(ModelFiles, SearchFoldersTryBothNamesInEachFolderInOrder)
{
    const std::string xml = engine_xml();
    const std::string bin = to_text(ocr::write_registered_rnn<ocr::OCREngine>(ocr::DUVIZAZivezo(), "ocr_engine", false));
    write("first/model.bin", bin);
    write("second/model.xml", replace_once(xml, "<name>DUVIZAZivezo</name>", "<name>second</name>"));
    boost::shared_ptr<ocr::OCREngine> engine;
    ocr::load_rnn(engine, "model.xml", {dir / "none", dir / "first", dir / "second"});
    EXPECT_EQ(engine->object_name(), "DUVIZAZivezo");
    ocr::load_rnn(engine, "model.xml", {dir / "second", dir / "first"});
    EXPECT_EQ(engine->object_name(), "second");
    try {
        ocr::load_rnn(engine, "other.xml", {dir / "first"});
        FAIL() << "nothing should be found";
    } catch (const common::BasicException& e) {
        EXPECT_EQ(e.code(), ocr::RNN_LOAD_READ_FAILED);
        EXPECT_EQ(std::string(e.what()).rfind(" while loading file : other.xml", 0), 0u) << e.what();
    }
}

// Every refusal of a load, with its code and a word of its text; the target keeps its object.
TEST_F(ModelFiles, BadDocumentsAreRefusedWithTheirCodes)
{
    const std::string xml = engine_xml();
    const std::string bin = to_text(ocr::write_registered_rnn<ocr::OCREngine>(ocr::DUVIZAZivezo(), "ocr_engine", false));
    const std::string extractor_pair = "<extractor>\n\t\t\t\t<classNames>\n\t\t\t\t\t<first></first>\n\t\t\t\t\t<second></second>";
    struct Case {
        const char* name;
        std::string file;
        std::string bytes;
        int code;
        std::string text;
    };
    const std::vector<Case> cases = {
        {"upper-case extension", "m.XML", xml, ocr::RNN_LOAD_UNSUPPORTED_EXTENSION, "extention .XML is not supported"},
        {"other extension", "m.txt", xml, ocr::RNN_LOAD_UNSUPPORTED_EXTENSION, "error while loading file: "},
        {"missing file", "", "", ocr::RNN_LOAD_READ_FAILED, "FileReadBuffer : file not found"},
        {"empty root (xml)", "e.xml", xml.substr(0, xml.find("<classNames>")) + "<classNames>\n\t\t\t<first></first>\n\t\t\t<second></second>\n\t\t</classNames>\n\t</ocr_engine>\n</zelk_serialization>",
         ocr::RNN_LOAD_READ_FAILED, "no object at its root"},
        {"empty root (binary)", "e.bin", std::string(4, '\0'), ocr::RNN_LOAD_READ_FAILED, "no object at its root"},
        {"registered pair of another base", "w.xml",
         replace_once(xml, extractor_pair,
                      "<extractor>\n\t\t\t\t<classNames>\n\t\t\t\t\t<first>DUVIZAZivezo</first>\n\t\t\t\t\t<second>OCREngine</second>"),
         ocr::RNN_LOAD_READ_FAILED, "registered under another base class"},
        {"unregistered pair", "u.xml",
         replace_once(xml, extractor_pair,
                      "<extractor>\n\t\t\t\t<classNames>\n\t\t\t\t\t<first>SimpleFeatureExtractor3</first>\n\t\t\t\t\t<second>FeatureExtractor</second>"),
         ocr::RNN_LOAD_READ_FAILED, "SimpleFeatureExtractor3_FeatureExtractor , has not been registred"},
        {"missing element", "m.xml", replace_once(xml, "\n\t\t\t<contrast>40</contrast>", ""), ocr::RNN_LOAD_READ_FAILED,
         "expected the element <contrast> but found <threshold>"},
        {"extra element", "x.xml", replace_once(xml, "<smooth>248</smooth>", "<smooth>248</smooth><blur>1</blur>"),
         ocr::RNN_LOAD_READ_FAILED, "expected the element <print_decision_graph> but found <blur>"},
        {"extra element at the end of a record", "y.xml",
         replace_once(xml, "<nb_threads>1</nb_threads>", "<nb_threads>1</nb_threads><more>1</more>"),
         ocr::RNN_LOAD_READ_FAILED, "expected the end of <pointer_value> but found <more>"},
        {"unknown language", "l.xml", replace_once(xml, "<tag>ENGLISH</tag>", "<tag>ENGLISH_US</tag>"),
         ocr::RNN_LOAD_READ_FAILED, "could not convert string to enum: bad value \ngot: ENGLISH_US\nexpected one of: NOLANGUAGE ENGLISH GERMAN"},
        {"number that does not convert", "n.xml", replace_once(xml, "<contrast>40</contrast>", "<contrast> 40</contrast>"),
         ocr::RNN_LOAD_READ_FAILED, "couldnt be casted"},
        {"truncated binary", "t.bin", bin.substr(0, bin.size() - 1), ocr::RNN_LOAD_READ_FAILED, "unexpected end"},
        {"truncated xml", "t.xml", xml.substr(0, xml.size() / 2), ocr::RNN_LOAD_READ_FAILED, "unexpected end"},
        {"bad character set", "c.xml",
         replace_once(to_text(ocr::write_registered_rnn<ocr::OCREngine>(ocr::RenormalizedOCREngineFromVEK(), "ocr_engine", true)),
                      "<values></values>", "<values>rotated(A</values>"),
         ocr::RNN_LOAD_STANDARD_ERROR, "rotated"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path path = c.file.empty() ? dir / "absent.xml" : write(c.file, c.bytes);
        boost::shared_ptr<ocr::OCREngine> engine = boost::make_shared<ocr::DUVIZAZivezo>();
        const ocr::OCREngine* before = engine.get();
        try {
            ocr::load_rnn(engine, path);
            ADD_FAILURE() << "loaded";
        } catch (const common::BasicException& e) {
            EXPECT_EQ(e.code(), c.code);
            EXPECT_NE(std::string(e.what()).find(c.text), std::string::npos) << e.what();
        }
        EXPECT_EQ(engine.get(), before);
    }
}

// Every truncation and many byte changes of each document give a load code, never a crash.
TEST_F(ModelFiles, TruncatedAndMutatedDocumentsOfEveryClassGiveTheirCodes)
{
    const auto engine = changed_engine(boost::make_shared<ocr_rnn::NearestNeighborSegmentor>());
    const auto result = changed_result();
    const auto script = changed_orientation_engine();
    ocr::MetaData metadata;
    metadata.add_time_per_phase({{0, common::TimeResult(common::TimeDuration(5), "phase")}});
    struct Doc {
        std::function<std::vector<char>(bool)> write;
        std::function<void(const std::vector<char>&, bool)> read;
    };
    const std::vector<Doc> docs = {
        {[&](bool x) { return ocr::write_registered_rnn<ocr::OCREngine>(*engine, "ocr_engine", x); },
         [](const std::vector<char>& d, bool x) { ocr::parse_registered_rnn<ocr::OCREngine>("ocr_engine", d.data(), d.size(), x, "d"); }},
        {[&](bool x) { return ocr::write_registered_rnn<ocr::OCRResult>(*result, "ocr_result", x); },
         [](const std::vector<char>& d, bool x) { ocr::parse_registered_rnn<ocr::OCRResult>("ocr_result", d.data(), d.size(), x, "d"); }},
        {[&](bool x) { return ocr::write_registered_rnn<AlphabetAndOrientationEngine>(*script, "alphabet_orientation_engine", x); },
         [](const std::vector<char>& d, bool x) {
             ocr::parse_registered_rnn<AlphabetAndOrientationEngine>("alphabet_orientation_engine", d.data(), d.size(), x, "d");
         }},
        {[&](bool x) { return ocr::write_meta_data_rnn(metadata, x); },
         [](const std::vector<char>& d, bool x) { ocr::parse_meta_data_rnn(d.data(), d.size(), x, "d"); }},
    };
    const auto expect_code_or_success = [](const std::function<void()>& read) {
        try {
            read();
        } catch (const common::BasicException& e) {
            EXPECT_TRUE(e.code() == ocr::RNN_LOAD_READ_FAILED || e.code() == ocr::RNN_LOAD_STANDARD_ERROR) << e.what();
        }
    };
    for (const Doc& doc : docs)
        for (bool xml : {false, true}) {
            const std::vector<char> whole = doc.write(xml);
            for (size_t n = 0; n < whole.size(); ++n) {
                const std::vector<char> cut(whole.begin(), whole.begin() + n);
                try {
                    doc.read(cut, xml);
                    ADD_FAILURE() << "a prefix of " << n << " bytes loaded";
                } catch (const common::BasicException& e) {
                    EXPECT_TRUE(e.code() == ocr::RNN_LOAD_READ_FAILED || e.code() == ocr::RNN_LOAD_STANDARD_ERROR);
                }
            }
            // Binary values have no framing: each byte is changed three ways; XML once.
            const std::vector<char> masks = xml ? std::vector<char> {char(0x21)}
                                                : std::vector<char> {char(0x01), char(0x80), char(0xFF)};
            for (size_t at = 0; at < whole.size(); ++at)
                for (char mask : masks) {
                    std::vector<char> changed = whole;
                    changed[at] ^= mask;
                    expect_code_or_success([&] { doc.read(changed, xml); });
                }
        }
}

// Documents that could not be read back as written are refused before a byte reaches the file.
TEST_F(ModelFiles, UnstorableValuesAreRefusedAndNoFileIsWritten)
{
    auto outside_bmp = changed_result();
    outside_bmp->blobs[0].value = L"\U0001F600";
    auto long_name = boost::make_shared<ocr::DUVIZAZivezo>();
    long_name->object_name_ = std::string(70000, 'n');
    auto outlined = changed_result();
    outlined->zones[0].polygonal_boundary = std::make_shared<common::PolygonFromVekSides>(ocr::Box(10, 10, 0, 0));
    auto bad_zone_type = changed_result();
    bad_zone_type->zones[0].zone_type = 9;
    auto sub_recognizer = changed_adapter();
    sub_recognizer->subSingleCharRecongizer = boost::make_shared<ocr::OCREngineFromVEK>();
    ocr::MetaData long_run;
    long_run.add_time_per_phase(
        {{0, common::TimeResult(common::TimeDuration(int64_t(3600000000LL) * (int64_t(1) << 31)), "years")}});

    struct Case {
        const char* name;
        std::function<void(const fs::path&)> save;
        bool xml_refused;
        std::string text;
    };
    const std::vector<Case> cases = {
        {"character above U+FFFF", [&](const fs::path& p) { ocr::save_rnn(static_cast<const ocr::OCRResult&>(*outside_bmp), p); },
         true, "outside U+0000..U+FFFF"},
        {"text over 65535 bytes", [&](const fs::path& p) { ocr::save_rnn(static_cast<const ocr::OCREngine&>(*long_name), p); },
         false, "does not fit the 16-bit length"},
        {"zone outline", [&](const fs::path& p) { ocr::save_rnn(static_cast<const ocr::OCRResult&>(*outlined), p); }, true,
         "PolygonFromVekSides_Polygon"},
        {"zone type without a name", [&](const fs::path& p) { ocr::save_rnn(static_cast<const ocr::OCRResult&>(*bad_zone_type), p); },
         true, "has no name"},
        {"single-character recognizer", [&](const fs::path& p) { ocr::save_rnn(static_cast<const ocr::OCREngine&>(*sub_recognizer), p); },
         true, "OCREngineFromVEK_SingleCharRecognizer"},
        {"duration beyond 32-bit hours", [&](const fs::path& p) { ocr::save_rnn(long_run, p); }, false,
         "does not fit the 32-bit parts"},
    };
    for (const Case& c : cases)
        for (const char* ext : {".bin", ".xml"}) {
            SCOPED_TRACE(std::string(c.name) + ext);
            const fs::path path = dir / (std::string("doc") + ext);
            const bool refused = std::string(ext) == ".bin" || c.xml_refused;
            std::string what;
            try {
                c.save(path);
            } catch (const std::exception& e) {
                what = e.what();
            }
            EXPECT_EQ(!what.empty(), refused);
            if (refused) {
                EXPECT_NE(what.find(c.text), std::string::npos) << what;
                EXPECT_FALSE(fs::exists(path));
            }
            fs::remove(path);
        }
}

// Each duration part joins back whatever its sign; XML parts too large for 64 bits are refused.
TEST(ModelDurations, PartsJoinAsWrittenAndOverflowIsRefused)
{
    struct Case {
        common::TimeDuration::Parts parts;
        int64_t microseconds;
    };
    const std::vector<Case> cases = {
        {{0, 0, 0, 0}, 0},
        {{1, 2, 3, 4}, 3723000004LL},
        {{0, -1, -30, -1}, -90000001LL},
        {{1, -1, 0, 0}, -3660000000LL},
        {{0, 75, 0, 0}, 4500000000LL},
    };
    for (const Case& c : cases)
        EXPECT_EQ(common::TimeDuration::from_parts(c.parts).total_microseconds(), c.microseconds);
    EXPECT_THROW(common::TimeDuration::from_parts({INT64_MAX / 1000, 0, 0, 0}), common::KitError);
    for (int64_t t : {int64_t(0), int64_t(3723000004LL), int64_t(-90000001LL), INT64_MAX, INT64_MIN + 1}) {
        const auto p = common::TimeDuration(t).parts();
        EXPECT_EQ(common::TimeDuration::from_parts(p).total_microseconds(), t);
    }
    ocr::MetaData m;
    m.add_time_per_phase({{0, common::TimeResult(common::TimeDuration(INT64_MAX), "long")}});
    const std::string xml = to_text(ocr::write_meta_data_rnn(m, true));
    EXPECT_EQ(ocr::parse_meta_data_rnn(xml.data(), xml.size(), true, "m")->time_results()[0][0].duration,
              common::TimeDuration(INT64_MAX));
    const std::string too_long = replace_once(xml, "<hours>2562047788</hours>", "<hours>25620477880</hours>");
    try {
        ocr::parse_meta_data_rnn(too_long.data(), too_long.size(), true, "m");
        ADD_FAILURE() << "read";
    } catch (const common::BasicException& e) {
        EXPECT_EQ(e.code(), ocr::RNN_LOAD_STANDARD_ERROR);
        EXPECT_NE(std::string(e.what()).find("2^63"), std::string::npos);
    }
}

// An extractor shared by an engine and its second engine is stored once and comes back shared.
TEST(ModelSharing, SharedMembersAreWrittenOnceAndReadBackShared)
{
    auto outer = boost::make_shared<ocr::DUVIZAZivezo>();
    auto inner = boost::make_shared<ocr::DUVIZAZivezo>();
    outer->extractor = inner->extractor = boost::make_shared<SimpleFeatureExtractor3>(24);
    outer->latin_recognizer_with_decision = inner;
    for (bool xml : {false, true}) {
        SCOPED_TRACE(xml ? "xml" : "binary");
        const std::vector<char> doc = ocr::write_registered_rnn<ocr::OCREngine>(*outer, "ocr_engine", xml);
        if (xml) {
            const std::string text = to_text(doc);
            EXPECT_EQ(text.find("<shared_pointer_value"), text.rfind("<shared_pointer_value version=\"0\">"));
        }
        auto back = ocr::parse_registered_rnn<ocr::OCREngine>("ocr_engine", doc.data(), doc.size(), xml, "d");
        auto& o = dynamic_cast<ocr::DUVIZAZivezo&>(*back);
        auto& i = dynamic_cast<ocr::DUVIZAZivezo&>(*o.latin_recognizer_with_decision);
        ASSERT_TRUE(o.extractor);
        EXPECT_EQ(o.extractor.get(), i.extractor.get());
        EXPECT_EQ(o.extractor->nb_features(), 24);
    }
}
