// The decoded form of a dictionary: the state mapped from it is the state its container decodes
// to, field for field; a form that is cut off, damaged, made from another container or one that
// would lead the classifier out of its tables is refused in words; the engine maps the built
// form and decodes the container past a refused one.
#include "log_capture.h"
#include "nn_decoded.h"
#include "nn_store.h"
#include "quneocr.h"
#include "vek_load_file.h"

#include "base/resource_check.h"

#include <gtest/gtest.h>

#include <boost/filesystem.hpp>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using Nn = std::unique_ptr<stt_nn, int (*)(stt_nn*)>;

void* open_file(const char* name) { return std::fopen(name, "rb"); }
int close_file(void* handle) { return std::fclose(static_cast<FILE*>(handle)); }
int read_file(void* handle, void* buffer, int count)
{
    return int(std::fread(buffer, 1, size_t(count), static_cast<FILE*>(handle)));
}

std::vector<uint8_t> read_all(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void write_all(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

nn_source_identity identity_of(const std::vector<uint8_t>& bytes)
{
    return {bytes.size(), common::resource_crc32(bytes.data(), bytes.size())};
}

Nn decode(const std::string& container)
{
    LogCapture log;
    VekError error(log.logger(192));
    return Nn(nn_init(&error, container.c_str(), open_file, close_file, read_file), nn_exit);
}

// A form read from memory aligned as a mapping is.
struct Form {
    std::vector<uint64_t> words;
    size_t size = 0;
    explicit Form(const std::vector<uint8_t>& bytes) : words((bytes.size() + 7) / 8), size(bytes.size())
    {
        if (size)
            std::memcpy(words.data(), bytes.data(), size);
    }
    Nn read(const nn_source_identity& source, std::string& problem) const
    {
        return Nn(nn_decoded_read(reinterpret_cast<const uint8_t*>(words.data()), size, nullptr, source, "form",
                                  problem),
                  nn_exit);
    }
};

// A container decoded, its form written, and the form read back as the engine maps it.
struct Mapped {
    Nn decoded;
    nn_source_identity source;
    Form form;
    std::string problem;
    Nn mapped {nullptr, nn_exit};
    explicit Mapped(const std::string& container)
        : decoded(decode(container)), source(identity_of(read_all(container))),
          form(decoded ? nn_decoded_write(*decoded, source) : std::vector<uint8_t>())
    {
        if (decoded)
            mapped = form.read(source, problem);
    }
};

// The checksum of a form put right after its bytes were changed, to reach the checks past it.
void mend_checksum(std::vector<uint8_t>& form)
{
    const uint32_t crc = common::resource_crc32(form.data() + NN_DECODED_HEAD, form.size() - NN_DECODED_HEAD);
    std::memcpy(form.data() + NN_DECODED_CRC_AT, &crc, sizeof crc);
}

template <typename A, typename B> bool same_items(const A* a, size_t na, const B* b, size_t nb)
{
    return na == nb && (na == 0 || std::memcmp(a, b, na * sizeof(A)) == 0);
}

void expect_same_tree(const stt_tree& a, const stt_tree& b)
{
    EXPECT_EQ(a.nb_node, b.nb_node);
    EXPECT_EQ(a.nb_test, b.nb_test);
    EXPECT_EQ(a.head, b.head);
    ASSERT_TRUE(a.node && b.node);
    ASSERT_EQ(a.node->size(), b.node->size());
    for (size_t i = 0; i < a.node->size(); ++i) {
        const stt_node &x = (*a.node)[i], &y = (*b.node)[i];
        ASSERT_TRUE(x.test_off == y.test_off && x.child == y.child && x.value6 == y.value6 && x.parent == y.parent &&
                    x.skip == y.skip)
            << "node " << i;
    }
    ASSERT_TRUE(a.decoded && b.decoded);
    EXPECT_EQ(a.decoded->root, b.decoded->root);
    EXPECT_EQ(a.decoded->max_entry, b.decoded->max_entry);
    EXPECT_TRUE(same_items(a.decoded->entry_data(), a.decoded->entry_count(), b.decoded->entry_data(),
                           b.decoded->entry_count()));
    EXPECT_TRUE(same_items(a.decoded->step_data(), a.decoded->step_count(), b.decoded->step_data(),
                           b.decoded->step_count()));
    EXPECT_EQ(a.partial, b.partial);
    EXPECT_EQ(a.enabled, b.enabled);
    EXPECT_EQ(a.flags_id, b.flags_id);
}

// Every field the classifier, the word matcher, the fixed-pitch reader and the topology read.
void expect_same_state(const stt_nn& a, const stt_nn& b)
{
    ASSERT_EQ(a.nb_dico, b.nb_dico);
    for (int d = 0; d < a.nb_dico; ++d) {
        SCOPED_TRACE("dictionary " + std::to_string(d));
        const stt_dico &x = a.dico[d], &y = b.dico[d];
        EXPECT_EQ(x.type, y.type);
        EXPECT_EQ(x.rotate, y.rotate);
        EXPECT_EQ(x.height, y.height);
        EXPECT_EQ(x.width, y.width);
        const stt_ocrdata &s = *x.ocrdata, &t = *y.ocrdata;
        EXPECT_EQ(s.words, t.words);
        EXPECT_EQ(s.us->size, t.us->size);
        EXPECT_EQ(s.us->capacity, t.us->capacity);
        ASSERT_EQ(s.us->count, t.us->count);
        EXPECT_TRUE(same_items(s.us->records(), size_t(s.us->count) * s.us->size, t.us->records(),
                               size_t(t.us->count) * t.us->size));
        EXPECT_EQ(s.nb_class, t.nb_class);
        EXPECT_EQ(s.class_code, t.class_code);
        EXPECT_EQ(s.next, t.next);
        EXPECT_EQ(s.first, t.first);
        EXPECT_EQ(s.class_best.size(), t.class_best.size());
        EXPECT_EQ(s.cand.size(), t.cand.size());
        EXPECT_EQ(s.tree_flag, t.tree_flag);
        ASSERT_TRUE(s.tree && t.tree);
        expect_same_tree(*s.tree, *t.tree);
    }
    ASSERT_EQ(a.nb_wpat, b.nb_wpat);
    for (int k = 0; k < a.nb_wpat; ++k) {
        const stt_wpat &x = *a.wpat[size_t(k)], &y = *b.wpat[size_t(k)];
        EXPECT_TRUE(x.hsmall == y.hsmall && x.height == y.height && x.base == y.base && x.ultop == y.ultop &&
                    x.ulend == y.ulend && x.angle == y.angle && x.nproto == y.nproto)
            << "word-pattern set " << k;
        EXPECT_TRUE(same_items(x.protos.data(), x.protos.size(), y.protos.data(), y.protos.size()))
            << "word-pattern set " << k;
    }
    ASSERT_EQ(bool(a.dico_find), bool(b.dico_find));
    if (a.dico_find) {
        EXPECT_EQ(a.dico_find->count, b.dico_find->count);
        EXPECT_EQ(a.dico_find->stride, b.dico_find->stride);
        EXPECT_EQ(a.dico_find->codes, b.dico_find->codes);
        EXPECT_EQ(a.dico_find->heights, b.dico_find->heights);
        EXPECT_EQ(a.dico_find->widths, b.dico_find->widths);
        EXPECT_EQ(a.dico_find->bitmaps, b.dico_find->bitmaps);
    }
    ASSERT_TRUE(a.topo && b.topo);
    EXPECT_EQ(*a.topo, *b.topo);
    EXPECT_EQ(a.topo_mode, b.topo_mode);
    EXPECT_EQ(a.topo_nb, b.topo_nb);
    EXPECT_EQ(a.topo_data1 - a.topo->data(), b.topo_data1 - b.topo->data());
    EXPECT_EQ(a.topo_data2 - a.topo->data(), b.topo_data2 - b.topo->data());
}

const std::string CORPUS = STAGES_CORPUS;
const std::string BUILT = BUILT_RESOURCES;
// Containers the loader takes, small enough to damage byte by byte.
const char* const SMALL[] = {"reader", "kinds_and_topology", "word_patterns", "empty"};

// A tree's decoded entries as a copy of its own, for a test to damage.
stt_tree_entries& own_entries(stt_tree& tree)
{
    auto copy = std::make_shared<stt_tree_entries>();
    const stt_tree_entries& d = *tree.decoded;
    copy->entry.assign(d.entry_data(), d.entry_data() + d.entry_count());
    copy->step.assign(d.step_data(), d.step_data() + d.step_count());
    copy->root = d.root;
    copy->max_entry = d.max_entry;
    tree.decoded = copy;
    return *copy;
}

} // namespace

TEST(DecodedDictionary, BuiltFormsMapToTheStatesTheirContainersDecodeTo)
{
    for (const char* name : {"latin.ocr", "greek.ocr", "cyrillic.ocr"}) {
        SCOPED_TRACE(name);
        const std::string container = BUILT + "/" + name;
        nn_source_identity source;
        std::string problem;
        ASSERT_TRUE(common::read_resource_check(container, source.size, source.crc, problem)) << problem;
        Nn mapped(nn_decoded_open(nn_decoded_beside(container), source, problem), nn_exit);
        ASSERT_TRUE(mapped) << problem;
        Nn decoded = decode(container);
        ASSERT_TRUE(decoded);
        expect_same_state(*decoded, *mapped);
        // Used in place: the records and entries are the mapping's, not copies.
        EXPECT_TRUE(mapped->dico[0].ocrdata->us->mapped);
        EXPECT_TRUE(mapped->dico[0].ocrdata->tree->decoded->mapped.entry);
    }
}

TEST(DecodedDictionary, SmallContainersComeBackWholeAndWriteTheSameBytes)
{
    for (const char* name : SMALL) {
        SCOPED_TRACE(name);
        const std::vector<uint8_t> container = read_all(CORPUS + "/" + name);
        Nn decoded = decode(CORPUS + "/" + name);
        ASSERT_TRUE(decoded);
        const auto source = identity_of(container);
        const std::vector<uint8_t> bytes = nn_decoded_write(*decoded, source);
        std::string problem;
        const Form form(bytes); // the state uses its bytes in place
        Nn mapped = form.read(source, problem);
        ASSERT_TRUE(mapped) << problem;
        expect_same_state(*decoded, *mapped);
        const std::vector<uint8_t> again = nn_decoded_write(*mapped, source);
        ASSERT_EQ(again.size(), bytes.size());
        EXPECT_TRUE(again == bytes) << "first difference at byte "
                                    << std::mismatch(again.begin() + NN_DECODED_HEAD, again.end(), bytes.begin() + NN_DECODED_HEAD).first - again.begin();
    }
}

TEST(DecodedDictionary, RefusesFormsCutDamagedOrMadeElsewhere)
{
    const std::vector<uint8_t> container = read_all(CORPUS + "/reader");
    Nn decoded = decode(CORPUS + "/reader");
    ASSERT_TRUE(decoded);
    const auto source = identity_of(container);
    const std::vector<uint8_t> good = nn_decoded_write(*decoded, source);
    struct Case {
        const char* what;
        std::function<void(std::vector<uint8_t>&, nn_source_identity&)> change;
        const char* told;
    };
    const Case cases[] = {
        {"empty", [](auto& b, auto&) { b.clear(); }, "cut off"},
        {"its head cut", [](auto& b, auto&) { b.resize(NN_DECODED_HEAD - 1); }, "cut off"},
        {"cut in half", [](auto& b, auto&) { b.resize(b.size() / 2); }, "were written"},
        {"its last byte cut", [](auto& b, auto&) { b.pop_back(); }, "were written"},
        {"a byte changed", [](auto& b, auto&) { b[b.size() / 2] ^= 0x10; }, "differ from those that were written"},
        {"another kind of file", [](auto& b, auto&) { b[0] = 'Q'; }, "not a decoded"},
        {"another version", [](auto& b, auto&) { b[16] ^= 1; }, "another version"},
        {"another byte order", [](auto& b, auto&) { std::swap(b[20], b[23]); }, "another machine"},
        {"another container", [](auto&, auto& s) { s.crc ^= 1; }, "another dictionary"},
        {"another container's size", [](auto&, auto& s) { ++s.size; }, "another dictionary"},
        {"bytes past its end",
         [](auto& b, auto&) {
             b.resize(b.size() + 8, 0);
             const uint64_t size = b.size();
             std::memcpy(b.data() + 32, &size, sizeof size);
             mend_checksum(b);
         },
         "past its end"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> bytes = good;
        nn_source_identity expected = source;
        c.change(bytes, expected);
        std::string problem;
        EXPECT_FALSE(Form(bytes).read(expected, problem));
        EXPECT_NE(problem.find(c.told), std::string::npos) << problem;
        EXPECT_EQ(problem.rfind("form", 0), 0u) << problem;
    }
    // Every cut, with the size in the head and the checksum made to agree, ends inside something.
    for (size_t size = NN_DECODED_HEAD; size < good.size(); size += 97) {
        std::vector<uint8_t> bytes(good.begin(), good.begin() + ptrdiff_t(size));
        const uint64_t n = size;
        std::memcpy(bytes.data() + 32, &n, sizeof n);
        mend_checksum(bytes);
        std::string problem;
        ASSERT_FALSE(Form(bytes).read(source, problem)) << size;
        EXPECT_NE(problem.find("damaged"), std::string::npos) << problem;
    }
}

// States that would take the classifier out of its tables or around in circles, written with a
// good checksum: the reader's own checks refuse them.
TEST(DecodedDictionary, RefusesFormsThatWouldLeadTheClassifierAstray)
{
    const nn_source_identity source{1, 2}; // any: the same for the writing and the reading
    struct Case {
        const char* what;
        std::function<void(stt_nn&)> damage;
        const char* told;
    };
    const auto tree = [](stt_nn& nn) -> stt_tree& { return *nn.dico[0].ocrdata->tree; };
    const Case cases[] = {
        {"a child that is not the next node", [&](stt_nn& nn) { own_entries(tree(nn)).step[0].child = 2; }, "links"},
        {"a skip backwards",
         [&](stt_nn& nn) {
             auto& e = own_entries(tree(nn));
             e.step[1].skip = 0;
             e.step[1].skip_begin = e.step[0].begin;
         },
         "links"},
        {"a node numbered twice", [&](stt_nn& nn) { own_entries(tree(nn)).step[1].orig = own_entries(tree(nn)).step[2].orig; },
         "links"},
        {"entries out of order", [&](stt_nn& nn) { own_entries(tree(nn)).step[1].begin = -1; }, "out of order"},
        {"an entry past the largest",
         [&](stt_nn& nn) {
             auto& e = own_entries(tree(nn));
             e.entry.back() = uint16_t(e.max_entry + 1);
         },
         "beyond its largest"},
        {"a largest entry past the cost table",
         [&](stt_nn& nn) {
             const stt_dico& d = nn.dico[0];
             own_entries(tree(nn)).max_entry = 4 * d.height * d.width;
         },
         "largest entry"},
        {"a prototype of a class the store lacks",
         [&](stt_nn& nn) {
             auto& us = *nn.dico[0].ocrdata->us;
             nn_proto_head head;
             std::memcpy(&head, nnuspntr(&us, 0), sizeof head);
             head.klass = nn.dico[0].ocrdata->nb_class;
             std::memcpy(nnuspntr(&us, 0), &head, sizeof head);
         },
         "class"},
        {"a template wider than a word", [&](stt_nn& nn) { nn.dico[0].width = NN_MAX_PROTO_WIDTH + 1; }, "out of range"},
        {"a fixed-pitch prototype taller than its slot",
         [&](stt_nn& nn) { nn.dico_find->heights[0] = NN_ZUK_STRIDE + 1; }, "slot"},
        {"a topology table of another size", [&](stt_nn& nn) { ++nn.topo_nb; }, "topology"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The fixed-pitch prototypes are in one container, the dictionaries in another.
        const bool find = std::strstr(c.what, "fixed-pitch") != nullptr;
        Nn nn = decode(CORPUS + (find ? "/reader" : "/kinds_and_topology"));
        ASSERT_TRUE(nn);
        if (find)
            ASSERT_TRUE(nn->dico_find);
        else
            ASSERT_TRUE(nn->nb_dico > 0 && nn->dico[0].ocrdata->tree->nb_node >= 3);
        c.damage(*nn);
        std::string problem;
        EXPECT_FALSE(Form(nn_decoded_write(*nn, source)).read(source, problem));
        EXPECT_NE(problem.find(c.told), std::string::npos) << problem;
    }
    // Word patterns are in another container.
    Nn patterns = decode(CORPUS + "/word_patterns");
    ASSERT_TRUE(patterns);
    ASSERT_GT(patterns->nb_wpat, 0);
    patterns->wpat[0]->protos[0].width = DTW_WPAT_PLANE;
    std::string problem;
    EXPECT_FALSE(Form(nn_decoded_write(*patterns, source)).read(source, problem));
    EXPECT_NE(problem.find("word pattern"), std::string::npos) << problem;
}

// A mapped tree keeps no test bytes: a cost table outside 16 bits is walked over its entries one
// at a time, and finds what the walk over the container's bytes finds.
TEST(DecodedDictionary, AMappedTreeWalksWideCostsAsTheBytesAre)
{
    Mapped corpus(CORPUS + "/kinds_and_topology");
    ASSERT_TRUE(corpus.decoded);
    ASSERT_TRUE(corpus.mapped) << corpus.problem;
    Nn& decoded = corpus.decoded;
    Nn& mapped = corpus.mapped;
    std::mt19937 rng(7);
    int found = 0, passed = 0; // leaves found, and walks that passed a leaf over
    for (int d = 0; d < decoded->nb_dico; ++d) {
        stt_tree& bytes = *decoded->dico[d].ocrdata->tree;
        stt_tree& entries = *mapped->dico[d].ocrdata->tree;
        ASSERT_TRUE(bytes.test && !entries.test);
        const size_t table = size_t(4 * decoded->dico[d].height * decoded->dico[d].width);
        for (int round = 0; round < 20; ++round) {
            std::vector<int> costs(table);
            const int scale = round % 2 ? 40000 : 1; // beyond 16 bits on odd rounds
            for (int& c : costs)
                c = rng() % 8 ? 0 : int(rng() % 3) * scale;
            for (size_t i = 0; i < bytes.enabled.size(); ++i)
                bytes.enabled[i] = entries.enabled[i] = uint8_t(rng() % 4 != 0);
            const int budget = int(rng() % 24) * scale;
            std::vector<int> a(2 * size_t(bytes.nb_node) + 1, 0), b(a.size(), 0);
            nntredis(&bytes, costs.data(), 0, budget, a.data());
            nntredis(&entries, costs.data(), 0, budget, b.data());
            ASSERT_EQ(a, b) << "dictionary " << d << " round " << round;
            found += a[0];
            passed += a[0] < decoded->dico[d].ocrdata->us->count;
        }
    }
    EXPECT_GT(found, 0);
    EXPECT_GT(passed, 0) << found;
}

// A mapped store is only read: a prototype added to it first makes the records its own.
TEST(DecodedDictionary, AMappedStoreCopiesItsRecordsBeforeItTakesANewOne)
{
    Mapped corpus(CORPUS + "/kinds_and_topology");
    ASSERT_TRUE(corpus.decoded);
    ASSERT_TRUE(corpus.mapped) << corpus.problem;
    Nn& mapped = corpus.mapped;
    ASSERT_GT(mapped->nb_dico, 0);
    stt_ocrdata* store = mapped->dico[0].ocrdata.get();
    const int count = store->us->count;
    const std::vector<uint8_t> before(store->us->records(), store->us->records() + size_t(count) * store->us->size);
    std::vector<uint32_t> planes(size_t(store->words), 0x0F0F0F0Fu);
    ASSERT_EQ(nnputpro(nullptr, store, planes.data(), store->words, u"x", 0), 0);
    EXPECT_EQ(store->us->count, count + 1);
    EXPECT_FALSE(store->us->mapped);
    EXPECT_TRUE(std::equal(before.begin(), before.end(), store->us->records()));
    EXPECT_EQ(std::memcmp(nngetpro(nullptr, store, count, nullptr, nullptr), planes.data(), planes.size() * 4), 0);
    // The form itself is as it was.
    std::string problem;
    Nn again = corpus.form.read(corpus.source, problem);
    ASSERT_TRUE(again) << problem;
    EXPECT_EQ(again->dico[0].ocrdata->us->count, count);
}

namespace {

// The file's own callbacks, counting the times the dictionary is opened through them.
int g_opened = 0;
void* open_counted(const char* name)
{
    ++g_opened;
    return open_file(name);
}

} // namespace

// The engine maps the form beside the dictionary; past a damaged one, or one made from another
// dictionary, it says why and decodes the dictionary. The tools' loader of the file itself takes
// the bytes checked against the check file for those the form was made from: past a matching
// check it never reads the dictionary through the callbacks, and without a check file it reads
// them as the public loader does.
TEST(DecodedDictionary, TheEngineMapsTheFormAndDecodesPastARefusedOne)
{
    namespace fs = boost::filesystem;
    const fs::path folder = fs::temp_directory_path() / fs::unique_path("decoded-%%%%-%%%%");
    fs::create_directories(folder);
    for (const char* name : {"latin.ocr", "latin.ocr.check", "latin.ocr.decoded"})
        fs::copy_file(BUILT + "/" + name, folder / name);
    const std::string dictionary = (folder / "latin.ocr").string();
    const std::vector<uint8_t> good = read_all(dictionary + ".decoded");
    const std::vector<uint8_t> check = read_all(dictionary + ".check");
    std::vector<uint8_t> damaged = good;
    damaged[damaged.size() / 3] ^= 0x01;
    struct Case {
        const char* what;
        std::vector<uint8_t> form;
        bool checked;     // a check file beside the dictionary
        const char* told; // null: mapped, nothing told
    };
    const Case cases[] = {
        {"the built form", good, true, nullptr},
        {"a damaged form", damaged, true, "differ from those that were written"},
        {"a form of another dictionary", read_all(BUILT + "/greek.ocr.decoded"), true, "another dictionary"},
        {"the built form without a check file", good, false, nullptr},
        {"a form of another dictionary without a check file", read_all(BUILT + "/greek.ocr.decoded"), false,
         "another dictionary"},
    };
    using Loader = stt_ocrenv* (*)(const char*, vek_open_cb, vek_close_cb, vek_read_cb, VekLogger*);
    const std::pair<const char*, Loader> loaders[] = {{"public", vekE_load_ocr}, {"file", vekE_load_ocr_file}};
    for (const Case& c : cases)
        for (const auto& [name, load] : loaders) {
            SCOPED_TRACE(std::string(c.what) + ", " + name + " loader");
            write_all(dictionary + ".decoded", c.form);
            if (c.checked)
                write_all(dictionary + ".check", check);
            else
                fs::remove(dictionary + ".check");
            LogCapture log;
            auto logger = log.logger(120);
            g_opened = 0;
            stt_ocrenv* env = load(dictionary.c_str(), open_counted, close_file, read_file, logger.get());
            EXPECT_TRUE(env);
            if (c.told)
                EXPECT_TRUE(log.has(1110, c.told));
            else
                EXPECT_FALSE(log.has(1110));
            const bool file_checked = load == vekE_load_ocr_file && c.checked;
            EXPECT_EQ(g_opened == 0, file_checked && !c.told) << g_opened;
            if (env)
                vekD_destroy_ocr(env);
        }
    fs::remove_all(folder);
}

namespace {

// Bytes served from memory under the dictionary's name, as a caller may serve them.
const std::vector<uint8_t>* g_served = nullptr;
size_t g_at = 0;
void* open_served(const char*)
{
    g_at = 0;
    return const_cast<std::vector<uint8_t>*>(g_served);
}
int close_served(void*) { return 0; }
int read_served(void*, void* buffer, int count)
{
    const size_t n = std::min(size_t(count), g_served->size() - g_at);
    if (n)
        std::memcpy(buffer, g_served->data() + g_at, n);
    g_at += n;
    return int(n);
}

} // namespace

// The form beside the file serves only the bytes it was made from: other bytes served under the
// file's name are decoded (and a cut copy refused), whatever lies on the disk.
TEST(DecodedDictionary, TheFormServesOnlyTheBytesItWasMadeFrom)
{
    const std::string dictionary = BUILT + "/latin.ocr";
    const std::vector<uint8_t> whole = read_all(dictionary);
    const std::vector<uint8_t> cut(whole.begin(), whole.begin() + ptrdiff_t(whole.size() / 2));
    struct Case {
        const char* what;
        const std::vector<uint8_t>* served;
        bool loads, told;
    };
    const Case cases[] = {{"the file's bytes", &whole, true, false}, {"a cut copy", &cut, false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g_served = c.served;
        LogCapture log;
        auto logger = log.logger(120);
        stt_ocrenv* env = vekE_load_ocr(dictionary.c_str(), open_served, close_served, read_served, logger.get());
        EXPECT_EQ(env != nullptr, c.loads);
        EXPECT_EQ(log.has(1110, "another dictionary"), c.told);
        if (env)
            vekD_destroy_ocr(env);
    }
    g_served = nullptr;
}
