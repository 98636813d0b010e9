// The shape library as its callers use it: learning bitmaps with their readings, the network
// that leads back to them, lookups across blocks, and the prototypes of rendered fonts.
#include "al_test_util.h"
#include "al_bytes.h"
#include "glyph_templates.h"

#include <boost/thread/shared_mutex.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <random>
#include <thread>

using namespace altest;

namespace {

std::vector<std::string> box(int rows, int width)
{
    std::vector<std::string> p(size_t(rows), "##" + std::string(size_t(width - 4), ' ') + "##");
    p.front() = p.back() = std::string(size_t(width), '#');
    return p;
}

int adapt(stt_al* s, const Bitmap& b, char16_t c, uint8_t weight = 30)
{
    int key = -1;
    EXPECT_EQ(alpradap_s(nullptr, s, b.words.data(), b.rows, b.width, 0, 1, reinterpret_cast<const uint16_t*>(&c),
                         &weight, &key),
              0);
    return key;
}

int seek(stt_al* s, const Bitmap& b)
{
    int key = -2;
    EXPECT_EQ(alprseek_s(nullptr, s, b.words.data(), b.rows, b.width, 0, &key), 0);
    return key;
}

char16_t reading(stt_al* s, int key)
{
    uint16_t text[64] = {};
    uint8_t w = 0;
    return alproalt(nullptr, s, key, 0, text, &w) == 0 ? char16_t(text[0]) : u'\0';
}

Bitmap glyphBitmap(const resgen::InkBitmap& g)
{
    Bitmap b;
    b.width = g.width;
    b.rows = g.height + 4;
    const int words = (b.width + 31) / 32;
    b.words.assign(size_t(b.rows) * words * 2, 0u);
    for (int y = 0; y < g.height; ++y)
        for (int x = 0; x < g.width; ++x)
            if (g.at(x, y))
                b.words[size_t(y + 2) * words + x / 32] |= 0x80000000u >> (x % 32);
    return b;
}

} // namespace

TEST(DiscriminationNetwork, GrowsByTheSizeThatSeparates)
{
    Library s = library();
    EXPECT_EQ(al_network_size(nullptr, s.get(), 0), 0);
    const Bitmap wide = draw(box(12, 20)), narrow = draw(box(12, 10));
    const int first = adapt(s.get(), wide, u'W');
    EXPECT_EQ(first, 0);
    EXPECT_EQ(al_network_size(nullptr, s.get(), 0), 1);
    const int second = adapt(s.get(), narrow, u'N');
    EXPECT_EQ(second, 1);
    ASSERT_EQ(al_network_size(nullptr, s.get(), 0), 3);
    const auto* type = static_cast<const uint8_t*>(aludlock(s->blocks[0], al::E_NET_TYPE));
    const auto* a = static_cast<const uint8_t*>(aludlock(s->blocks[0], al::E_NET_A));
    const auto* otherwise = static_cast<const uint16_t*>(aludlock(s->blocks[0], al::E_NET_ELSE));
    const auto* then = static_cast<const uint16_t*>(aludlock(s->blocks[0], al::E_NET_THEN));
    EXPECT_EQ(type[0], 3);
    EXPECT_EQ(a[0], 15);
    EXPECT_EQ(otherwise[0], 1);
    EXPECT_EQ(then[0], 2);
    EXPECT_EQ(seek(s.get(), wide), first);
    EXPECT_EQ(seek(s.get(), narrow), second);
    // The same bitmap again is the same prototype, not a new one.
    EXPECT_EQ(adapt(s.get(), narrow, u'N'), second);
    EXPECT_EQ(vek_al_nbr_key_pro(nullptr, s.get()), 2);
    // A bitmap of another size that no prototype repeats is not found.
    EXPECT_EQ(seek(s.get(), draw(box(30, 24))), -1);
    // Too large to look up: no key, no failure.
    EXPECT_EQ(seek(s.get(), draw(box(296, 40))), -1);
}

TEST(DiscriminationNetwork, ShapesOfOneSizeAreToldApartByPixels)
{
    Library s = library();
    // Twelve distinct solid shapes of one size: bars at different places.
    std::vector<Bitmap> shapes;
    for (int k = 0; k < 12; ++k) {
        std::vector<std::string> p(20, std::string(16, ' '));
        for (int r = 0; r < 20; ++r)
            for (int c = 0; c < 16; ++c)
                if ((k & 1 ? r < 6 + k / 2 : r >= 14 - k / 2) || (k & 2 ? c < 5 : c >= 11) || (k >= 8 && r >= 8 && r < 12))
                    p[size_t(r)][size_t(c)] = '#';
        shapes.push_back(draw(p));
    }
    std::vector<int> keys;
    for (size_t k = 0; k < shapes.size(); ++k)
        keys.push_back(adapt(s.get(), shapes[k], char16_t(u'a' + k)));
    for (size_t k = 0; k < shapes.size(); ++k) {
        const int key = seek(s.get(), shapes[k]);
        ASSERT_GE(key, 0) << k;
        EXPECT_EQ(reading(s.get(), key), char16_t(u'a' + k)) << k;
    }
}

TEST(ShapeLibrary, ReadingsMergeAndConfirmedPrototypesStay)
{
    Library s = library();
    const Bitmap b = draw(box(14, 12));
    const int key = adapt(s.get(), b, u'O', 40);
    // The same reading again, better weighed: what the recogniser says of a known prototype
    // counts 16 less than what it said when the prototype was made.
    EXPECT_EQ(adapt(s.get(), b, u'O', 20), key);
    int w = 0;
    alprowgt(nullptr, s.get(), key, &w);
    EXPECT_EQ(w, 36);
    // Another reading for the same bitmap is merged in behind it.
    EXPECT_EQ(adapt(s.get(), b, u'0', 10), key);
    int n = 0;
    alproaltn(nullptr, s.get(), key, &n);
    EXPECT_GE(n, 1);
    // Once confirmed, a prototype keeps its readings.
    ASSERT_EQ(alproalt_set_confirmed(nullptr, s.get(), key, 0), 0);
    const char16_t before = reading(s.get(), key);
    EXPECT_EQ(adapt(s.get(), b, u'Q', 0), key);
    EXPECT_EQ(reading(s.get(), key), before);
}

TEST(ShapeLibrary, PageBlocksAndKeys)
{
    Library s = library();
    ASSERT_EQ(alpglbadd(nullptr, s.get()), 0);
    ASSERT_EQ(alpglbadd(nullptr, s.get()), 0); // once a page
    int blocks = 0;
    altxdico(nullptr, s.get(), &blocks);
    EXPECT_EQ(blocks, 2);
    // Adaptation learns into the last block; lookups search all of them.
    const Bitmap b = draw(box(14, 12));
    const int key = adapt(s.get(), b, u'O');
    EXPECT_EQ(key, 600);
    EXPECT_EQ(seek(s.get(), b), 600);
    int first = -1;
    EXPECT_EQ(vek_al_key_pro_first(nullptr, s.get(), &first), -1); // block 0 is empty
    // A block left from the page before is emptied when it is made again.
    stt_alkeys* k = static_cast<stt_alkeys*>(aludlock(s->keys, 0));
    k->block_count = 1;
    ASSERT_EQ(alpglbadd(nullptr, s.get()), 0);
    EXPECT_EQ(seek(s.get(), b), -1);
}

TEST(ShapeLibrary, ManyPrototypesOpenNewBlocks)
{
    Library s = library();
    int lastKey = -1;
    int made = 0;
    // Distinct random-looking shapes until block 0 is full and a new block opens.
    uint32_t seed = 12345;
    for (int i = 0; i < 700; ++i) {
        std::vector<std::string> p(12, std::string(24, ' '));
        for (int r = 0; r < 12; r += 3)
            for (int c = 0; c < 24; c += 3) {
                seed = seed * 1103515245u + 12345u;
                if ((seed >> 16) & 1)
                    for (int dr = 0; dr < 3; ++dr)
                        p[size_t(r + dr)].replace(size_t(c), 3, "###");
            }
        const Bitmap b = draw(p);
        const int key = adapt(s.get(), b, u'x');
        ASSERT_GE(key, 0) << i;
        if (key > lastKey)
            ++made;
        lastKey = std::max(lastKey, key);
    }
    int blocks = 0;
    altxdico(nullptr, s.get(), &blocks);
    EXPECT_GE(blocks, 2);
    EXPECT_GE(vek_al_nbr_key_pro(nullptr, s.get()), 600);
}

TEST(ShapeLibrary, LookupsBesideAdaptationUnderTheLock)
{
    Library s = library();
    boost::shared_mutex lock;
    std::vector<Bitmap> shapes;
    for (int k = 0; k < 20; ++k)
        shapes.push_back(draw(box(8 + 5 * k, 8 + k))); // five rows apart: never compared
    for (int k = 0; k < 10; ++k)
        adapt(s.get(), shapes[size_t(k)], u'a');
    std::atomic<bool> stop { false };
    std::atomic<int> wrong { 0 };
    std::thread reader([&] {
        while (!stop.load()) {
            for (int k = 0; k < 10; ++k) {
                boost::shared_lock<boost::shared_mutex> shared(lock);
                int key = -2;
                alprseek_s(nullptr, s.get(), shapes[size_t(k)].words.data(), shapes[size_t(k)].rows,
                           shapes[size_t(k)].width, 0, &key);
                if (key != k)
                    ++wrong;
            }
        }
    });
    for (int k = 10; k < 20; ++k) {
        stt_alblob solution;
        std::memset(&solution, 0, sizeof solution);
        solution.count = 1;
        solution.text[0] = u'b';
        solution.item(stt_alblob::WEIGHT, 0) = 10;
        solution.width = int16_t(shapes[size_t(k)].width);
        int key = -1;
        ASSERT_EQ(alpradap_read(nullptr, s.get(), shapes[size_t(k)].words.data(), shapes[size_t(k)].rows,
                                shapes[size_t(k)].width, 0, &solution, &key),
                  0);
        ASSERT_EQ(alpradap_write(nullptr, &lock, 1, s.get(), shapes[size_t(k)].words.data(), shapes[size_t(k)].rows,
                                 shapes[size_t(k)].width, 0, &solution, &key),
                  0);
        EXPECT_EQ(key, k);
    }
    stop = true;
    reader.join();
    EXPECT_EQ(wrong.load(), 0);
}

// Glyphs of three fonts learned at one size and looked up again as rendered, moved by a
// fraction of a pixel and with specks: a prototype that answers must be the glyph's own.
TEST(ShapeLibrary, RenderedGlyphsFindTheirPrototypes)
{
    const std::u16string repertoire = resgen::latinRepertoire();
    for (const char* font : { resgen::DEJAVU_SANS, resgen::LIBERATION_SERIF, resgen::LIBERATION_MONO }) {
        resgen::GlyphRenderer renderer(font);
        Library s = library();
        std::vector<std::pair<char16_t, Bitmap>> learned;
        for (char16_t c : repertoire) {
            resgen::InkBitmap g;
            if (!renderer.render(c, 11, 300, 0, 0, g))
                continue;
            const Bitmap b = glyphBitmap(g);
            const int key = adapt(s.get(), b, c);
            ASSERT_GE(key, 0) << font << " " << char(c);
            learned.emplace_back(c, b);
        }
        int same = 0, found = 0, wrong = 0, total = 0;
        for (const auto& [c, b] : learned)
            if (reading(s.get(), seek(s.get(), b)) == c)
                ++same;
        for (char16_t c : repertoire)
            for (double dx : { 0.25, 0.5 }) {
                resgen::InkBitmap g;
                if (!renderer.render(c, 11, 300, dx, dx / 2, g))
                    continue;
                ++total;
                const int key = seek(s.get(), glyphBitmap(g));
                if (key < 0)
                    continue;
                ++found;
                // Shapes the fonts draw alike (l, I and |; O and 0; quotes) may answer for each other.
                const char16_t r = reading(s.get(), key);
                if (r != c && std::u16string(u"lI|1O0o'`,.-_").find(r) == std::u16string::npos)
                    ++wrong;
            }
        // Look-alike glyphs share prototypes: a lookup gives the first one learned.
        EXPECT_GE(same, int(learned.size()) * 9 / 10) << font;
        EXPECT_EQ(wrong, 0) << font;
        std::printf("%s: %d of %zu learned glyphs found as themselves; %d of %d moved glyphs found\n", font, same,
                    learned.size(), found, total);
    }
}

namespace
{

// Two lists merged as a reader of the records would: each list's readings read from their
// offsets (an offset behind the last reading read or past the text starts where that one
// ended), the second's weights raised by the offset, a text in both kept with the lower
// weight (the first's on a tie), the rest in order of weight, as many as the record holds.
struct Merged {
    std::vector<uint16_t> text;
    std::vector<uint8_t> dx, cwidth, top, bottom;
    int weight, italic, sizeA, sizeB, dy1, dy2;
};

std::vector<Merged> readings_of(const stt_alblob& s)
{
    std::vector<Merged> out;
    int pos = 0;
    for (int k = 0; k < std::clamp<int>(s.count, 0, al::MAX_ALTERNATIVES) && pos < al::TEXT_UNITS; ++k) {
        Merged m {};
        int i = s.item(stt_alblob::OFFSET, k);
        if (i < pos || i >= al::TEXT_UNITS)
            i = pos;
        for (; i < al::TEXT_UNITS && s.text[i]; ++i) {
            m.text.push_back(s.text[i]);
            m.dx.push_back(s.dx[i]), m.cwidth.push_back(s.cwidth[i]);
            m.top.push_back(s.top[i]), m.bottom.push_back(s.bottom[i]);
        }
        pos = i + 1;
        m.weight = std::clamp(s.item(stt_alblob::WEIGHT, k), 0, 255);
        m.italic = s.item(stt_alblob::ITALIC, k);
        m.sizeA = s.item(stt_alblob::SIZE_A, k), m.sizeB = s.item(stt_alblob::SIZE_B, k);
        m.dy1 = s.item(stt_alblob::DY1, k), m.dy2 = s.item(stt_alblob::DY2, k);
        out.push_back(m);
    }
    return out;
}

stt_alblob merged(int offset, const stt_alblob& target, const stt_alblob& source)
{
    std::vector<Merged> all = readings_of(target);
    for (Merged m : readings_of(source)) {
        m.weight = std::min(255, m.weight + offset);
        auto same = std::find_if(all.begin(), all.end(), [&](const Merged& o) { return o.text == m.text; });
        if (same == all.end())
            all.push_back(m);
        else if (m.weight < same->weight)
            *same = m;
    }
    std::stable_sort(all.begin(), all.end(), [](const Merged& a, const Merged& b) { return a.weight < b.weight; });
    stt_alblob out;
    std::memset(&out, 0, sizeof out);
    out.width = target.width, out.flag = target.flag;
    int pos = 0, k = 0;
    for (const Merged& m : all) {
        if (k == al::MAX_ALTERNATIVES || pos + int(m.text.size()) + 1 > al::TEXT_UNITS)
            break;
        out.item(stt_alblob::OFFSET, k) = pos;
        out.item(stt_alblob::WEIGHT, k) = m.weight, out.item(stt_alblob::ITALIC, k) = m.italic;
        out.item(stt_alblob::SIZE_A, k) = m.sizeA, out.item(stt_alblob::SIZE_B, k) = m.sizeB;
        out.item(stt_alblob::DY1, k) = m.dy1, out.item(stt_alblob::DY2, k) = m.dy2;
        for (size_t i = 0; i < m.text.size(); ++i, ++pos) {
            out.text[pos] = m.text[i], out.dx[pos] = m.dx[i], out.cwidth[pos] = m.cwidth[i];
            out.top[pos] = m.top[i], out.bottom[pos] = m.bottom[i];
        }
        out.text[pos++] = 0;
        ++k;
    }
    out.count = k;
    if (k == 0)
        out.item(stt_alblob::WEIGHT, 0) = 255;
    return out;
}

// A list of random readings over a few letters (some longer than a reading usually is, some
// offsets out of order or out of the text), its geometry random.
stt_alblob random_list(std::mt19937& random)
{
    stt_alblob s;
    std::memset(&s, 0, sizeof s);
    s.count = int(random() % 10) - 1;
    s.width = int16_t(random() % 40), s.flag = uint8_t(random());
    int pos = 0;
    for (int k = 0; k < al::MAX_ALTERNATIVES; ++k) {
        const int length = random() % 6 == 0 ? 9 + int(random() % 12) : int(random() % 4);
        s.item(stt_alblob::OFFSET, k) = random() % 9 == 0 ? int(random() % 80) - 8 : pos;
        for (int c = 0; c < length && pos < al::TEXT_UNITS - 1; ++c, ++pos) {
            s.text[pos] = uint16_t(u'a' + random() % 3);
            s.dx[pos] = uint8_t(random()), s.cwidth[pos] = uint8_t(random());
            s.top[pos] = uint8_t(random()), s.bottom[pos] = uint8_t(random());
        }
        if (pos < al::TEXT_UNITS)
            s.text[pos++] = 0;
        s.item(stt_alblob::WEIGHT, k) = int(random() % 300) - 20;
        for (auto column :
            { stt_alblob::ITALIC, stt_alblob::SIZE_A, stt_alblob::SIZE_B, stt_alblob::DY1, stt_alblob::DY2 })
            s.item(column, k) = int(random() % 7) - 3;
    }
    return s;
}

} // namespace

// The merge of two prototypes' readings against the straightforward reading and merging of the
// records, on random lists: every field of the record it writes.
TEST(PrototypeReadings, MergedListsAsTheRecordsRead)
{
    std::mt19937 random(23);
    for (int round = 0; round < 4000; ++round) {
        const stt_alblob source = random_list(random);
        stt_alblob target = random_list(random);
        const int offset = int(random() % 64);
        const stt_alblob want = merged(offset, target, source);
        ASSERT_EQ(aladdsol2(offset, &target, &source), 0);
        ASSERT_EQ(target.count, want.count) << round;
        EXPECT_EQ(0, std::memcmp(target.text, want.text, sizeof want.text)) << round;
        EXPECT_EQ(0, std::memcmp(target.dx, want.dx, sizeof want.dx)) << round;
        EXPECT_EQ(0, std::memcmp(target.cwidth, want.cwidth, sizeof want.cwidth)) << round;
        EXPECT_EQ(0, std::memcmp(target.top, want.top, sizeof want.top)) << round;
        EXPECT_EQ(0, std::memcmp(target.bottom, want.bottom, sizeof want.bottom)) << round;
        ASSERT_EQ(0, std::memcmp(target.items, want.items, sizeof want.items)) << round;
        ASSERT_EQ(target.width, want.width);
        ASSERT_EQ(target.flag, want.flag);
    }
}
