// The topology section through the container reader and the scores over it: the section's head,
// the rows the reader derives for glyph forms, pair scores with variants and case twins, height and
// width scores, the aspect penalty, and accent positions. Containers come from the builder's writer.
#include "glyph_templates.h"
#include "nn_casemap.h"
#include "nn_chrset.h"
#include "nn_classify.h"
#include "nn_dictionary.h"
#include "nn_topology.h"
#include "ocr_container.h"
#include "prototype_tree.h"
#include "vek_logger.h"

#include <gtest/gtest.h>

#include <climits>
#include <map>
#include <memory>
#include <random>
#include <string_view>

namespace {

using resgen::Bytes;
using Set = std::array<std::vector<int8_t>, 3>;

struct Metric {
    uint16_t code;
    int8_t ascent, descent, width;
};

// One set of Latin metrics in 22nds of the capital height, the rest of the rows empty.
Set latin_set(std::initializer_list<Metric> extra = {})
{
    Set s;
    for (auto& b : s)
        b.assign(1536, 0);
    auto put = [&](const Metric& m) {
        s[0][m.code] = m.ascent, s[1][m.code] = m.descent, s[2][m.code] = m.width;
    };
    for (char c : std::string("acemnorsuvwxz"))
        put({uint16_t(c), 15, 0, 14});
    for (char c : std::string("bdhkl"))
        put({uint16_t(c), 23, 0, int8_t(c == 'l' ? 4 : 14)});
    for (char c : std::string("gpqy"))
        put({uint16_t(c), 15, 6, 14});
    for (char c = 'A'; c <= 'Z'; ++c)
        put({uint16_t(c), 22, 0, int8_t(c == 'I' ? 4 : 17)});
    for (char c = '0'; c <= '9'; ++c)
        put({uint16_t(c), 22, 0, 14});
    put({'t', 19, 0, 8});
    put({'.', 3, 0, 3});
    put({'-', 9, -6, 8});
    put({'(', 24, 6, 7});
    put({'x', 15, 0, 14});
    put({NN_TOPO_MIDDLE_DOT, 11, -8, 3});
    put({0x03B7, 15, 6, 14}); // η, so that the form ϸ gets n's row
    for (const Metric& m : extra)
        put(m);
    return s;
}

struct Loaded {
    resgen::MemoryContainer file;
    stt_nn* nn = nullptr;
    explicit Loaded(const Bytes& topology) : file{resgen::container({}, topology)}
    {
        nn = nn_init(nullptr, file.name(), resgen::MemoryContainer::open, resgen::MemoryContainer::close,
                     resgen::MemoryContainer::read);
    }
    ~Loaded() { nn_exit(nn); }
};

Bytes accents(std::initializer_list<std::pair<uint16_t, std::array<int8_t, 6>>> rows = {})
{
    Bytes a(7680, 0);
    for (const auto& [code, r] : rows)
        for (int k = 0; k < 6; ++k)
            a[size_t(6 * code + k)] = uint8_t(r[size_t(k)]);
    return a;
}

int pair(const stt_nn* nn, std::u16string a, std::u16string b, int size, int dtop, int dbottom, int case1 = 0,
         int case2 = 0, std::u16string* outA = nullptr, std::u16string* outB = nullptr)
{
    std::vector<uint16_t> x(a.begin(), a.end()), y(b.begin(), b.end());
    x.push_back(0), y.push_back(0);
    int s = -1;
    vek_nn_topolo(nn, nullptr, 0, case1, case2, x.data(), y.data(), size, dtop, dbottom, &s);
    if (outA)
        *outA = std::u16string(x.begin(), x.end() - 1);
    if (outB)
        *outB = std::u16string(y.begin(), y.end() - 1);
    return s;
}

struct Log : VekLogger {
    Log() : VekLogger(160, 0, 3) {}
    std::shared_ptr<VekLogger> clone() const override { return std::make_shared<Log>(); }
    int callback(int, int, int code, const std::string& text) override
    {
        codes.push_back(code), texts.push_back(text);
        return 0;
    }
    std::vector<int> codes;
    std::vector<std::string> texts;
};

} // namespace

TEST(TopologySection, HeadsTheReaderTakesOrRefuses)
{
    struct Case {
        const char* head; // bytes 8 to 11
        bool loads;
        int sets;
        bool message;
    };
    const Case cases[] = {
        {"6091", true, 1, false}, {"_091", true, 1, false}, {"0090", true, 1, false}, {"6150", true, 3, false},
        {"6080", false, 0, true}, {"6x90", false, 0, false}, {"609 ", false, 0, true}, {"7090", false, 0, true},
    };
    for (const Case& c : cases) {
        const int blocks = c.head[1] >= '0' && c.head[1] <= '9' && c.head[2] >= '0' && c.head[2] <= '9'
                               ? (c.head[1] - '0') * 10 + (c.head[2] - '0')
                               : 9;
        const int stored = c.head[0] == '_' ? 1280 : c.head[0] >= '0' && c.head[0] <= '6' ? (c.head[0] - '0') * 256 : 0;
        // The tag, the four head bytes, then the blocks.
        constexpr std::string_view tag = "zelktop ";
        Bytes t(tag.size() + 4 + 7680 + size_t(std::max(blocks - 6, 0)) * size_t(stored), 0);
        std::copy(tag.begin(), tag.end(), t.begin());
        std::copy(c.head, c.head + 4, t.begin() + std::ptrdiff_t(tag.size()));
        auto log = std::make_shared<Log>();
        VekError error(log);
        resgen::MemoryContainer m{resgen::container({}, t)};
        stt_nn* nn = nn_init(&error, m.name(), resgen::MemoryContainer::open, resgen::MemoryContainer::close,
                             resgen::MemoryContainer::read);
        EXPECT_EQ(nn != nullptr, c.loads) << c.head;
        bool read = false;
        for (const std::string& s : log->texts)
            read = read || s == "Fail to read the ocr dictionary file.";
        EXPECT_EQ(read, c.message) << c.head;
        if (nn) {
            int n = 0;
            nnbtopol(nn, &n);
            EXPECT_EQ(n, c.sets) << c.head;
            EXPECT_EQ(nn->topo_mode, unsigned(c.head[3] - '0'));
        }
        nn_exit(nn);
    }
}

TEST(TopologySection, CutShortFailsWithItsCode)
{
    const Bytes full = resgen::topologySection(accents(), {latin_set()});
    for (size_t keep : {size_t(5), size_t(12), size_t(100), size_t(7692), full.size() - 1}) {
        auto log = std::make_shared<Log>();
        VekError error(log);
        resgen::MemoryContainer m{resgen::container({}, Bytes(full.begin(), full.begin() + ptrdiff_t(keep)))};
        EXPECT_EQ(nn_init(&error, m.name(), resgen::MemoryContainer::open, resgen::MemoryContainer::close,
                          resgen::MemoryContainer::read),
                  nullptr)
            << keep;
        EXPECT_NE(std::find(log->codes.begin(), log->codes.end(), 151), log->codes.end()) << keep;
    }
}

TEST(TopologySection, FormsTakeTheRowsOfTheirCharacters)
{
    Loaded l(resgen::topologySection(accents({{942, {1, 2, 3, 4, 5, 6}}}), {latin_set()}));
    ASSERT_NE(l.nn, nullptr);
    int a = 0, d = 0, w = 0;
    ASSERT_EQ(nnglyphmetrics(l.nn, 0, NN_CODE_BAR, &a, &d, &w), 0); // the bar: l's row
    EXPECT_EQ(a, 23);
    EXPECT_EQ(w, 4);
    ASSERT_EQ(nnglyphmetrics(l.nn, 0, 128, &a, &d, &w), 0);         // the euro form: the digit 0
    EXPECT_EQ(a, 22);
    ASSERT_EQ(nnglyphmetrics(l.nn, 0, 1016, &a, &d, &w), 0);        // ϸ from n, since η has a row
    EXPECT_EQ(a, 15);
    // The bracket form: half the difference of its descent to X's moved up.
    ASSERT_EQ(nnglyphmetrics(l.nn, 0, 15, &a, &d, &w), 0);
    EXPECT_EQ(a, 27);
    EXPECT_EQ(d, 3);
    // A bullet reads the middle dot's row; a code past the rows without a symbol row has none.
    ASSERT_EQ(nnglyphmetrics(l.nn, 0, 0x2022, &a, &d, &w), 0);
    EXPECT_EQ(a, 11);
    EXPECT_EQ(d, -8);
    EXPECT_EQ(nnglyphmetrics(l.nn, 0, 0x279F, &a, &d, &w), -1);
    // Accent row 1017 is a copy of 942's.
    const int8_t* rows = reinterpret_cast<const int8_t*>(l.nn->topo_data2);
    EXPECT_EQ(rows[6 * 1017 + 5], 6);
}

TEST(TopologyScores, PairsHeightsWidthsAndAspect)
{
    Loaded l(resgen::topologySection(accents(), {latin_set()}));
    ASSERT_NE(l.nn, nullptr);
    // "ab" on one base line at 22 rows for a capital: a 15 rows high, b 23.
    EXPECT_LE(pair(l.nn, u"a", u"b", 23, 8, 0), NN_TOPO_ACCEPT);
    EXPECT_GT(pair(l.nn, u"a", u"b", 23, 0, 0), NN_TOPO_ACCEPT); // a as tall as b: not an a
    EXPECT_EQ(pair(l.nn, u"", u"b", 23, 0, 0), 0);
    EXPECT_EQ(pair(l.nn, u"a", u"\u279F", 23, 0, 0), INT_MAX);   // no row: never accepted
    EXPECT_EQ(pair(l.nn, u"a", u"b", 0, 0, 0), INT_MAX);
    // A c as tall as the t beside it fits as a capital; the score counts that, the c stays.
    std::u16string a, b;
    const int plain = pair(l.nn, u"c", u"t", 22, 0, 0);
    const int twin = pair(l.nn, u"c", u"t", 22, 0, 0, 1, 0, &a, &b);
    EXPECT_LT(twin, plain);
    EXPECT_EQ(a, u"c");
    // Without the t the case twin that fitted is written back.
    EXPECT_LE(pair(l.nn, u"c", u"x", 22, -7, 0, 1, 0, &a, &b), NN_TOPO_ACCEPT);
    EXPECT_EQ(a, u"C");
    // The stage's form is capped.
    std::vector<uint16_t> x{'a', 0}, y{0x279F, 0};
    int s = 0;
    vek_nn_topolo_stage(l.nn, x.data(), y.data(), 23, 0, 0, &s);
    EXPECT_EQ(s, 255);

    std::vector<uint16_t> A{'A', 0}, o{'o', 0};
    EXPECT_LE((vek_nn_topolo_h(l.nn, nullptr, 0, 0, A.data(), o.data(), 44, 30, &s), s), NN_TOPO_ACCEPT);
    EXPECT_GT((vek_nn_topolo_h(l.nn, nullptr, 0, 0, A.data(), o.data(), 30, 30, &s), s), NN_TOPO_ACCEPT);
    std::vector<uint16_t> I{'I', 0};
    EXPECT_LE((vek_nn_topolo_w(l.nn, nullptr, 0, 0, I.data(), o.data(), 8, 28, &s), s), NN_TOPO_ACCEPT);
    EXPECT_GT((vek_nn_topolo_w(l.nn, nullptr, 0, 0, I.data(), o.data(), 28, 28, &s), s), NN_TOPO_ACCEPT);

    int p = -1;
    std::vector<uint16_t> stop{'.', 0}, dash{'-', 0};
    EXPECT_EQ((nnaspect(l.nn, nullptr, o.data(), 300, 0, 30, 28, &p), p), 0);
    EXPECT_GT((nnaspect(l.nn, nullptr, o.data(), 300, 0, 30, 4, &p), p), 0);
    EXPECT_EQ((nnaspect(l.nn, nullptr, dash.data(), 300, 0, 3, 9, &p), p), 0); // a short hyphen still fits
    EXPECT_EQ((nnaspect(l.nn, nullptr, stop.data(), 300, 0, 4, 4, &p), p), 0);
}

TEST(TopologyScores, EmptyRowsMeasureNothing)
{
    Set empty;
    for (auto& b : empty)
        b.assign(1536, 0);
    Loaded l(resgen::topologySection(accents(), {empty}));
    ASSERT_NE(l.nn, nullptr);
    EXPECT_EQ(pair(l.nn, u"a", u"b", 23, 0, 0), 0);
    int p = -1;
    std::vector<uint16_t> stop{'.', 0};
    EXPECT_EQ((nnaspect(l.nn, nullptr, stop.data(), 300, 0, 4, 4, &p), p), 0);
}

// The pair and width scores on random sets and texts read as measured character by character
// from the metrics: characters with and without rows, through the code table or not, in every
// set.
TEST(TopologyScores, RandomTextsScoreAsTheirCharactersMetrics)
{
    std::mt19937 rng(11);
    const std::vector<uint16_t> alphabet { 'a', 'b', 'g', 't', 'A', '0', '.', '-', 0x03B7, 0x03F8, 0x2022, 0x279F,
        'q' };
    auto random_set = [&] {
        Set s;
        for (auto& b : s)
            b.assign(1536, 0);
        for (uint16_t c : { 'a', 'b', 'g', 't', 'A', '0', '.', '-', 'q' })
            for (int k = 0; k < 3; ++k)
                s[size_t(k)][c] = int8_t(int(rng() % 30) - 6);
        for (int k = 0; k < 3; ++k)
            s[size_t(k)][0x03B7] = int8_t(rng() % 24), s[size_t(k)][NN_TOPO_MIDDLE_DOT] = int8_t(rng() % 24);
        return s;
    };
    auto random_text = [&] {
        std::vector<uint16_t> t(1 + rng() % 4);
        for (auto& c : t)
            c = alphabet[rng() % alphabet.size()];
        t.push_back(0);
        return t;
    };
    // The pair measure of one set, a character's metrics at a time.
    auto reference_pair = [](const stt_nn* nn, int set, const uint16_t* a, const uint16_t* b, int size, int dtop,
                              int dbottom, int& out) {
        int top[2] = { -255, -255 }, bottom[2] = { -255, -255 }, n[2] = { 0, 0 };
        const uint16_t* texts[2] = { a, b };
        for (int k = 0; k < 2; ++k)
            for (const uint16_t* c = texts[k]; *c; ++c, ++n[k]) {
                int asc = 0, desc = 0, w = 0;
                if (nnglyphmetrics(nn, set, *c, &asc, &desc, &w) != 0)
                    return -1;
                top[k] = std::max(top[k], asc), bottom[k] = std::max(bottom[k], desc);
            }
        const int64_t S = std::max(top[0], top[1]) + std::max(bottom[0], bottom[1]);
        if (S == 0)
            return out = 0, 0;
        const int64_t u = int64_t(dtop) * S - int64_t(top[1] - top[0]) * size;
        const int64_t v = int64_t(dbottom) * S - int64_t(bottom[1] - bottom[0]) * size;
        int64_t p = std::llabs(u + v), q = std::llabs(u - v);
        if (n[0] == 1 && n[1] == 1)
            p = std::min<int64_t>(p, 32767), q = std::min<int64_t>(q, 32767);
        out = int(std::min<int64_t>(255, std::max(p * p, q * q) / (int64_t(size) * size)));
        return 0;
    };
    // The width score: the best set's squared misfit of the width sums.
    auto reference_width = [](const stt_nn* nn, const uint16_t* a, const uint16_t* b, int w1, int w2, int sets) {
        bool measured = false;
        int64_t best = INT_MAX;
        for (int s = 0; s < sets; ++s) {
            int W[2] = { 0, 0 };
            const uint16_t* texts[2] = { a, b };
            for (int k = 0; k < 2; ++k)
                for (const uint16_t* c = texts[k]; *c; ++c) {
                    int asc = 0, desc = 0, w = 0;
                    if (nnglyphmetrics(nn, s, *c, &asc, &desc, &w) != 0)
                        return INT_MAX;
                    W[k] += w;
                }
            if (W[0] == 0 || W[1] == 0)
                continue;
            const int64_t d = int64_t(W[1]) * w1 - int64_t(W[0]) * w2;
            best = measured ? std::min(best, d * d) : d * d, measured = true;
        }
        if (!measured)
            return 0;
        const int64_t mean = (w1 + w2) / 2;
        return int(std::min<int64_t>(255, best / std::max<int64_t>(1, mean * mean)));
    };
    for (int round = 0; round < 20; ++round) {
        const int sets = 1 + int(rng() % 3);
        std::vector<Set> all;
        for (int s = 0; s < sets; ++s)
            all.push_back(random_set());
        Loaded l(resgen::topologySection(accents(), all));
        ASSERT_NE(l.nn, nullptr);
        for (int k = 0; k < 200; ++k) {
            auto a = random_text(), b = random_text();
            const int size = 1 + int(rng() % 40), dtop = int(rng() % 21) - 10, dbottom = int(rng() % 21) - 10;
            for (int s = 0; s < sets; ++s) {
                int got = -1, want = -1;
                const int rc = nntopolo_one(l.nn, s, 0, a.data(), b.data(), size, dtop, dbottom, &got);
                ASSERT_EQ(rc, reference_pair(l.nn, s, a.data(), b.data(), size, dtop, dbottom, want));
                if (rc == 0) {
                    ASSERT_EQ(got, want) << "round " << round << " pair " << k << " set " << s;
                }
            }
            const int w1 = int(rng() % 40), w2 = int(rng() % 40);
            int got = -1;
            vek_nn_topolo_w(l.nn, nullptr, 0, 0, a.data(), b.data(), w1, w2, &got);
            ASSERT_EQ(got, w1 + w2 < 2 ? INT_MAX : reference_width(l.nn, a.data(), b.data(), w1, w2, sets))
                << "round " << round << " pair " << k;
        }
    }
}

TEST(TopologyScores, AccentPositionsAgainstTheirRanges)
{
    // é: an accent from column 12 to 24 of 32, 6 to 10 wide.
    Loaded l(resgen::topologySection(accents({{0xE9, {10, 14, 22, 26, 6, 10}}}), {latin_set()}));
    ASSERT_NE(l.nn, nullptr);
    int k = -1;
    EXPECT_EQ(nnaccpos(l.nn, 0xE9, 12, 24, 32, &k), 0);
    EXPECT_EQ(k, 2); // width 12: two past the widest
    EXPECT_EQ(nnaccpos(l.nn, 0xE9, 0, 8, 32, &k), 0);
    EXPECT_EQ(k, 10 + 14 + 0);
    EXPECT_EQ(nnaccpos(l.nn, 0xE9, 12, 24, 0, &k), -1);
    EXPECT_EQ(k, 0);
    EXPECT_EQ(nnaccpos(l.nn, 10144, 12, 24, 32, &k), -1);
    EXPECT_EQ(nnaccpos(l.nn, 0x1E3F, 12, 24, 32, &k), 0); // past the table's rows: nothing to hold against
    EXPECT_EQ(k, 0);
}

namespace {

// Random prototypes of one size, each a blob of a few strokes.
std::vector<resgen::CharRecord> random_prototypes(std::mt19937& rng, int n, int rows, int cols)
{
    std::vector<resgen::CharRecord> out;
    std::uniform_int_distribution<int> pick(0, 99);
    for (int i = 0; i < n; ++i) {
        resgen::CharRecord r;
        r.code = std::u16string(1, char16_t(u'a' + i % 26));
        r.width = cols, r.height = rows;
        r.rows.assign(size_t(rows) * size_t((cols + 7) / 8), 0);
        const int x0 = pick(rng) % cols, y0 = pick(rng) % rows;
        for (int y = 0; y < rows; ++y)
            for (int x = 0; x < cols; ++x)
                if ((std::abs(x - x0) <= 1 || std::abs(y - y0) <= 1 || pick(rng) < 8) && pick(rng) < 90)
                    r.rows[size_t(y * ((cols + 7) / 8) + x / 8)] |= uint8_t(0x80 >> (x % 8));
        out.push_back(std::move(r));
    }
    return out;
}

} // namespace

TEST(PrunedTree, SearchFindsExactlyThePrototypesWithinTheBudget)
{
    std::mt19937 rng(7);
    constexpr int ROWS = 20, COLS = 16, N = 300;
    const auto protos = random_prototypes(rng, N, ROWS, COLS);
    resgen::MemoryContainer m{resgen::container({resgen::classifierSection(protos)})};
    stt_nn* nn = nn_init(nullptr, m.name(), resgen::MemoryContainer::open, resgen::MemoryContainer::close,
                         resgen::MemoryContainer::read);
    ASSERT_NE(nn, nullptr);
    ASSERT_EQ(nn->nb_dico, 1);
    stt_tree* tree = nn->dico[0].ocrdata->tree.get();
    ASSERT_NE(tree, nullptr);
    EXPECT_EQ(tree->nb_node, 2 * N);
    std::vector<std::vector<int>> entries;
    for (const auto& p : protos) {
        std::vector<uint32_t> plane(ROWS, 0);
        for (int y = 0; y < ROWS; ++y)
            plane[size_t(y)] = uint32_t(p.rows[size_t(2 * y)]) << 24 | uint32_t(p.rows[size_t(2 * y + 1)]) << 16;
        entries.push_back(resgen::prototypeEntries(plane, ROWS, COLS));
    }
    std::uniform_int_distribution<int> cost(0, 4);
    for (int trial = 0; trial < 20; ++trial) {
        std::vector<int> costs(size_t(4 * ROWS * COLS));
        for (int& c : costs)
            c = cost(rng) == 4 ? cost(rng) : 0;
        const int budget = 8 + 6 * trial;
        std::vector<int> result(2 * N + 1, 0);
        nntredis(tree, costs.data(), 0, budget, result.data());
        std::map<int, int> found;
        for (int k = 0; k < result[0]; ++k)
            found[result[size_t(2 * k + 1)]] = result[size_t(2 * k + 2)];
        std::map<int, int> expected;
        for (int i = 0; i < N; ++i) {
            int sum = 0;
            for (int e : entries[size_t(i)])
                sum += costs[size_t(e)];
            if (sum <= budget)
                expected[i] = sum;
        }
        EXPECT_EQ(found, expected) << "budget " << budget;
    }
    nn_exit(nn);
}

TEST(PrunedTree, SameTemplatesSameBytes)
{
    std::mt19937 a(11), b(11);
    EXPECT_EQ(resgen::prunedTree(random_prototypes(a, 120, 30, 24)), resgen::prunedTree(random_prototypes(b, 120, 30, 24)));
    // One prototype and none still make trees the reader takes.
    for (int n : {0, 1}) {
        std::mt19937 r(3);
        resgen::MemoryContainer m{resgen::container({resgen::classifierSection(random_prototypes(r, n, 12, 12))})};
        stt_nn* nn = nn_init(nullptr, m.name(), resgen::MemoryContainer::open, resgen::MemoryContainer::close,
                             resgen::MemoryContainer::read);
        EXPECT_NE(nn, nullptr) << n;
        nn_exit(nn);
    }
}
