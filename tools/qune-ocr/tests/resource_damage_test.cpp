// Every resource file the engine loads, cut short and with bytes changed: the dictionaries of
// every alphabet, a lexicon and the font metrics. The engine refuses what it cannot use with an error through its
// logger; what it accepts it can read a page with. Never a crash (AddressSanitizer watches).
#include "quneocr.h"
#include "vek_charsets.h"

#include "ocr_pages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <ostream>
#include <random>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int SEVERITY_ERROR = 192;
constexpr int CUTS = 24;     // cut points spread over a file, beside those at its heads
constexpr int MUTANTS = 16;  // files with changed bytes a kind

std::vector<uint8_t> slurp(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void write(const fs::path& p, const std::vector<uint8_t>& bytes)
{
    std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

struct Errors {
    std::vector<std::string> texts;
    static int deliver(void* context, int, int severity, int, const char* text)
    {
        if (severity >= SEVERITY_ERROR)
            static_cast<Errors*>(context)->texts.push_back(text ? text : "");
        return 0;
    }
};

// The dictionary in memory behind the engine's callbacks.
struct Memory {
    std::vector<uint8_t> data;
    size_t pos = 0;
};
Memory* g_memory = nullptr;
void* mem_open(const char*)
{
    if (g_memory)
        g_memory->pos = 0;
    return g_memory;
}
int mem_close(void*) { return 0; }
int mem_read(void* handle, void* buffer, int count)
{
    auto* m = static_cast<Memory*>(handle);
    const size_t n = std::min(size_t(std::max(count, 0)), m->data.size() - m->pos);
    std::memcpy(buffer, m->data.data() + m->pos, n);
    m->pos += n;
    return int(n);
}

// Cut points: every byte of the first heads, then spread over the file.
std::vector<size_t> cuts(size_t size)
{
    std::vector<size_t> at;
    for (size_t i = 0; i < std::min<size_t>(size, 40); ++i)
        at.push_back(i);
    for (int k = 1; k <= CUTS; ++k)
        at.push_back(size * size_t(k) / (CUTS + 1));
    at.push_back(size - 1);
    std::sort(at.begin(), at.end());
    at.erase(std::unique(at.begin(), at.end()), at.end());
    return at;
}

// A copy with a few bytes changed: in the first kilobyte for the odd mutants (the heads and
// counts), anywhere for the even ones.
std::vector<uint8_t> mutant(const std::vector<uint8_t>& bytes, int n)
{
    std::mt19937 random(unsigned(1000 + n));
    std::vector<uint8_t> m = bytes;
    const size_t span = n % 2 ? std::min<size_t>(m.size(), 1024) : m.size();
    for (int k = 0, changes = 1 + n % 6; k < changes; ++k)
        m[random() % span] = uint8_t(random());
    return m;
}

// A line of text to read with what was loaded.
struct Line {
    int width = 0, height = 0, row = 0;
    std::vector<uint8_t> grey;
    static int read(void* context, int next, unsigned char* out)
    {
        auto* l = static_cast<Line*>(context);
        l->row = next ? l->row + 1 : 0;
        if (l->row >= l->height)
            return -1;
        std::memcpy(out, l->grey.data() + size_t(l->row) * size_t(l->width), size_t(l->width));
        return 0;
    }
};

// The first lines of a page of the language ("eng", "ell", "rus") in a font of the builders.
const Line& text_line(const std::string& language = "eng")
{
    static std::map<std::string, Line> lines;
    auto found = lines.find(language);
    if (found != lines.end())
        return found->second;
    ocrpages::Spec spec;
    spec.language = language;
    spec.font = ocrpages::seen_fonts(ocrpages::Family::Sans)[0];
    spec.points = 12;
    const ocrpages::Page page = ocrpages::render(spec);
    Line l;
    l.width = page.width;
    l.height = 320;
    l.grey.assign(page.grey.begin(), page.grey.begin() + ptrdiff_t(size_t(l.width) * size_t(l.height)));
    return lines.emplace(language, std::move(l)).first->second;
}

// Reads the line with the dictionary and lexicon given, answering with the characters of the
// engine's language `characters` (0: the engine's default, Latin); the status of the recognition.
int read_line(stt_ocrenv* dictionary, stt_zelklex* zelklex, void* lexicon, VekLogger* logger,
              const std::string& language = "eng", int characters = 0)
{
    stt_infos* env = vekE_create_vek(logger);
    if (!env)
        return -100;
    int status = vekD_set_env_ocr(env, dictionary);
    if (status == 0 && lexicon)
        status = vekD_set_env_lex(env, zelklex, lexicon);
    if (status == 0 && characters) {
        std::vector<uint16_t> set(size_t(vek_get_charset_lang_size(characters)) + 16, 0);
        status = vek_get_charset_lang(characters, int64_t(set.size()), set.data());
        // The set comes in zero-terminated pieces: one list of them all.
        std::vector<uint16_t> list;
        for (uint16_t u : set)
            if (u)
                list.push_back(u);
        list.push_back(0);
        if (status == 0)
            status = vek_set_limit_charset(env, list.data());
    }
    Line line = text_line(language);
    if (status == 0)
        status = vek_set_resolution(env, 300);
    if (status == 0)
        status = vek_set_image_grey(env, Line::read, &line, uint64_t(line.width), uint64_t(line.height));
    void* output = nullptr;
    if (status == 0)
        status = vekOcr(env, &output);
    if (status == 0)
        status = vekFormat(env);
    if (output)
        vekFreeOutput(env, output);
    vekD_destroy_vek(env);
    return status;
}

class ResourceDamage : public ::testing::Test {
protected:
    void SetUp() override
    {
        logger_ = vekE_logger_create(Errors::deliver, &errors_);
        ASSERT_NE(logger_, nullptr);
        vekE_logger_set_level(logger_, SEVERITY_ERROR);
        dictionary_bytes_ = slurp(fs::path(QUNE_RESOURCES) / "latin.ocr");
        ASSERT_GT(dictionary_bytes_.size(), 1000u);
        zelklex_ = vekE_load_zelklex("zelklex", nullptr, logger_);
        ASSERT_NE(zelklex_, nullptr);
    }
    void TearDown() override
    {
        vekD_free_zelklex(zelklex_);
        vekE_logger_destroy(logger_);
        g_memory = nullptr;
    }
    // `name` only places the files read beside the dictionary (font metrics, shape library).
    stt_ocrenv* load_dictionary(const std::vector<uint8_t>& bytes, const std::string& name = "latin.ocr")
    {
        memory_.data = bytes;
        g_memory = &memory_;
        errors_.texts.clear();
        return vekE_load_ocr(name.c_str(), mem_open, mem_close, mem_read, logger_);
    }

    Errors errors_;
    VekLogger* logger_ = nullptr;
    stt_zelklex* zelklex_ = nullptr;
    Memory memory_;
    std::vector<uint8_t> dictionary_bytes_;
};

// The dictionary of each alphabet with the lexicon and characters of one of its languages.
struct DictionaryCase {
    const char* file;
    const char* language; // of the line read
    int characters;       // the engine's language whose characters are answered (0: default)
    const char* lexicon;
};
void PrintTo(const DictionaryCase& c, std::ostream* os) { *os << c.file; }
const DictionaryCase DICTIONARIES[] = {
    {"latin.ocr", "eng", 0, "eng.zlex"},
    {"greek.ocr", "ell", 17, "grk.zlex"},
    {"cyrillic.ocr", "rus", 32, "rus.zlex"},
};

class DictionaryDamage : public ResourceDamage, public ::testing::WithParamInterface<DictionaryCase> {
protected:
    void SetUp() override
    {
        ResourceDamage::SetUp();
        dictionary_bytes_ = slurp(fs::path(QUNE_RESOURCES) / GetParam().file);
        ASSERT_GT(dictionary_bytes_.size(), 1000u);
        lexicon_ = vekD_load_lex(zelklex_, (fs::path(QUNE_RESOURCES) / "lexicons" / GetParam().lexicon).c_str());
        ASSERT_NE(lexicon_, nullptr);
    }
    void TearDown() override
    {
        if (lexicon_)
            vekD_destroy_lex(zelklex_, lexicon_);
        ResourceDamage::TearDown();
    }
    // The damaged bytes as the dictionary of the build's resource folder, font metrics beside it.
    stt_ocrenv* load(const std::vector<uint8_t>& bytes)
    {
        return load_dictionary(bytes, (fs::path(QUNE_RESOURCES) / GetParam().file).string());
    }
    int read(stt_ocrenv* d)
    {
        errors_.texts.clear();
        return read_line(d, zelklex_, lexicon_, logger_, GetParam().language, GetParam().characters);
    }
    void* lexicon_ = nullptr;
};

TEST_P(DictionaryDamage, CutShortIsRefusedWithItsError)
{
    stt_ocrenv* whole = load(dictionary_bytes_);
    ASSERT_NE(whole, nullptr);
    EXPECT_EQ(read(whole), 0) << (errors_.texts.empty() ? "" : errors_.texts.back());
    vekD_destroy_ocr(whole);
    for (size_t cut : cuts(dictionary_bytes_.size())) {
        SCOPED_TRACE("cut at " + std::to_string(cut));
        stt_ocrenv* d = load(std::vector<uint8_t>(dictionary_bytes_.begin(), dictionary_bytes_.begin() + ptrdiff_t(cut)));
        EXPECT_EQ(d, nullptr);
        EXPECT_FALSE(errors_.texts.empty());
        if (d)
            vekD_destroy_ocr(d);
    }
}

TEST_P(DictionaryDamage, WithChangedBytesIsRefusedOrReadsAPage)
{
    int refused = 0, used = 0;
    for (int n = 0; n < MUTANTS; ++n) {
        SCOPED_TRACE("mutant " + std::to_string(n));
        stt_ocrenv* d = load(mutant(dictionary_bytes_, n));
        if (!d) {
            ++refused;
            EXPECT_FALSE(errors_.texts.empty());
            continue;
        }
        ++used;
        const int status = read(d);
        EXPECT_TRUE(status == 0 || !errors_.texts.empty()) << status;
        EXPECT_EQ(vekD_destroy_ocr(d), 0);
    }
    std::printf("%s mutants: %d refused, %d used\n", GetParam().file, refused, used);
}

INSTANTIATE_TEST_SUITE_P(Alphabets, DictionaryDamage, ::testing::ValuesIn(DICTIONARIES),
                         [](const ::testing::TestParamInfo<DictionaryCase>& info) {
                             return std::string(info.param.language);
                         });

TEST_F(ResourceDamage, LexiconCutShortOrChangedIsRefusedOrUsable)
{
    const fs::path source = fs::path(QUNE_RESOURCES) / "lexicons" / "eng.zlex";
    const std::vector<uint8_t> bytes = slurp(source);
    ASSERT_GT(bytes.size(), 100u);
    stt_ocrenv* d = load_dictionary(dictionary_bytes_);
    ASSERT_NE(d, nullptr);
    const fs::path file = fs::temp_directory_path() / ("damaged-" + std::to_string(::getpid()) + ".zlex");
    for (size_t cut : cuts(bytes.size())) {
        SCOPED_TRACE("cut at " + std::to_string(cut));
        write(file, std::vector<uint8_t>(bytes.begin(), bytes.begin() + ptrdiff_t(cut)));
        void* lexicon = vekD_load_lex(zelklex_, file.c_str());
        EXPECT_EQ(lexicon, nullptr);
        if (lexicon)
            vekD_destroy_lex(zelklex_, lexicon);
    }
    for (int n = 0; n < MUTANTS; ++n) {
        SCOPED_TRACE("mutant " + std::to_string(n));
        write(file, mutant(bytes, n));
        void* lexicon = vekD_load_lex(zelklex_, file.c_str());
        if (!lexicon)
            continue;
        errors_.texts.clear();
        const int status = read_line(d, zelklex_, lexicon, logger_);
        EXPECT_TRUE(status == 0 || !errors_.texts.empty()) << status;
        vekD_destroy_lex(zelklex_, lexicon);
    }
    fs::remove(file);
    vekD_destroy_ocr(d);
}

// The font metrics are read beside the dictionary when the page is formatted; each damaged
// catalogue, and none at all, is tried in a process of its own, since the catalogue's folder is
// set once a process. The line is recognised with its lexicon, so that formatting is reached.
TEST_F(ResourceDamage, FontMetricsMissingCutShortOrChangedGiveTheFormattingError)
{
    const std::vector<uint8_t> bytes = slurp(fs::path(QUNE_RESOURCES) / "fontmetrics.bin");
    ASSERT_GT(bytes.size(), 100u);
    struct Catalogue {
        std::string what;
        std::vector<uint8_t> bytes;
        bool present = true;
        bool readable = false; // may be taken as a catalogue and the page formatted with it
    };
    std::vector<Catalogue> catalogues;
    catalogues.push_back({"whole", bytes, true, true});
    catalogues.push_back({"missing", {}, false});
    for (size_t cut : {size_t(0), size_t(3), size_t(17), bytes.size() / 2, bytes.size() - 1})
        catalogues.push_back({"cut at " + std::to_string(cut), {bytes.begin(), bytes.begin() + ptrdiff_t(cut)}});
    for (int n = 0; n < 6; ++n)
        catalogues.push_back({"mutant " + std::to_string(n), mutant(bytes, n), true, true});
    const fs::path folder = fs::temp_directory_path() / ("damaged-metrics-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    write(folder / "latin.ocr", dictionary_bytes_);
    void* lexicon = vekD_load_lex(zelklex_, (fs::path(QUNE_RESOURCES) / "lexicons" / "eng.zlex").c_str());
    ASSERT_NE(lexicon, nullptr);
    // How a child ended: formatted, refused with the font-metrics error, or neither.
    enum Outcome { FORMATTED = 0, REFUSED_WITH_ITS_ERROR = 1, OTHER_FAILURE = 2, NO_DICTIONARY = 3 };
    for (const Catalogue& c : catalogues) {
        SCOPED_TRACE(c.what);
        fs::remove(folder / "fontmetrics.bin");
        if (c.present)
            write(folder / "fontmetrics.bin", c.bytes);
        std::fflush(nullptr);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            Errors errors;
            VekLogger* logger = vekE_logger_create(Errors::deliver, &errors);
            stt_ocrenv* d = vekE_load_ocr((folder / "latin.ocr").c_str(),
                                          [](const char* n) -> void* { return std::fopen(n, "rb"); },
                                          [](void* h) { return std::fclose(static_cast<FILE*>(h)); },
                                          [](void* h, void* b, int k) {
                                              return int(std::fread(b, 1, size_t(k), static_cast<FILE*>(h)));
                                          },
                                          logger);
            if (!d)
                ::_exit(NO_DICTIONARY);
            const int status = read_line(d, zelklex_, lexicon, logger);
            vekD_destroy_ocr(d);
            const bool told = std::any_of(errors.texts.begin(), errors.texts.end(), [&](const std::string& t) {
                return t.rfind("Cannot read the font metrics: ", 0) == 0 &&
                    t.find((folder / "fontmetrics.bin").string()) != std::string::npos;
            });
            const bool summed = std::find(errors.texts.begin(), errors.texts.end(), "Fail to perform formatting.") !=
                errors.texts.end();
            if (status == 0)
                ::_exit(FORMATTED);
            if (told && summed)
                ::_exit(REFUSED_WITH_ITS_ERROR);
            for (const std::string& t : errors.texts)
                std::fprintf(stderr, "  engine error: %s\n", t.c_str());
            ::_exit(OTHER_FAILURE);
        }
        int raw = 0;
        ASSERT_EQ(::waitpid(child, &raw, 0), child);
        ASSERT_TRUE(WIFEXITED(raw)) << "the engine died on a damaged font-metrics catalogue";
        const int outcome = WEXITSTATUS(raw);
        if (c.what == "whole")
            EXPECT_EQ(outcome, FORMATTED);
        else if (c.readable)
            EXPECT_TRUE(outcome == FORMATTED || outcome == REFUSED_WITH_ITS_ERROR) << outcome;
        else
            EXPECT_EQ(outcome, REFUSED_WITH_ITS_ERROR);
    }
    vekD_destroy_lex(zelklex_, lexicon);
    fs::remove_all(folder);
}

// The shape library's base file, read beside the dictionary: whole, every environment the
// dictionary is attached to starts from it (saved again it is the same file); cut short or
// with bytes changed it is refused with the shape dictionary's error or, where the change
// leaves a file the library takes, read a line with.
extern "C" int vekD_save_shapes(stt_infos* env, void* stream, void* (*open)(const char*), int (*close)(void*),
                                int (*write)(void*, const void*, int), int (*rewind)(void*));

struct Saved {
    std::vector<uint8_t> bytes;
    size_t at = 0;
    static void* open(const char* s) { auto* m = reinterpret_cast<Saved*>(const_cast<char*>(s)); m->at = 0; return m; }
    static int close(void*) { return 0; }
    static int write(void* h, const void* b, int n)
    {
        auto* m = static_cast<Saved*>(h);
        if (m->bytes.size() < m->at + size_t(n))
            m->bytes.resize(m->at + size_t(n));
        std::memcpy(m->bytes.data() + m->at, b, size_t(n));
        m->at += size_t(n);
        return n;
    }
    static int rewind(void* h) { static_cast<Saved*>(h)->at = 0; return 0; }
};

// A folder whose dictionary was loaded in this process stays until the process ends: the
// font-metrics folder is set once a process, from the first dictionary's, and the tests that
// follow in the same process read their font metrics from it.
struct FoldersRemovedAtExit {
    std::vector<fs::path> folders;
    ~FoldersRemovedAtExit()
    {
        std::error_code ignored;
        for (const fs::path& f : folders)
            fs::remove_all(f, ignored);
    }
};
FoldersRemovedAtExit g_loaded_folders;

TEST_F(ResourceDamage, ShapeLibraryBaseCutShortOrChangedIsRefusedWithItsError)
{
    const std::vector<uint8_t> bytes = slurp(fs::path(QUNE_RESOURCES) / "latin.shapes");
    ASSERT_GT(bytes.size(), 1000u);
    const fs::path folder = fs::temp_directory_path() / ("damaged-shapes-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    fs::copy_file(fs::path(QUNE_RESOURCES) / "fontmetrics.bin", folder / "fontmetrics.bin");
    const std::string dictionary = (folder / "latin.ocr").string();
    auto load = [&](const std::vector<uint8_t>& shapes) {
        write(folder / "latin.shapes", shapes);
        memory_.data = dictionary_bytes_;
        g_memory = &memory_;
        errors_.texts.clear();
        return vekE_load_ocr(dictionary.c_str(), mem_open, mem_close, mem_read, logger_);
    };
    auto refusedWithItsError = [&] {
        return std::find(errors_.texts.begin(), errors_.texts.end(), "Fail to load shape dictionary.")
            != errors_.texts.end();
    };

    stt_ocrenv* whole = load(bytes);
    ASSERT_NE(whole, nullptr);
    stt_infos* env = vekE_create_vek(logger_);
    ASSERT_NE(env, nullptr);
    ASSERT_EQ(vekD_set_env_ocr(env, whole), 0);
    Saved saved;
    ASSERT_EQ(vekD_save_shapes(env, &saved, Saved::open, Saved::close, Saved::write, Saved::rewind), 0);
    EXPECT_EQ(saved.bytes, bytes);
    vekD_destroy_vek(env);
    void* lexicon = vekD_load_lex(zelklex_, (fs::path(QUNE_RESOURCES) / "lexicons" / "eng.zlex").c_str());
    ASSERT_NE(lexicon, nullptr);
    errors_.texts.clear();
    EXPECT_EQ(read_line(whole, zelklex_, lexicon, logger_), 0) << (errors_.texts.empty() ? "" : errors_.texts.back());
    vekD_destroy_ocr(whole);

    for (size_t cut : cuts(bytes.size())) {
        SCOPED_TRACE("cut at " + std::to_string(cut));
        stt_ocrenv* d = load(std::vector<uint8_t>(bytes.begin(), bytes.begin() + ptrdiff_t(cut)));
        EXPECT_EQ(d, nullptr);
        EXPECT_TRUE(refusedWithItsError());
        if (d)
            vekD_destroy_ocr(d);
    }
    int refused = 0, used = 0;
    for (int n = 0; n < MUTANTS; ++n) {
        SCOPED_TRACE("mutant " + std::to_string(n));
        stt_ocrenv* d = load(mutant(bytes, n));
        if (!d) {
            ++refused;
            EXPECT_TRUE(refusedWithItsError());
            continue;
        }
        ++used;
        errors_.texts.clear();
        const int status = read_line(d, zelklex_, lexicon, logger_);
        EXPECT_TRUE(status == 0 || !errors_.texts.empty()) << status;
        vekD_destroy_ocr(d);
    }
    vekD_destroy_lex(zelklex_, lexicon);
    std::printf("shape library mutants: %d refused, %d used\n", refused, used);
    // Without the file there is no base library, and nothing is wrong.
    fs::remove(folder / "latin.shapes");
    memory_.data = dictionary_bytes_;
    stt_ocrenv* bare = vekE_load_ocr(dictionary.c_str(), mem_open, mem_close, mem_read, logger_);
    EXPECT_NE(bare, nullptr);
    if (bare)
        vekD_destroy_ocr(bare);
    g_loaded_folders.folders.push_back(folder);
}

} // namespace
