// Prototype stores, the tree walk, the nearest-neighbour search and the solution lists.
#include "nn_charset_restrict.h"
#include "nn_dictionary.h"
#include "nn_distance.h"
#include "nn_planes.h"
#include "nn_search.h"
#include "nn_solutions.h"
#include "nn_store.h"
#include "vek_logger.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <numeric>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

using Rows = std::vector<uint32_t>;
constexpr int N = 12; // rows of the small test templates
constexpr int W = 10;

uint32_t cols(int from, int to)
{
    uint32_t w = 0;
    for (int x = from; x < to; ++x)
        w |= 0x80000000u >> x;
    return w;
}

// Simple shapes on a 12 x 10 grid.
Rows bar() { Rows r(N, cols(4, 6)); return r; }
Rows box()
{
    Rows r(N, cols(1, 3) | cols(7, 9));
    r[0] = r[1] = r[N - 2] = r[N - 1] = cols(1, 9);
    return r;
}
Rows dash()
{
    Rows r(N, 0);
    r[5] = r[6] = cols(1, 9);
    return r;
}

// A shape with some pixels flipped at random.
Rows flipped(const Rows& shape, int flips, std::mt19937& rng)
{
    Rows r = shape;
    for (int k = 0; k < flips; ++k)
        r[rng() % N] ^= 0x80000000u >> (rng() % W);
    return r;
}

// A two-plane prototype (pixels and printed reliability plane).
Rows planes(const Rows& pixels)
{
    Rows p(2 * N);
    std::copy(pixels.begin(), pixels.end(), p.begin());
    nnreliab(pixels.data(), N, W, p.data() + N);
    return p;
}

struct Proto {
    Rows pixels;
    const char16_t* code;
    uint8_t attr = 0;
};

std::shared_ptr<stt_ocrdata> storeOf(const std::vector<Proto>& protos, bool tree)
{
    auto store = nninipro(nullptr, 0, 2 * N);
    for (const Proto& p : protos) {
        Rows pl = planes(p.pixels);
        EXPECT_EQ(nnputpro(nullptr, store.get(), pl.data(), 2 * N, p.code, p.attr), 0);
    }
    EXPECT_EQ(nnlistpro(nullptr, store.get()), 0);
    if (tree) {
        // The flat tree: every prototype a leaf under the root, no tests.
        auto t = std::make_shared<stt_tree>();
        const int leaves = int(protos.size());
        t->nb_node = int16_t(leaves + 1);
        t->nb_test = 1;
        auto nodes = std::make_shared<std::vector<stt_node>>();
        for (int i = 0; i < leaves; ++i)
            nodes->push_back(stt_node{0, -1, 0, int16_t(leaves), int16_t(i + 1 < leaves ? i + 1 : -1)});
        nodes->push_back(stt_node{0, int16_t(leaves ? 0 : -1), 0, -1, -1});
        t->node = nodes;
        t->test = std::make_shared<std::vector<uint8_t>>(1, 255);
        t->partial.assign(size_t(leaves + 1), 0);
        t->enabled.assign(size_t(leaves + 1), 1);
        nnputree(store.get(), t);
    }
    return store;
}

stt_nnblob search(stt_ocrdata* store, const Rows& sample, int wanted = 8, int* best = nullptr, const stt_oper& op = {})
{
    stt_nnblob blob;
    blob.nb_sol = wanted;
    int ignored = -7;
    EXPECT_EQ(nnrecogn(nullptr, store, &op, sample.data(), nullptr, N, W, best ? best : &ignored, &blob), 0);
    return blob;
}

// How a store is searched: by its tree or the chained candidates, or by direct scores.
struct SearchMode {
    bool tree, direct;
};
constexpr SearchMode kSearchModes[] = {{true, false}, {false, false}, {false, true}};

// From 3 to 42 prototypes: a bar, a box or a dash with up to 11 pixels flipped, of seven codes and
// any style.
std::vector<Proto> random_protos(std::mt19937& rng)
{
    const std::vector<Rows> shapes = {bar(), box(), dash()};
    const auto noisy = [&](const Rows& shape, int flips) { return flipped(shape, flips, rng); };
    const char16_t* codes[] = {u"l", u"o", u"-", u"I", u"i", u"O", u"_"};
    std::vector<Proto> protos;
    const int count = 3 + int(rng() % 40);
    for (int i = 0; i < count; ++i)
        protos.push_back({noisy(shapes[rng() % shapes.size()], int(rng() % 12)), codes[rng() % 7],
                          uint8_t(rng() % 16)});
    return protos;
}

} // namespace

TEST(Store, ClassesChainsAndGrowth)
{
    auto store = nninipro(nullptr, 0, 2 * N);
    Rows pl = planes(bar());
    ASSERT_EQ(nnputpro(nullptr, store.get(), pl.data(), 2 * N, u"l", 0), 0);
    ASSERT_EQ(nnputpro(nullptr, store.get(), pl.data(), 2 * N, u"abcd", 0), 0);
    ASSERT_EQ(nnputpro(nullptr, store.get(), pl.data(), 2 * N, u"l", 0), 0);
    ASSERT_EQ(nnputpro(nullptr, store.get(), pl.data(), 2 * N, u"abcd", 0), 0); // four units, no terminator
    EXPECT_EQ(nnnclass(store.get()), 2);
    EXPECT_EQ(nnptrpro(store.get(), 2)->klass, 0);
    EXPECT_EQ(nnptrpro(store.get(), 3)->klass, 1);
    EXPECT_EQ(nnputpro(nullptr, store.get(), pl.data(), 2 * N, nullptr, 0), -1);
    // The 129th record grows the record store by 128.
    for (int i = 4; i < 129; ++i)
        ASSERT_EQ(nnputpro(nullptr, store.get(), pl.data(), 2 * N, u"x", 0), 0);
    EXPECT_EQ(store->us->capacity, 256);
    char16_t code[5];
    ASSERT_NE(nngetpro(nullptr, store.get(), 1, code, nullptr), nullptr);
    EXPECT_EQ(std::u16string(code), u"abcd");
    EXPECT_EQ(nngetpro(nullptr, store.get(), 129, code, nullptr), nullptr);
}

// Each record's class as the first class of its code, a new one while the table has room:
// random runs of codes (the same code side by side, codes that share units, a full table).
TEST(Store, ARecordsClassIsTheFirstClassOfItsCode)
{
    const std::u16string alphabet[] = { u"a", u"ab", u"abc", u"abcd", u"b", u"ba", u"l", u"1", u"fi", u"\u00e9" };
    struct Case {
        int records, codes; // codes beyond the alphabet are made up, to fill the class table
    };
    const Case cases[] = { { 200, 4 }, { 600, 10 }, { 12000, NN_MAX_CLASSES + 40 } };
    std::mt19937 random(11);
    Rows pl = planes(bar());
    for (const Case& c : cases) {
        auto store = nninipro(nullptr, 0, 2 * N);
        std::vector<std::u16string> classes;
        std::u16string code;
        for (int i = 0; i < c.records; ++i) {
            if (i == 0 || random() % 3 == 0) { // runs of one code, as a dictionary's records come
                const int k = int(random() % unsigned(c.codes));
                code = k < int(std::size(alphabet))
                    ? alphabet[k]
                    : std::u16string { char16_t(0x400 + k / 60), char16_t(0x400 + k % 60) };
            }
            ASSERT_EQ(nnputpro(nullptr, store.get(), pl.data(), 2 * N, code.c_str(), 0), 0);
            int expected = int(std::find(classes.begin(), classes.end(), code) - classes.begin());
            if (expected == int(classes.size()))
                expected = classes.size() < size_t(NN_MAX_CLASSES) ? (classes.push_back(code), expected) : -1;
            ASSERT_EQ(nnptrpro(store.get(), i)->klass, expected) << "record " << i << " of " << c.records;
        }
        EXPECT_EQ(nnnclass(store.get()), int(classes.size()));
    }
}

TEST(Store, ClassTableFullKeepsThePrototypeWithoutClass)
{
    auto store = nninipro(nullptr, 0, 2 * N);
    Rows pl = planes(bar());
    for (int i = 0; i < NN_MAX_CLASSES; ++i) {
        const char16_t code[3] = {char16_t(0x100 + i / 64), char16_t(0x100 + i % 64), 0};
        ASSERT_EQ(nnputpro(nullptr, store.get(), pl.data(), 2 * N, code, 0), 0);
    }
    ASSERT_EQ(nnputpro(nullptr, store.get(), pl.data(), 2 * N, u"new", 0), 0);
    EXPECT_EQ(nnptrpro(store.get(), NN_MAX_CLASSES)->klass, -1);
}

TEST(Store, CharsetRestrictsChainOrTreeFlagsOfOneCopyOnly)
{
    std::vector<uint8_t> charset(2 * NN_CHARSET_EXTENT, 0);
    charset[u'-'] = 1;
    for (bool tree : {false, true}) {
        auto source = storeOf({{bar(), u"l"}, {dash(), u"-"}, {box(), u"o"}}, tree);
        auto copy = nn_clone_pro(nullptr, source);
        ASSERT_EQ(copy->us, source->us);
        uint8_t* flags = tree ? nntrgset(copy->tree.get()) : nullptr;
        ASSERT_EQ(nnchspro(nullptr, charset.data(), copy.get(), flags), 0);
        if (tree) {
            nntrpset(copy->tree.get(), flags);
            EXPECT_EQ(std::vector<uint8_t>(flags, flags + 4), (std::vector<uint8_t>{0, 1, 0, 1}));
            EXPECT_EQ(std::vector<uint8_t>(source->tree->enabled), (std::vector<uint8_t>{1, 1, 1, 1}));
        } else {
            nnfstpro(copy.get());
            int index = -1, seen = 0;
            while (nnextpro(copy.get(), &index))
                ++seen;
            EXPECT_EQ(seen, 1);
            EXPECT_EQ(index, 1);
            EXPECT_EQ(source->first, 0);
        }
        // The copy knows only the dash now; the source still reads the bar.
        const stt_nnblob restricted = search(copy.get(), bar());
        for (int i = 0; i < restricted.nb_sol; ++i)
            EXPECT_NE(restricted.solution(i), u"l");
        EXPECT_EQ(search(copy.get(), dash()).solution(0), u"-");
        EXPECT_EQ(search(source.get(), bar()).solution(0), u"l");
    }
    // A code outside the charset planes is an error, not a read past them.
    auto odd = storeOf({{bar(), u"\uFFFF"}}, false);
    EXPECT_EQ(nnchspro(nullptr, charset.data(), odd.get(), nullptr), -1);
}

TEST(Tree, BudgetPrunesSubtreesAndPagesTheCostTable)
{
    // Root 4 -> inner 3 -> leaves 0, 1; leaf 2 directly under the root.
    auto t = std::make_shared<stt_tree>();
    t->nb_node = 5;
    std::vector<uint8_t> tests{255, /*1:*/ 0, 255, /*3:*/ 1, 255, /*4:*/ 254, 3, 255};
    t->nb_test = int32_t(tests.size());
    t->test = std::make_shared<std::vector<uint8_t>>(tests);
    t->node = std::make_shared<std::vector<stt_node>>(std::vector<stt_node>{
        {0, -1, 0, 3, 1}, {1, -1, 0, 3, 2}, {5, -1, 0, 4, -1}, {3, 0, 0, 4, 2}, {0, 3, 0, -1, -1}});
    t->partial.assign(5, 0);
    t->enabled.assign(5, 1);
    std::vector<int> costs(300, 0);
    costs[0] = 2;   // leaf 1's test
    costs[1] = 3;   // the inner node's test
    costs[257] = 4; // leaf 2's test: 254, 3
    struct Case {
        int budget;
        std::vector<int> result;
    };
    for (const Case& c : {Case{5, {3, 0, 3, 1, 5, 2, 4}}, Case{4, {2, 0, 3, 2, 4}}, Case{3, {1, 0, 3}},
                          Case{2, {0}}}) {
        std::vector<int> result(7, -1);
        result[0] = 0;
        nntredis(t.get(), costs.data(), 0, c.budget, result.data());
        result.resize(size_t(1 + 2 * result[0]));
        EXPECT_EQ(result, c.result) << "budget " << c.budget;
    }
    EXPECT_EQ(nn_tree_max_entry(*t), 257);
    // No leaf enabled: only the root, and nothing found.
    uint8_t* flags = nntrgset(t.get());
    nntrpset(t.get(), flags);
    EXPECT_EQ(std::vector<uint8_t>(flags, flags + 5), (std::vector<uint8_t>{0, 0, 0, 0, 1}));
    std::vector<int> result(7, 0);
    nntredis(t.get(), costs.data(), 0, 100, result.data());
    EXPECT_EQ(result[0], 0);
}

// A random tree of `count` nodes, by default its test sequences long enough to cross cost-table
// pages; each node names up to `most` entries below `entries`.
std::shared_ptr<stt_tree> random_tree(std::mt19937& rng, int count, int entries = 701, size_t most = 24)
{
    std::vector<std::vector<int>> children(static_cast<size_t>(count));
    const int root = count - 1;
    std::vector<int> placed{root};
    for (int i = 0; i < root; ++i) {
        const int parent = placed[std::uniform_int_distribution<size_t>(0, placed.size() - 1)(rng)];
        children[size_t(parent)].push_back(i);
        placed.push_back(i);
    }
    std::vector<stt_node> nodes(static_cast<size_t>(count));
    std::vector<uint8_t> tests;
    std::function<void(int, int)> link = [&](int n, int after) {
        const auto& c = children[size_t(n)];
        nodes[size_t(n)].child = int16_t(c.empty() ? -1 : c[0]);
        for (size_t k = 0; k < c.size(); ++k) {
            nodes[size_t(c[k])].parent = int16_t(n);
            const int skip = k + 1 < c.size() ? c[k + 1] : after;
            nodes[size_t(c[k])].skip = int16_t(skip);
            link(c[k], skip);
        }
    };
    link(root, -1);
    for (stt_node& node : nodes) {
        node.test_off = int32_t(tests.size());
        std::vector<int> named(std::uniform_int_distribution<size_t>(0, most)(rng));
        for (int& e : named)
            e = std::uniform_int_distribution<int>(0, entries - 1)(rng);
        std::sort(named.begin(), named.end());
        // The bytes go up a page at a time; within a page they come in any order.
        for (auto first = named.begin(); first != named.end();) {
            const auto last = std::find_if(first, named.end(), [&](int e) { return e / 254 != *first / 254; });
            std::shuffle(first, last, rng);
            first = last;
        }
        int base = 0;
        for (int e : named) {
            for (; e - base >= 254; base += 254)
                tests.push_back(254);
            tests.push_back(uint8_t(e - base));
        }
        tests.push_back(255);
    }
    auto t = std::make_shared<stt_tree>();
    t->nb_node = int16_t(count);
    t->nb_test = int32_t(tests.size());
    t->node = std::make_shared<std::vector<stt_node>>(nodes);
    t->test = std::make_shared<std::vector<uint8_t>>(tests);
    t->partial.assign(size_t(count), 0);
    t->enabled.assign(size_t(count), 1);
    return t;
}

TEST(Tree, TheDecodedSearchFindsWhatTheWalkOverTheTestBytesFinds)
{
    std::mt19937 rng(38);
    for (int round = 0; round < 40; ++round) {
        auto bytes = random_tree(rng, 2 + int(rng() % 300));
        auto decoded = nn_tree_clone(nullptr, bytes);
        decoded->decoded = nn_tree_decode(*decoded);
        ASSERT_TRUE(decoded->decoded);
        EXPECT_EQ(decoded->decoded->max_entry, nn_tree_max_entry(*bytes));
        if (round % 4 == 0) // some subtrees switched off
            for (size_t i = 0; i + 1 < bytes->enabled.size(); ++i)
                bytes->enabled[i] = decoded->enabled[i] = uint8_t(rng() % 5 != 0);
        std::vector<int> costs(701);
        for (int& c : costs)
            c = std::uniform_int_distribution<int>(0, 12)(rng);
        if (round % 5 == 4)
            costs[rng() % costs.size()] = -7; // a negative cost: the block test would not hold
        if (round % 5 == 3)
            costs[rng() % costs.size()] = 0x10000 + 5; // a cost the 16-bit copy cannot hold
        const bool fits = std::all_of(costs.begin(), costs.end(), [](int c) { return c >= 0 && c <= 0xFFFF; });
        const std::vector<uint16_t> narrow(costs.begin(), costs.end());
        for (int budget : {-1, 0, 10, 40, 120, 400, 100000}) {
            std::vector<int> a(1 + 2 * size_t(bytes->nb_node), -1), b = a, c = a, d = a;
            a[0] = b[0] = c[0] = d[0] = 0;
            nntredis(bytes.get(), costs.data(), 0, budget, a.data());
            nntredis(decoded.get(), costs.data(), 0, budget, b.data());
            ASSERT_EQ(a, b) << "round " << round << " budget " << budget;
            if (!fits)
                continue;
            // A table already in 16 bits, over the decoded entries and over the test bytes.
            nntredis16(decoded.get(), narrow.data(), budget, c.data());
            nntredis16(bytes.get(), narrow.data(), budget, d.data());
            ASSERT_EQ(a, c) << "round " << round << " budget " << budget;
            ASSERT_EQ(a, d) << "round " << round << " budget " << budget;
        }
    }
}

// Budgets a walk's leaves answer, one for each leaf found, in the order found.
class ScriptedLeaves : public nn_tree_leaves
{
public:
    explicit ScriptedLeaves(std::vector<int> answers)
        : answers_(std::move(answers))
    {
    }
    int found(int index) override
    {
        asked_.push_back(index);
        return answers_[size_t(index) % answers_.size()];
    }
    const std::vector<int>& asked() const { return asked_; }

private:
    std::vector<int> answers_, asked_;
};

// The walk that leaves out the empty nodes with a child finds what the walk over the test bytes
// finds, leaf for leaf in the same order: trees where many nodes name no entry (chains of them
// too, every node empty in some), charset flags set at random on any node (a node left out that
// is switched off takes its subtree with it), to a fixed budget and to one the leaves lower.
TEST(Tree, TheWalkWithoutTheEmptyNodesFindsWhatTheWalkOverTheTestBytesFinds)
{
    std::mt19937 rng(104);
    int leftOut = 0, found = 0;
    for (int round = 0; round < 60; ++round) {
        auto bytes = random_tree(rng, 2 + int(rng() % 300), 701, rng() % 4);
        auto decoded = nn_tree_clone(nullptr, bytes);
        decoded->decoded = nn_tree_decode(*decoded);
        ASSERT_TRUE(decoded->decoded);
        const auto& walk = decoded->decoded->walk;
        ASSERT_FALSE(walk.empty());
        leftOut += int(decoded->decoded->step.size() - walk.size());
        if (round % 3 != 2)
            for (size_t i = 0; i + 1 < bytes->enabled.size(); ++i)
                bytes->enabled[i] = decoded->enabled[i] = uint8_t(rng() % 4 != 0);
        std::vector<uint16_t> costs(701);
        for (uint16_t& c : costs)
            c = uint16_t(rng() % 3 == 0 ? rng() % 6 : 0);
        for (int budget : {-1, 0, 3, 10, 40}) {
            std::vector<int> a(1 + 2 * size_t(bytes->nb_node), -1), b = a;
            a[0] = b[0] = 0;
            nntredis16(bytes.get(), costs.data(), budget, a.data());
            nntredis16(decoded.get(), costs.data(), budget, b.data());
            ASSERT_EQ(a, b) << "round " << round << " budget " << budget;
            found += a[0];
            std::vector<int> answers(1 + rng() % 6);
            for (int& v : answers)
                v = int(rng() % (budget + 8)) - (rng() % 20 == 0 ? budget + 8 : 0);
            for (stt_tree* t : { bytes.get(), decoded.get() }) {
                ScriptedLeaves leaves(answers);
                std::vector<int> got(a.size(), -1);
                got[0] = 0;
                nntredis16_bounded(t, costs.data(), budget, got.data(), leaves);
                (t == bytes.get() ? a : b) = got;
            }
            ASSERT_EQ(a, b) << "round " << round << " budget " << budget << " bounded";
        }
    }
    EXPECT_GT(leftOut, 1000);
    EXPECT_GT(found, 100);
}

// Charset flags set through nntrgset and nntrpset are read by the walk over the decoded entries
// in its own order: it finds what the walk over the test bytes finds with the same flags, bounded
// or not, restriction after restriction on one copy (each replacing the last, the last of all
// every node switched on again), on trees whose left-out nodes gate their children.
TEST(Tree, FlagsSetThroughTheirCallsWalkAsTheFlagsThemselves)
{
    std::mt19937 rng(118);
    int switchedOff = 0;
    for (int round = 0; round < 40; ++round) {
        auto bytes = random_tree(rng, 2 + int(rng() % 300), 701, rng() % 6);
        auto decoded = nn_tree_clone(nullptr, bytes);
        decoded->decoded = nn_tree_decode(*decoded);
        ASSERT_TRUE(decoded->decoded);
        ASSERT_FALSE(decoded->decoded->walk.empty());
        std::vector<uint16_t> costs(701);
        for (uint16_t& c : costs)
            c = uint16_t(rng() % 3 == 0 ? rng() % 6 : 0);
        for (int restriction = 0; restriction < 4; ++restriction) {
            uint8_t* flags = nntrgset(decoded.get());
            const unsigned kept = restriction == 3 ? 1 : 2 + unsigned(restriction);
            for (int i = 0; i + 1 < bytes->nb_node; ++i)
                flags[i] = uint8_t(rng() % kept == 0);
            nntrpset(decoded.get(), flags);
            ASSERT_EQ(decoded->walk_enabled.size(), decoded->decoded->walk.size());
            bytes->enabled = decoded->enabled;
            switchedOff += int(std::count(bytes->enabled.begin(), bytes->enabled.end(), uint8_t(0)));
            for (int budget : {-1, 0, 3, 10, 40}) {
                std::vector<int> a(1 + 2 * size_t(bytes->nb_node), -1), b = a;
                a[0] = b[0] = 0;
                nntredis16(bytes.get(), costs.data(), budget, a.data());
                nntredis16(decoded.get(), costs.data(), budget, b.data());
                ASSERT_EQ(a, b) << "round " << round << " restriction " << restriction << " budget " << budget;
                std::vector<int> answers(1 + rng() % 6);
                for (int& v : answers)
                    v = int(rng() % (budget + 8));
                for (stt_tree* t : {bytes.get(), decoded.get()}) {
                    ScriptedLeaves leaves(answers);
                    std::vector<int> got(a.size(), -1);
                    got[0] = 0;
                    nntredis16_bounded(t, costs.data(), budget, got.data(), leaves);
                    (t == bytes.get() ? a : b) = got;
                }
                ASSERT_EQ(a, b) << "round " << round << " restriction " << restriction << " budget " << budget
                                << " bounded";
            }
        }
    }
    EXPECT_GT(switchedOff, 1000);
}

// The walk whose leaves lower its budget finds, in the walk's order, the leaves of the walk to
// the first budget whose costs are within the budget of the moment each is reached (the one
// the leaves found before it left), and stops where a leaf answers below zero: over the decoded
// entries and over the test bytes, with some subtrees switched off and answers that rise,
// fall and stop.
TEST(Tree, TheWalkWhoseLeavesLowerTheBudgetFindsTheWalksLeavesWithinIt)
{
    std::mt19937 rng(61);
    int lowered = 0, stopped = 0;
    for (int round = 0; round < 60; ++round) {
        auto bytes = random_tree(rng, 2 + int(rng() % 300), 701, 1 + rng() % 24);
        auto decoded = nn_tree_clone(nullptr, bytes);
        decoded->decoded = nn_tree_decode(*decoded);
        ASSERT_TRUE(decoded->decoded);
        if (round % 3 == 0)
            for (size_t i = 0; i + 1 < bytes->enabled.size(); ++i)
                bytes->enabled[i] = decoded->enabled[i] = uint8_t(rng() % 5 != 0);
        std::vector<uint16_t> costs(701);
        for (uint16_t& c : costs)
            c = uint16_t(rng() % 3 == 0 ? rng() % 6 : 0);
        const int budget = int(rng() % 40);
        std::vector<int> answers(1 + rng() % 12);
        for (int& a : answers)
            a = int(rng() % (budget + 8)) - (rng() % 25 == 0 ? budget + 8 : 0);
        std::vector<int> whole(1 + 2 * size_t(bytes->nb_node), -1);
        whole[0] = 0;
        nntredis16(bytes.get(), costs.data(), budget, whole.data());
        std::vector<int> want(whole.size(), -1);
        want[0] = 0;
        for (int k = 0, now = budget; k < whole[0] && now >= 0; ++k)
            if (whole[size_t(2 * k + 2)] <= now) {
                const int i = want[0]++;
                want[size_t(2 * i + 1)] = whole[size_t(2 * k + 1)];
                want[size_t(2 * i + 2)] = whole[size_t(2 * k + 2)];
                now = std::min(now, answers[size_t(i) % answers.size()]);
                lowered += now < budget;
                stopped += now < 0;
            }
        for (stt_tree* t : { decoded.get(), bytes.get() }) {
            std::vector<int> got(whole.size(), -1);
            got[0] = 0;
            ScriptedLeaves leaves(answers);
            nntredis16_bounded(t, costs.data(), budget, got.data(), leaves);
            ASSERT_EQ(got, want) << "round " << round << (t == bytes.get() ? " bytes" : " entries");
            std::vector<int> each(static_cast<size_t>(got[0]));
            std::iota(each.begin(), each.end(), 0);
            EXPECT_EQ(leaves.asked(), each) << "round " << round;
        }
    }
    EXPECT_GT(lowered, 0);
    EXPECT_GT(stopped, 0);
}

// The tree's cost table built row by row reads as the table built pixel by pixel: random
// sample planes of every size the search takes.
TEST(Search, SureCostsAsThePixelByPixelTable)
{
    const auto reference = [](const Rows& planes, int rows, int width) {
        const int c = rows * width;
        std::vector<uint16_t> costs(size_t(4 * c), 0);
        for (int p = 0; p < c; ++p) {
            const int y = p / width, x = p % width;
            const uint32_t bit = 0x80000000u >> x;
            const bool black = planes[size_t(y)] & bit;
            const bool n2 = planes[size_t(2 * rows + y)] & bit, n3 = planes[size_t(3 * rows + y)] & bit;
            costs[size_t(black ? c + p : p)] = n2 ? 4 : n3 ? 1 : 0;
            costs[size_t((black ? 3 * c : 2 * c) + p)] = n2 ? 1 : 0;
        }
        return costs;
    };
    std::mt19937 rng(11);
    for (int round = 0; round < 300; ++round) {
        const int rows = 1 + int(rng() % NN_MAX_ROWS), width = 1 + int(rng() % NN_MAX_WIDTH);
        Rows planes(size_t(4 * rows));
        for (uint32_t& w : planes)
            w = uint32_t(rng()) & (round % 3 ? uint32_t(rng()) : ~0u); // sparse and dense planes
        const std::vector<uint16_t> want = reference(planes, rows, width);
        std::vector<uint16_t> got(want.size() + 1, 0xABCD);
        nn_sure_costs(planes.data(), rows, width, got.data());
        EXPECT_EQ(got.back(), 0xABCD) << "written past the table";
        got.pop_back();
        ASSERT_EQ(got, want) << rows << " x " << width;
    }
}

// A node's entries read from its test bytes one at a time, the heavy ones moved ahead of the
// others, each side in its order; `largest` takes in every entry.
std::vector<uint16_t> reference_entries(const stt_tree& t, int node, int heavyBelow, int& largest)
{
    std::vector<int> all;
    int base = 0;
    const auto& tests = *t.test;
    for (size_t i = size_t((*t.node)[size_t(node)].test_off); i < tests.size() && tests[i] != 255; ++i) {
        if (tests[i] == 254)
            base += 254;
        else
            all.push_back(base + tests[i]);
    }
    for (int e : all)
        largest = std::max(largest, e);
    std::stable_partition(all.begin(), all.end(), [&](int e) { return e < heavyBelow; });
    return std::vector<uint16_t>(all.begin(), all.end());
}

TEST(Tree, DecodedEntriesAreTheTestBytesReadOneAtATime)
{
    // Trees of short and long test sequences over a few pages or many, split anywhere into
    // heavy and light; a tree naming an entry past 16 bits is not decoded.
    std::mt19937 rng(65);
    int refused = 0;
    for (int round = 0; round < 300; ++round) {
        const int entries = round % 25 == 0 ? 70000 : round % 2 ? 701 : 3000;
        const size_t most = round % 3 ? 24 : 400;
        const auto t = random_tree(rng, 2 + int(rng() % 200), entries, most);
        // Anywhere, or at either side of a page's first and last entry.
        const int page = int(rng() % 12), edge = std::array { -1, 0, 1, 253, 254 }[rng() % 5];
        const int heavyBelow = round % 2 ? int(rng() % unsigned(std::min(entries, 4000) + 300)) : 254 * page + edge;
        int largest = -1;
        std::vector<std::vector<uint16_t>> want(size_t(t->nb_node));
        for (int n = 0; n < t->nb_node; ++n)
            want[size_t(n)] = reference_entries(*t, n, heavyBelow, largest);
        const auto decoded = nn_tree_decode(*t, heavyBelow);
        if (largest > 0xFFFF) {
            EXPECT_EQ(decoded, nullptr) << "round " << round;
            ++refused;
            continue;
        }
        ASSERT_TRUE(decoded) << "round " << round;
        EXPECT_EQ(decoded->max_entry, largest) << "round " << round;
        for (const auto& node : decoded->node) {
            const std::vector<uint16_t> got(decoded->entry.begin() + node.begin, decoded->entry.begin() + node.end);
            ASSERT_EQ(got, want[size_t(node.orig)]) << "round " << round << " node " << node.orig;
        }
    }
    EXPECT_GT(refused, 3);
}

// A node whose test bytes run off the tree's bytes (its end mark gone, at any place in a page of
// sixteen bytes read at once) is not decoded: the loader then looks for the end marks itself.
TEST(Tree, TestsRunningOffTheBytesAreNotDecoded)
{
    std::mt19937 rng(66);
    for (int round = 0; round < 60; ++round) {
        auto t = random_tree(rng, 2 + int(rng() % 50), 3000, size_t(1 + rng() % 40));
        ASSERT_TRUE(nn_tree_decode(*t)) << "round " << round;
        auto cut = std::make_shared<std::vector<uint8_t>>(*t->test);
        cut->back() = uint8_t(rng() % 254); // the last sequence's end mark made an entry
        t->test = cut;
        EXPECT_EQ(nn_tree_decode(*t), nullptr) << "round " << round;
    }
}

// Entries that can cost most tested first: the same prototypes at the same distances, since no
// cost is below zero; each node keeps its own entries, the heavy ones ahead.
TEST(Tree, EntriesTestedHeavyFirstFindWhatTheWalkOverTheTestBytesFinds)
{
    std::mt19937 rng(64);
    for (int round = 0; round < 40; ++round) {
        auto bytes = random_tree(rng, 2 + int(rng() % 300));
        auto ordered = nn_tree_clone(nullptr, bytes);
        const auto decoded = nn_tree_decode(*ordered);
        ASSERT_TRUE(decoded);
        const int heavyBelow = int(rng() % 702);
        ordered->decoded = nn_tree_decode(*ordered, heavyBelow);
        ASSERT_TRUE(ordered->decoded);
        ASSERT_EQ(ordered->decoded->max_entry, decoded->max_entry);
        for (size_t k = 0; k < decoded->node.size(); ++k) {
            const auto& n = ordered->decoded->node[k];
            const auto& m = decoded->node[k];
            ASSERT_EQ(std::tie(n.begin, n.end, n.skip_begin, n.child, n.skip, n.parent, n.orig),
                std::tie(m.begin, m.end, m.skip_begin, m.child, m.skip, m.parent, m.orig));
            std::vector<uint16_t> mine(ordered->decoded->entry.begin() + n.begin, ordered->decoded->entry.begin() + n.end);
            std::vector<uint16_t> theirs(decoded->entry.begin() + n.begin, decoded->entry.begin() + n.end);
            // The heavy ones ahead, each side in the order it had.
            std::stable_partition(theirs.begin(), theirs.end(), [&](uint16_t e) { return e < heavyBelow; });
            EXPECT_EQ(mine, theirs) << "round " << round << " node " << k;
        }
        if (round % 4 == 0)
            for (size_t i = 0; i + 1 < bytes->enabled.size(); ++i)
                bytes->enabled[i] = ordered->enabled[i] = uint8_t(rng() % 5 != 0);
        std::vector<int> costs(701);
        for (size_t e = 0; e < costs.size(); ++e)
            costs[e] = std::uniform_int_distribution<int>(0, int(e) < heavyBelow ? 12 : 3)(rng);
        for (int budget : {-1, 0, 10, 40, 120, 400, 100000}) {
            std::vector<int> a(1 + 2 * size_t(bytes->nb_node), -1), b = a;
            a[0] = b[0] = 0;
            nntredis(bytes.get(), costs.data(), 0, budget, a.data());
            nntredis(ordered.get(), costs.data(), 0, budget, b.data());
            ASSERT_EQ(a, b) << "round " << round << " budget " << budget;
        }
    }
}

// The entries of one node as the test bytes name them.
std::vector<uint16_t> byte_entries(const stt_tree& t, int node)
{
    std::vector<uint16_t> out;
    int base = 0;
    for (size_t i = size_t((*t.node)[size_t(node)].test_off); (*t.test)[i] != 255; ++i)
        if ((*t.test)[i] == 254)
            base += 254;
        else
            out.push_back(uint16_t(base + (*t.test)[i]));
    return out;
}

TEST(Tree, DecodedNodesLieInTheOrderOfTheWalk)
{
    std::mt19937 rng(51);
    for (int round = 0; round < 10; ++round) {
        auto t = random_tree(rng, 2 + int(rng() % 200));
        auto decoded = nn_tree_decode(*t);
        ASSERT_TRUE(decoded);
        const auto& nodes = decoded->node;
        ASSERT_EQ(nodes.size(), size_t(t->nb_node));
        EXPECT_EQ(nodes[size_t(decoded->root)].orig, t->nb_node - 1);
        std::vector<int> seen(nodes.size(), 0);
        for (size_t k = 0; k < nodes.size(); ++k) {
            const auto& n = nodes[k];
            const stt_node& o = (*t->node)[size_t(n.orig)];
            ++seen[size_t(n.orig)];
            // Links name the same nodes; the child is the next record, the skip lies ahead.
            EXPECT_EQ(n.child == -1 ? -1 : nodes[size_t(n.child)].orig, o.child);
            EXPECT_EQ(n.skip == -1 ? -1 : nodes[size_t(n.skip)].orig, o.skip);
            EXPECT_EQ(n.parent == -1 ? -1 : nodes[size_t(n.parent)].orig, o.parent);
            if (n.child != -1) {
                EXPECT_EQ(n.child, int(k) + 1);
            }
            if (n.skip != -1) {
                EXPECT_GT(n.skip, int(k));
                EXPECT_EQ(n.skip_begin, nodes[size_t(n.skip)].begin);
            }
            // A node's entries follow those of the record before it.
            EXPECT_EQ(n.begin, k ? nodes[k - 1].end : 0);
            EXPECT_EQ(std::vector<uint16_t>(decoded->entry.begin() + n.begin, decoded->entry.begin() + n.end),
                      byte_entries(*t, n.orig));
            // The search's short records say the same, the end being the next record's begin.
            const auto& s = decoded->step[k];
            EXPECT_EQ(std::tie(s.begin, s.skip_begin), std::tie(n.begin, n.skip_begin));
            EXPECT_EQ(decoded->step[k + 1].begin, n.end);
            EXPECT_EQ((std::vector<int>{s.child, s.skip, s.parent, s.orig}),
                      (std::vector<int>{n.child, n.skip, n.parent, n.orig}));
        }
        EXPECT_EQ(seen, std::vector<int>(nodes.size(), 1));
        ASSERT_EQ(decoded->step.size(), nodes.size() + 1);
        EXPECT_EQ(size_t(decoded->step.back().begin), decoded->entry.size());
    }
}

// Nodes of many entries: the decoded walk, bounded or not, finds what the walk over the test
// bytes finds, whether a node fails within its first block, past it or not at all.
TEST(Tree, LongNodesFindWhatTheWalkOverTheTestBytesFinds)
{
    std::mt19937 rng(53);
    for (int round = 0; round < 40; ++round) {
        auto bytes = random_tree(rng, 2 + int(rng() % 300), 701, 24 + rng() % 200);
        auto decoded = nn_tree_clone(nullptr, bytes);
        decoded->decoded = nn_tree_decode(*decoded, int(rng() % 702));
        ASSERT_TRUE(decoded->decoded);
        if (round % 3 == 0)
            for (size_t i = 0; i + 1 < bytes->enabled.size(); ++i)
                bytes->enabled[i] = decoded->enabled[i] = uint8_t(rng() % 5 != 0);
        // Sparse costs, so that long nodes pass too.
        std::vector<uint16_t> costs(701);
        for (uint16_t& c : costs)
            c = uint16_t(rng() % 8 == 0 ? rng() % 5 : 0);
        for (int budget : { -1, 0, 3, 10, 40, 120, 1000 }) {
            std::vector<int> a(1 + 2 * size_t(bytes->nb_node), -1), b = a;
            a[0] = b[0] = 0;
            nntredis16(bytes.get(), costs.data(), budget, a.data());
            nntredis16(decoded.get(), costs.data(), budget, b.data());
            ASSERT_EQ(a, b) << "round " << round << " budget " << budget;
            std::vector<int> answers(1 + rng() % 6);
            for (int& v : answers)
                v = int(rng() % unsigned(std::max(1, budget + 4))) - 2;
            for (std::vector<int>* r : { &a, &b })
                std::fill(r->begin(), r->end(), -1), (*r)[0] = 0;
            ScriptedLeaves overBytes(answers), overEntries(answers);
            nntredis16_bounded(bytes.get(), costs.data(), budget, a.data(), overBytes);
            nntredis16_bounded(decoded.get(), costs.data(), budget, b.data(), overEntries);
            ASSERT_EQ(a, b) << "round " << round << " budget " << budget << " bounded";
        }
    }
}

// Nodes whose test sequences are one stretch of bytes (a shared tail, the same sequence twice)
// name more entries than the bytes hold: decoded, each node keeps its own entries.
TEST(Tree, NodesSharingTheirTestBytesDecodeEachTheirEntries)
{
    std::mt19937 rng(77);
    for (int round = 0; round < 20; ++round) {
        auto t = random_tree(rng, 2 + int(rng() % 200));
        std::vector<stt_node> nodes = *t->node;
        for (stt_node& n : nodes)
            if (rng() % 2)
                n.test_off = nodes[rng() % nodes.size()].test_off + int32_t(rng() % 3); // may start mid-way
        for (stt_node& n : nodes)
            n.test_off = std::min<int32_t>(n.test_off, t->nb_test - 1);
        t->node = std::make_shared<std::vector<stt_node>>(nodes);
        auto decoded = nn_tree_decode(*t);
        ASSERT_TRUE(decoded);
        for (const auto& n : decoded->node)
            EXPECT_EQ(std::vector<uint16_t>(decoded->entry.begin() + n.begin, decoded->entry.begin() + n.end),
                      byte_entries(*t, n.orig))
                << "round " << round << " node " << n.orig;
    }
}

TEST(Tree, LinksThatMakeNoSingleWalkAreNotDecoded)
{
    // Root 4 -> 3 -> (0, 1), then 2: the walk 4 3 0 1 2.
    const std::vector<stt_node> good{
        {0, -1, 0, 3, 1}, {0, -1, 0, 3, 2}, {0, -1, 0, 4, -1}, {0, 0, 0, 4, 2}, {0, 3, 0, -1, -1}};
    struct Case {
        const char* what;
        int node;
        int16_t child, skip;
    };
    const Case cases[] = {
        {"as built", -1, 0, 0},
        {"a leaf's skip back to its parent (a loop)", 1, -1, 3},
        {"a leaf's skip back to itself", 2, -1, 2},
        {"a skip that passes a node by", 0, -1, 2},
        {"a child that is not next in the walk", 4, 0, -1},
        {"a link past the last node", 2, -1, 9},
    };
    for (const Case& c : cases) {
        auto nodes = good;
        if (c.node >= 0)
            nodes[size_t(c.node)].child = c.child, nodes[size_t(c.node)].skip = c.skip;
        stt_tree t;
        t.nb_node = 5;
        t.test = std::make_shared<std::vector<uint8_t>>(std::vector<uint8_t>{255});
        t.nb_test = 1;
        t.node = std::make_shared<std::vector<stt_node>>(nodes);
        EXPECT_EQ(nn_tree_decode(t) != nullptr, c.node < 0) << c.what;
    }
}

// Printed text walks the tree only as far as a candidate's pre-distance can count: a reading
// the same as with the walk to the oper's bound or past it, over random trees whose leaves lie
// on either side of that budget, and prototypes near the samples and far from them.
TEST(Search, TheNarrowedTreeWalkReadsAsTheWalkToTheBound)
{
    std::mt19937 rng(75);
    const std::vector<Rows> shapes = {bar(), box(), dash()};
    const auto noisy = [&](const Rows& shape, int flips) { return flipped(shape, flips, rng); };
    const char16_t* codes[] = {u"l", u"o", u"-", u"I", u"i"};
    int compared = 0, narrowerDiffers = 0;
    for (int round = 0; round < 30; ++round) {
        const int count = 2 + int(rng() % 120);
        std::vector<Proto> protos;
        for (int i = 0; i + 1 < count; ++i)
            protos.push_back({noisy(shapes[rng() % shapes.size()], int(rng() % 12)), codes[rng() % 5], uint8_t(rng() % 16)});
        auto store = storeOf(protos, false);
        // Entries name the four cost segments of the sample's N x W pixels.
        auto t = random_tree(rng, count, 4 * N * W, 1 + rng() % 8);
        t->decoded = nn_tree_decode(*t, round % 3 == 0 ? 2 * N * W : 0);
        ASSERT_TRUE(t->decoded);
        nnputree(store.get(), t);
        for (int sample = 0; sample < 20; ++sample) {
            const Rows r = noisy(shapes[rng() % shapes.size()], int(rng() % 10));
            stt_oper op;
            op.hand = int16_t(sample % 5 == 4);
            const int wanted = sample % 7 == 6 ? 1 : 8;
            stt_nnblob want, got;
            std::memset(static_cast<void*>(&got), 0, sizeof got);
            got.nb_sol = wanted;
            int bestWant = -7, bestGot = -7;
            ASSERT_EQ(nnrecogn(nullptr, store.get(), &op, r.data(), nullptr, N, W, &bestGot, &got), 0);
            for (int budget : {7, 8, 16, 32, 200}) {
                std::memset(static_cast<void*>(&want), 0, sizeof want);
                want.nb_sol = wanted;
                bestWant = -7;
                ASSERT_EQ(nnrecogn_walked(nullptr, store.get(), &op, r.data(), nullptr, N, W, &bestWant, &want, budget), 0);
                if (op.hand && budget != op.nn_bound)
                    continue; // hand text weighs no pre-distance: every budget reads its own
                EXPECT_EQ(std::memcmp(&want, &got, sizeof want), 0) << "round " << round << " sample " << sample
                                                                   << " budget " << budget;
                EXPECT_EQ(bestWant, bestGot) << "round " << round << " sample " << sample << " budget " << budget;
                ++compared;
            }
            if (!op.hand) {
                stt_nnblob narrower;
                std::memset(static_cast<void*>(&narrower), 0, sizeof narrower);
                narrower.nb_sol = wanted;
                int bestNarrower = -7;
                ASSERT_EQ(nnrecogn_walked(nullptr, store.get(), &op, r.data(), nullptr, N, W, &bestNarrower,
                                          &narrower, 6),
                          0);
                narrowerDiffers += std::memcmp(&narrower, &got, sizeof got) != 0 || bestNarrower != bestGot;
            }
        }
    }
    EXPECT_GT(compared, 0);
    // The budget is the narrowest that holds: one less loses candidates that count.
    EXPECT_GT(narrowerDiffers, 0);
}

// The best prototype a printed search gives is the nearest of every candidate of the walk to the
// bound, by pre-distance weighted four and fine distance, and of their one-pixel displacements
// (one more): each distance counted in full, the first candidate in the walk's order winning a
// tie and the plain distance before the displacements, none at a total of 32 or more.
TEST(Search, TheBestPrototypeIsTheNearestOfEveryCandidateAndDisplacement)
{
    constexpr int FACTOR = 4, NONE = 32, WHOLE = 1 << 20;
    constexpr int SHIFT_NS[9] = { 0, -1, 1, 0, 0, -1, -1, 1, 1 };
    constexpr int SHIFT_WE[9] = { 0, 0, 0, -1, 1, -1, 1, -1, 1 };
    std::mt19937 rng(83);
    const std::vector<Rows> shapes = { bar(), box(), dash() };
    const char16_t* codes[] = { u"l", u"o", u"-" };
    int found = 0, displaced = 0;
    for (int round = 0; round < 30; ++round) {
        const int count = 2 + int(rng() % 120);
        std::vector<Proto> protos;
        for (int i = 0; i + 1 < count; ++i)
            protos.push_back({ flipped(shapes[rng() % shapes.size()], int(rng() % 12), rng), codes[rng() % 3] });
        auto store = storeOf(protos, false);
        auto t = random_tree(rng, count, 4 * N * W, 1 + rng() % 8);
        t->decoded = nn_tree_decode(*t, 2 * N * W);
        ASSERT_TRUE(t->decoded);
        nnputree(store.get(), t);
        for (int sample = 0; sample < 20; ++sample) {
            const Rows r = flipped(shapes[rng() % shapes.size()], int(rng() % 10), rng);
            Rows planes(4 * N, 0);
            std::copy(r.begin(), r.end(), planes.begin());
            nnrelia5(r.data(), N, W, planes.data() + 2 * N);
            nnrelia3(r.data(), N, W, planes.data() + 3 * N);
            std::vector<uint16_t> costs(4 * N * W);
            nn_sure_costs(planes.data(), N, W, costs.data());
            nnreliab(r.data(), N, W, planes.data() + N);
            std::vector<int> cand(1 + 2 * size_t(count), 0);
            nntredis16(t.get(), costs.data(), (NONE - 1) / FACTOR, cand.data());
            const auto total = [&](int i, int shift) {
                const uint32_t* p = nngetpro(nullptr, store.get(), cand[size_t(2 * i + 1)], nullptr, nullptr);
                int d = 0;
                nnbmpdis(planes.data(), p, N, W, SHIFT_NS[shift], SHIFT_WE[shift], WHOLE, &d);
                return FACTOR * cand[size_t(2 * i + 2)] + (shift ? 1 : 0) + d;
            };
            int best = NONE, want = -7;
            for (int i = 0; i < cand[0]; ++i)
                if (total(i, 0) < best)
                    best = total(i, 0), want = cand[size_t(2 * i + 1)];
            for (int shift = 1; shift <= 8; ++shift) // the samples are no more than twice as wide as tall
                for (int i = 0; i < cand[0]; ++i)
                    if (total(i, shift) < best)
                        best = total(i, shift), want = cand[size_t(2 * i + 1)], ++displaced;
            int got = -7;
            search(store.get(), r, 8, &got);
            EXPECT_EQ(got, want) << "round " << round << " sample " << sample;
            found += want >= 0;
        }
    }
    EXPECT_GT(found, 0);
    EXPECT_GT(displaced, 0);
}

// A search after others on the same store reads as it reads on a fresh one: the scores the
// earlier searches gave their classes are all gone, by tree, by chained candidates and by
// direct scores, with classes of every style and samples near and far from the prototypes.
TEST(Search, ASearchAfterOthersReadsAsOnAFreshStore)
{
    std::mt19937 rng(31);
    const std::vector<Rows> shapes = {bar(), box(), dash()};
    const auto noisy = [&](const Rows& shape, int flips) { return flipped(shape, flips, rng); };
    int read = 0;
    for (const SearchMode& m : kSearchModes)
        for (int round = 0; round < 6; ++round) {
            const std::vector<Proto> protos = random_protos(rng);
            auto used = storeOf(protos, m.tree);
            for (int sample = 0; sample < 25; ++sample) {
                const Rows r = noisy(shapes[rng() % shapes.size()], int(rng() % 14));
                stt_oper op;
                op.nn_direct = int16_t(m.direct);
                op.hand = int16_t(sample % 4 == 3);
                auto fresh = storeOf(protos, m.tree);
                stt_nnblob want, got;
                for (stt_nnblob* b : {&want, &got}) {
                    std::memset(static_cast<void*>(b), 0, sizeof *b);
                    b->nb_sol = 8;
                }
                int bestWant = -7, bestGot = -7;
                ASSERT_EQ(nnrecogn_walked(nullptr, fresh.get(), &op, r.data(), nullptr, N, W, &bestWant, &want, 200), 0);
                ASSERT_EQ(nnrecogn_walked(nullptr, used.get(), &op, r.data(), nullptr, N, W, &bestGot, &got, 200), 0);
                EXPECT_EQ(std::memcmp(&want, &got, sizeof want), 0) << "round " << round << " sample " << sample;
                EXPECT_EQ(bestWant, bestGot);
                read += want.nb_sol > 0;
            }
        }
    EXPECT_GT(read, 0);
}

// A copy made after its source's searches (its work arrays left to its first search) reads as
// its source and as a fresh store, in every mode; so does a copy of a copy, and each copy's later
// searches too.
TEST(Search, ACopyReadsAsItsSource)
{
    std::mt19937 rng(33);
    const std::vector<Rows> shapes = {bar(), box(), dash()};
    const auto noisy = [&](const Rows& shape, int flips) { return flipped(shape, flips, rng); };
    int read = 0;
    for (const SearchMode& m : kSearchModes)
        for (int round = 0; round < 6; ++round) {
            const std::vector<Proto> protos = random_protos(rng);
            auto source = storeOf(protos, m.tree);
            stt_oper op;
            op.nn_direct = int16_t(m.direct);
            const auto read_with = [&](stt_ocrdata* store, const Rows& r, int& best) {
                stt_nnblob b;
                std::memset(static_cast<void*>(&b), 0, sizeof b);
                b.nb_sol = 8;
                EXPECT_EQ(nnrecogn_walked(nullptr, store, &op, r.data(), nullptr, N, W, &best, &b, 200), 0);
                return b;
            };
            std::shared_ptr<stt_ocrdata> copy, copyOfCopy;
            for (int sample = 0; sample < 25; ++sample) {
                const Rows r = noisy(shapes[rng() % shapes.size()], int(rng() % 14));
                op.hand = int16_t(sample % 4 == 3);
                if (sample % 8 == 2) // copies taken between the source's searches, and again later
                    copy = nn_clone_pro(nullptr, source), copyOfCopy = nullptr;
                if (copy && !copyOfCopy && sample % 8 == 5)
                    copyOfCopy = nn_clone_pro(nullptr, copy);
                auto fresh = storeOf(protos, m.tree);
                int bestWant = -7;
                const stt_nnblob want = read_with(fresh.get(), r, bestWant);
                for (stt_ocrdata* store : {source.get(), copy.get(), copyOfCopy.get()}) {
                    if (!store)
                        continue;
                    int best = -7;
                    const stt_nnblob got = read_with(store, r, best);
                    EXPECT_EQ(std::memcmp(&want, &got, sizeof want), 0) << "round " << round << " sample " << sample;
                    EXPECT_EQ(bestWant, best) << "round " << round << " sample " << sample;
                }
                read += want.nb_sol > 0;
            }
        }
    EXPECT_GT(read, 0);
}

TEST(Search, RanksClassesByParzenScore)
{
    for (bool tree : {false, true}) {
        auto store = storeOf({{bar(), u"l"}, {box(), u"o"}, {dash(), u"-"}, {bar(), u"l"}}, tree);
        int best = -1;
        stt_oper op;
        op.nn_bound = 0; // two-plane stores: every chain prototype is a candidate
        stt_nnblob b = search(store.get(), bar(), 8, &best, op);
        ASSERT_GE(b.nb_sol, 1) << tree;
        EXPECT_EQ(b.solution(0), u"l");
        // Two identical prototypes add up: better than one at distance 0.
        EXPECT_EQ(b.weight[0], nn_parzen_weight(nn_parzen_table(false), 2 * nn_parzen_table(false)[0]));
        EXPECT_EQ(best, 0);
        for (int i = 1; i < b.nb_sol; ++i)
            EXPECT_GE(b.weight[i], b.weight[i - 1]);
    }
}

TEST(Search, SingleIdenticalPrototypeWeighsZeroAndStyleFollowsAttributes)
{
    auto store = storeOf({{box(), u"o", 2}, {dash(), u"-"}}, true);
    stt_nnblob b = search(store.get(), box(), 1);
    ASSERT_EQ(b.nb_sol, 1);
    EXPECT_EQ(b.solution(0), u"o");
    EXPECT_EQ(b.weight[0], 0);
    EXPECT_EQ(b.style[0], 255 / 2); // accumulator 0 empty, accumulator 1 at weight 0
}

TEST(Search, NoCandidateGivesAnEmptyListAndKeepsTheBestIndex)
{
    auto store = storeOf({{box(), u"o"}}, false);
    stt_oper op;
    op.nn_bound = -1; // the coarse distance is never below 0
    int best = 42;
    stt_nnblob b = search(store.get(), bar(), 8, &best, op);
    EXPECT_EQ(b.nb_sol, 0);
    EXPECT_EQ(b.text[0], 0);
    EXPECT_EQ(best, 42);
}

TEST(Search, ParzenInverseLookup)
{
    const uint32_t* t = nn_parzen_table(false);
    EXPECT_EQ(t[0], 1000000u);
    EXPECT_EQ(nn_parzen_weight(t, 2000000), 0);
    EXPECT_EQ(nn_parzen_weight(t, 0), 255);
    for (int x : {0, 8, 16, 100, 200})
        EXPECT_EQ(nn_parzen_weight(t, t[x]), x);
    EXPECT_EQ(nn_parzen_weight(t, t[40] - (t[40] - t[41]) / 4), 40);
    EXPECT_EQ(nn_parzen_weight(t, t[41] + (t[40] - t[41]) / 4), 41);
    EXPECT_LT(nn_parzen_table(true)[100], t[0]);
}

TEST(Search, OneCopyServesOneSearchAtATime)
{
    auto store = storeOf({{box(), u"o"}}, true);
    nn_store_claim held(store.get());
    ASSERT_TRUE(held);
    // A second search on the same copy (another thread's) is refused, not interleaved.
    int status = 0;
    std::thread other([&] {
        stt_nnblob blob;
        blob.nb_sol = 1;
        int best = -1;
        stt_oper op;
        status = nnrecogn(nullptr, store.get(), &op, box().data(), nullptr, N, W, &best, &blob);
    });
    other.join();
    EXPECT_EQ(status, -1);
    // Nor are its flags and chain rewritten by a charset under the search.
    stt_dico dico;
    dico.ocrdata = store;
    std::vector<uint8_t> charset(2 * 10144, 0);
    charset['o'] = 1;
    EXPECT_EQ(nn_fbt_charset(nullptr, 1, &dico, charset.data()), -1);
    // Its own clone searches freely.
    auto clone = nn_clone_pro(nullptr, store);
    EXPECT_EQ(search(clone.get(), box()).solution(0), u"o");
}

TEST(Solutions, MergeDropsWorseDuplicatesAndKeepsOrder)
{
    stt_nnblob a, b, out;
    nn_blob_append(&a, u"x", 10);
    nn_blob_append(&a, u"y", 30);
    nn_blob_append(&b, u"y", 20);
    nn_blob_append(&b, u"z", 10);
    nn_blob_append(&b, u"w", 255);
    nnaddsol(&a, &b, &out);
    ASSERT_EQ(out.nb_sol, 3);
    EXPECT_EQ(out.solution(0), u"x"); // equal weights: the first list first
    EXPECT_EQ(out.solution(1), u"z");
    EXPECT_EQ(out.solution(2), u"y");
    EXPECT_EQ(out.weight[2], 20);
    // Strings that would overflow the 64 units stop the copy.
    stt_nnblob longs, none, merged;
    for (int i = 0; i < 8; ++i) {
        const char16_t s[5] = {char16_t(u'a' + i), u'b', u'c', u'd', 0};
        nn_blob_append(&longs, s, i);
    }
    nnaddsol(&longs, &none, &merged);
    EXPECT_EQ(merged.nb_sol, 8);
    stt_nnblob sorted = merged;
    sorted.weight[0] = 300;
    sorted.weight[1] = 0;
    nnsort(&sorted);
    EXPECT_EQ(sorted.nb_sol, 7);
    EXPECT_EQ(sorted.solution(0), u"bbcd");
}

TEST(Store, AdaptedPrototypeIsFoundByTheNextSearch)
{
    // A four-plane store without tree (a standalone table's): one bar, then a box learnt.
    auto store = nninipro(nullptr, 0, 4 * N);
    Rows pl(4 * N, 0);
    const Rows b = bar();
    std::copy(b.begin(), b.end(), pl.begin());
    nnreliab(pl.data(), N, W, pl.data() + N);
    nnrelia5(pl.data(), N, W, pl.data() + 2 * N);
    nnrelia3(pl.data(), N, W, pl.data() + 3 * N);
    ASSERT_EQ(nnputpro(nullptr, store.get(), pl.data(), 4 * N, u"l", 0), 0);
    ASSERT_EQ(nnlistpro(nullptr, store.get()), 0);
    stt_oper op;
    op.nn_bound = 200;
    EXPECT_EQ(nnadapt(nullptr, store.get(), &op, box().data(), N, W, u"o", 0), 0);
    EXPECT_EQ(nnnclass(store.get()), 2);
    const stt_nnblob found = search(store.get(), box(), 8, nullptr, op);
    ASSERT_GE(found.nb_sol, 1);
    EXPECT_EQ(found.solution(0), u"o");
    EXPECT_EQ(found.weight[0], 0);
    // A two-plane store learns nothing.
    auto small = storeOf({{bar(), u"l"}}, false);
    nnadapt(nullptr, small.get(), &op, box().data(), N, W, u"o", 0);
    int count = 0;
    nnnbrpro(nullptr, small.get(), &count);
    EXPECT_EQ(count, 1);
}

namespace {
std::vector<std::string>* g_trace = nullptr;
int keep(void*, int, int severity, int, const char* text)
{
    if (g_trace && severity == 140)
        g_trace->push_back(text);
    return 0;
}
} // namespace

TEST(Search, TraceListsTheNormalisedSampleAndItsHypotheses)
{
    auto store = storeOf({{box(), u"o"}}, true);
    std::vector<std::string> trace;
    g_trace = &trace;
    for (int flags : {0, 0x40}) {
        trace.clear();
        VekError error(std::make_shared<VekLogger_from_functor_5>(keep, nullptr, 120, flags, 3));
        stt_nnblob blob;
        blob.nb_sol = 8;
        int best = -1;
        stt_oper op;
        ASSERT_EQ(nnrecogn(&error, store.get(), &op, box().data(), nullptr, N, W, &best, &blob), 0);
        if (!flags) {
            EXPECT_TRUE(trace.empty());
            continue;
        }
        ASSERT_EQ(trace.size(), 2u);
        EXPECT_EQ(trace[0].rfind("<LOG_NN_RECO NormalizedSegWidth=\"10\" NormalizedSegHeight=\"12\">\n<LOG_BITMAP", 0), 0u)
            << trace[0];
        EXPECT_NE(trace[1].find("Hypotheses: o(0)</LOG_NN_RECO>"), std::string::npos) << trace[1];
    }
    g_trace = nullptr;
}

namespace {

// The store of storeOf with a memo on its tree, as a loaded dictionary has.
std::shared_ptr<stt_ocrdata> keptStoreOf(const std::vector<Proto>& protos)
{
    auto store = storeOf(protos, true);
    store->tree->memo = std::make_shared<nn_search_memo>();
    store->tree->flags_id = store->tree->memo->flags_id(store->tree->enabled);
    return store;
}

// One search into a list that holds what the caller left in it.
stt_nnblob searchInto(stt_ocrdata* store, const Rows& sample, const Rows* mask, int wanted, const stt_oper& op,
                      int& best, uint8_t leftover)
{
    stt_nnblob blob;
    std::memset(static_cast<void*>(&blob), leftover, sizeof blob);
    blob.nb_sol = wanted;
    best = -7;
    EXPECT_EQ(nnrecogn(nullptr, store, &op, sample.data(), mask ? mask->data() : nullptr, N, W, &best, &blob), 0);
    return blob;
}

} // namespace

TEST(Search, TheTreesMemoGivesTheSearchOfTheSameSampleAndFlagsOnly)
{
    const std::vector<Proto> protos = {{bar(), u"l"}, {box(), u"o", 2}, {dash(), u"-"}, {bar(), u"I", 1}};
    auto plain = storeOf(protos, true);
    auto kept = keptStoreOf(protos);
    Rows nicked = bar();
    nicked[3] |= cols(6, 7);
    const Rows mask(N, cols(0, 2));
    stt_oper hand, loose;
    hand.hand = 1;
    loose.nn_bound = 0;
    struct Case {
        const Rows* sample;
        const Rows* mask;
        int wanted;
        const stt_oper* op;
    };
    const stt_oper normal;
    Rows b = bar(), o = box(), d = dash();
    const std::vector<Case> cases = {
        {&b, nullptr, 8, &normal}, {&o, nullptr, 8, &normal}, {&d, nullptr, 8, &normal}, {&nicked, nullptr, 8, &normal},
        {&b, nullptr, 1, &normal}, {&b, &mask, 8, &normal},   {&b, nullptr, 8, &hand},    {&nicked, nullptr, 8, &loose},
        {&o, &mask, 2, &loose},
    };
    // Twice over: the second pass is read from the memo, into lists holding other leftovers, and
    // gives byte for byte what the search without a memo gives.
    size_t afterFirst = 0;
    for (int pass = 0; pass < 2; ++pass) {
        for (size_t k = 0; k < cases.size(); ++k) {
            const Case& c = cases[k];
            const uint8_t leftover = uint8_t(pass ? 0x5A : 0);
            int bestPlain = 0, bestKept = 0;
            const stt_nnblob want = searchInto(plain.get(), *c.sample, c.mask, c.wanted, *c.op, bestPlain, leftover);
            const stt_nnblob got = searchInto(kept.get(), *c.sample, c.mask, c.wanted, *c.op, bestKept, leftover);
            EXPECT_EQ(std::memcmp(&want, &got, sizeof want), 0) << "pass " << pass << " case " << k;
            EXPECT_EQ(bestPlain, bestKept) << "pass " << pass << " case " << k;
        }
        if (pass == 0)
            afterFirst = kept->tree->memo->size();
    }
    EXPECT_EQ(afterFirst, cases.size());
    EXPECT_EQ(kept->tree->memo->size(), cases.size());

    // A copy restricted to the dash shares the memo but not the readings of the full flags.
    auto copy = nn_clone_pro(nullptr, kept);
    ASSERT_EQ(copy->tree->memo, kept->tree->memo);
    std::vector<uint8_t> charset(2 * NN_CHARSET_EXTENT, 0);
    charset[u'-'] = 1;
    uint8_t* flags = nntrgset(copy->tree.get());
    EXPECT_EQ(copy->tree->flags_id, -1); // nothing kept while the flags are written
    ASSERT_EQ(nnchspro(nullptr, charset.data(), copy.get(), flags), 0);
    nntrpset(copy->tree.get(), flags);
    EXPECT_NE(copy->tree->flags_id, kept->tree->flags_id);
    const stt_nnblob restricted = search(copy.get(), bar());
    for (int i = 0; i < restricted.nb_sol; ++i)
        EXPECT_NE(restricted.solution(i), u"l");
    EXPECT_EQ(search(kept.get(), bar()).solution(0), u"l");
    // A second copy restricted alike finds the first copy's flags under the same number.
    auto again = nn_clone_pro(nullptr, kept);
    flags = nntrgset(again->tree.get());
    ASSERT_EQ(nnchspro(nullptr, charset.data(), again.get(), flags), 0);
    nntrpset(again->tree.get(), flags);
    EXPECT_EQ(again->tree->flags_id, copy->tree->flags_id);
}
