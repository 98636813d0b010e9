#include "container_writer.h"
#include "log_capture.h"
#include "nn_dictionary.h"
#include "ocr_resources.h"
#include "quneocr.h"

#include <gtest/gtest.h>

#include <random>

using namespace test_container;

namespace {

struct Loaded {
    MemoryFile file;
    LogCapture log;
    VekError error;
    stt_nn* nn = nullptr;
    explicit Loaded(Bytes data) : error(log.logger(192))
    {
        file.data = std::move(data);
        g_file = &file;
        nn = nn_init(&error, "dict", memOpen, memClose, memRead);
        g_file = nullptr;
    }
    ~Loaded() { nn_exit(nn); }
};

Record rec(std::u16string code, int w = 8, int h = 8)
{
    return Record { .code = std::move(code), .width = uint16_t(w), .height = uint16_t(h) };
}

} // namespace

TEST(BufferedReader, ServesExactRemainderFromBufferAndReadsLargeBlocksDirectly)
{
    MemoryFile f;
    f.data.assign(80000, 7);
    g_file = &f;
    std::shared_ptr<stt_file> holder;
    stt_file* file = nnfbopen(nullptr, "x", memOpen, holder);
    ASSERT_NE(file, nullptr);
    std::vector<uint8_t> out(40000);
    ASSERT_EQ(nnfbread(file, out.data(), 10, memRead), 10);
    EXPECT_EQ(f.requests, std::vector<int>{32000});
    ASSERT_EQ(nnfbread(file, out.data(), 31990, memRead), 31990); // exactly what is left
    EXPECT_EQ(f.reads, 1);
    ASSERT_EQ(nnfbread(file, out.data(), 100, memRead), 100); // refill
    // A block past the buffer: the rest of the buffer, then one read of the missing count.
    ASSERT_EQ(nnfbrea2(file, out.data(), 33000, memRead), 33000);
    EXPECT_EQ(f.requests.back(), 1100);
    EXPECT_EQ(file->pos, 0);
    EXPECT_EQ(file->filled, 0);
    ASSERT_EQ(nnfbread(file, out.data(), 200, memRead), 200); // refill gets the last 14900
    EXPECT_EQ(f.requests.back(), 32000);
    // The data ends: a request the refill cannot cover fails.
    EXPECT_EQ(nnfbread(file, out.data(), 20000, memRead), -1);
    nnfbclos(file, memClose);
    EXPECT_EQ(f.closes, 1);
    g_file = nullptr;
}

TEST(Container, SectionCountDigits)
{
    struct Case {
        char tens, units;
        int sections;
    };
    for (Case c : {Case{'0', '0', 0}, Case{' ', '3', 3}, Case{'x', '3', 3}, Case{'1', '2', 12}, Case{'1', ':', 20}}) {
        Bytes b = containerHead(c.tens, c.units);
        for (int i = 0; i < c.sections; ++i)
            append(b, fbfSection({rec(u"1")}));
        append(b, topology());
        Loaded l(b);
        ASSERT_NE(l.nn, nullptr) << c.tens << c.units;
        EXPECT_EQ(l.file.closes, 1);
        EXPECT_EQ(l.nn->dico_find != nullptr, c.sections > 0);
        // Nothing after the topology section is read.
        EXPECT_EQ(l.file.pos, b.size());
    }
}

TEST(Container, LoadsEveryKindOfSection)
{
    Bytes b = container({fbtSection({rec(u"a"), rec(u"bc", 16, 10), rec(u"d")}),
                         fbtSection({rec(u"e", 8, 8)}, true),
                         patSection({rec(u">>"), rec(u"")}), patSection({rec(u"x")}, 2), patSection({rec(u".")}),
                         fbfSection({rec(u"0"), rec(u"1")})},
                        topology("12", '4', '1'));
    Loaded l(b);
    ASSERT_NE(l.nn, nullptr);
    // Two sizes in the first table, one in the second: never merged across tables.
    ASSERT_EQ(l.nn->nb_dico, 3);
    EXPECT_EQ(l.nn->dico[0].height, 8);
    EXPECT_EQ(l.nn->dico[1].width, 16);
    int count = 0;
    nnnbrpro(nullptr, l.nn->dico[0].ocrdata.get(), &count);
    EXPECT_EQ(count, 2);
    char16_t code[5] = {};
    ASSERT_NE(nngetpro(nullptr, l.nn->dico[1].ocrdata.get(), 0, code, nullptr), nullptr);
    EXPECT_EQ(std::u16string(code), u"bc");
    nnnbrpro(nullptr, l.nn->dico[2].ocrdata.get(), &count);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(l.nn->dico[2].ocrdata->words, 2 * 8); // the pixels and the stored reliability plane
    ASSERT_NE(l.nn->dico[0].ocrdata->tree, nullptr);
    // Word-pattern sets alternate scales 1, 2, 1.
    ASSERT_EQ(l.nn->nb_wpat, 3);
    EXPECT_EQ(l.nn->wpat[0]->hsmall, 11);
    EXPECT_EQ(l.nn->wpat[1]->hsmall, 22);
    EXPECT_EQ(l.nn->wpat[2]->height, 32);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(l.nn->wpat[0]->protos[0].sol)), u"\u00BB");
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(l.nn->wpat[0]->protos[1].sol)), u" ");
    ASSERT_EQ(l.nn->dico_find->count, 2);
    EXPECT_EQ(l.nn->dico_find->codes[1], u'1');
    EXPECT_EQ(l.nn->topo_nb, 2);
    EXPECT_EQ(l.nn->topo_mode, 1u);
    EXPECT_EQ(l.nn->topo->size(), 12u * 1536);
    EXPECT_EQ((*l.nn->topo)[5 * 1536], 0); // block 5 is not in the file
    EXPECT_EQ((*l.nn->topo)[6 * 1536], 2);
    EXPECT_EQ((*l.nn->topo)[6 * 1536 + 1024], 0); // rest of a block after its record

    // A clone shares the read-only data and has its own tree work arrays.
    stt_nn* copy = nn_clone(nullptr, l.nn);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->dico, copy->dico_tab.data());
    EXPECT_EQ(copy->dico[0].ocrdata->us, l.nn->dico[0].ocrdata->us);
    EXPECT_NE(copy->dico[0].ocrdata, l.nn->dico[0].ocrdata);
    EXPECT_NE(copy->dico[0].ocrdata->tree, l.nn->dico[0].ocrdata->tree);
    EXPECT_EQ(copy->wpat[1], l.nn->wpat[1]);
    nn_clone_destroy(copy);
    EXPECT_EQ(l.nn->wpat[1]->hsmall, 22); // still the loaded state's
}

TEST(Container, RefusesBadFramingAndLimits)
{
    std::vector<Record> many;
    for (int i = 0; i < 33; ++i)
        many.push_back(rec(u"z", 8, i + 1));
    Record longCode = rec(u"l");
    longCode.coded.assign(1005, 0);
    Record tooWide = rec(u"w", 33, 8);
    Record tooTall = rec(u"t", 8, 129);
    Bytes badTree = fbtSection({rec(u"a"), rec(u"b")});
    badTree[badTree.size() - 12 - 1 - 12 + 10] = 0; // leaf 0 skips to itself
    badTree[badTree.size() - 12 - 1 - 12 + 11] = 0;
    // Two leaves, then an inner node without children beside them under the root.
    Bytes childless = sectionHead("zelkfbt", '0');
    append(childless, tableHead(2));
    append(childless, record(rec(u"a")));
    append(childless, record(rec(u"b")));
    {
        Bytes t(6, 0);
        put16be(t, 4);
        t.resize(12, 0);
        put32be(t, 1);
        t.resize(32, 0);
        const int nodes[4][4] = {{-1, 3, 1, 0}, {-1, 3, 2, 0}, {-1, 3, -1, 0}, {0, -1, -1, 0}}; // child, parent, skip
        for (const auto& nd : nodes) {
            put32be(t, 0);
            put16be(t, unsigned(nd[0]) & 0xFFFF);
            put16be(t, 0);
            put16be(t, unsigned(nd[1]) & 0xFFFF);
            put16be(t, unsigned(nd[2]) & 0xFFFF);
        }
        t.push_back(255);
        append(childless, t);
    }
    struct Case {
        const char* name;
        Bytes data;
        int code;     // the failing section's internal-error code
        int message;  // code of the reader's own message, 0 for none
    };
    std::vector<Case> cases{
        {"magic", [] { Bytes b = container({}); b[0] = 'Z'; return b; }(), 0, 151},
        {"negative count", [] { Bytes b = container({}); b[11] = '/'; return b; }(), 0, 151},
        {"unknown tag", container({fbfSection({rec(u"1")}), sectionHead("zelkxyz")}), 0, 151},
        {"33 dictionaries", container({fbtSection(many)}), 7, 0},
        {"nine pattern sets", [] {
             std::vector<Bytes> sets;
             for (int i = 0; i < 9; ++i)
                 sets.push_back(patSection({rec(u"p")}, i % 2 + 1));
             return container(sets);
         }(), 8, 151},
        // Word-pattern records whose geometry lies: every one is refused before it is used.
        {"pattern columns not of the set's height", container({patSection({rec(u"p")}, 2)}), 8, 0x23},
        {"pattern planes over 512 bytes", [] {
             resgen::WordPattern p = pattern(u"p", 1);
             p.columns = 129;
             p.advance = 0;
             p.ink.assign(129 * 4, 0x10);
             p.tolerance = p.ink;
             return container({resgen::wordPatternSection({p}, 1)});
         }(), 8, 0x23},
        {"pattern box wider than the work columns", [] {
             resgen::WordPattern p = pattern(u"p", 1);
             p.columns = 60;
             p.ink.assign(60 * 4, 0x10);
             p.tolerance = p.ink;
             p.advance = 127;
             p.lead = 100; // 100 blank columns and 60 of ink: more than a set's 128
             return container({resgen::wordPatternSection({p}, 1)});
         }(), 8, 0x23},
        {"pattern text outside the charset", container({patSection({rec(u"\u2800")})}), 8, 0x23},
        {"pattern tolerance plane of another size", [] {
             Bytes b = patSection({rec(u"p")});
             // The second record's height (columns) is its head bytes 14-15.
             const size_t second = 12 + 20 + 26 + (b[12 + 20 + 24] << 8 | b[12 + 20 + 25]);
             b[second + 15] = 4;
             return container({b});
         }(), 8, 0x23},
        {"pattern head short", container({Bytes(sectionHead("zelkpat"))}), 8, 0x22},
        {"coded bitmap over 1004 bytes", container({fbtSection({longCode})}), 7, 35},
        {"prototype wider than a word", container({fbtSection({tooWide})}), 7, 35},
        {"prototype planes over 256 words", container({fbtSection({tooTall})}), 7, 35},
        {"tree walks in a circle", container({badTree}), 7, 151},
        {"childless node that is no prototype", container({childless}), 7, 151},
        // The tree's test bytes come last: its last end mark made a page byte, the tests run off.
        {"tree tests without an end mark", [] {
             Bytes b = fbtSection({rec(u"a"), rec(u"b")});
             b.back() = 0;
             return container({b});
         }(), 7, 151},
        {"fixed-pitch bitmap over its slot", container({fbfSection({rec(u"f", 32, 52)})}), 9, 151},
        {"topology 07", container({}, topology("07")), 41, 151},
        {"topology 08", container({}, topology("08")), 41, 151},
        {"topology flag", container({}, topology("09", '_', '2')), 41, 151},
        {"topology record over its block", container({}, topology("09", '7')), 41, 151},
        {"topology digits", container({}, topology("0x")), 41, 0},
    };
    for (auto& c : cases) {
        Loaded l(c.data);
        EXPECT_EQ(l.nn, nullptr) << c.name;
        EXPECT_EQ(l.file.closes, 1) << c.name;
        if (c.message) {
            EXPECT_TRUE(l.log.has(c.message, "Fail to read the ocr dictionary file.")) << c.name;
        }
        if (c.code) {
            char text[64];
            std::snprintf(text, sizeof text, "Internal Error: 0x1a40,192,0x%04x", c.code);
            EXPECT_TRUE(l.log.has(c.code, text)) << c.name;
        }
    }
}

// The prototypes' pixel planes against the rows packed a bit at a time: random bitmaps of every
// width a prototype can have (one to four row bytes), alone and with a stored reliability plane.
TEST(Container, PrototypePlanesAreTheRecordsRowsInTheWordsTopBits)
{
    struct Case {
        int width, height;
    };
    const Case sizes[] = { { 1, 5 }, { 7, 12 }, { 8, 1 }, { 9, 20 }, { 16, 33 }, { 17, 40 }, { 24, 9 }, { 25, 62 },
        { 31, 30 }, { 32, 32 } };
    std::mt19937 random(7);
    for (bool paired : { false, true }) {
        std::vector<Record> records;
        std::vector<Bytes> bitmaps;
        for (const Case& c : sizes)
            for (int copy = 0; copy < 3; ++copy) {
                Bytes rows(size_t(c.height) * size_t((c.width + 7) / 8));
                for (auto& b : rows)
                    b = uint8_t(random());
                records.push_back(Record { u"x", uint16_t(c.width), uint16_t(c.height), 0, { 0, 0, 0 },
                    resgen::encodeBitmap(rows, c.width, c.height) });
                bitmaps.push_back(rows);
            }
        Loaded l(container({ fbtSection(records, paired) }));
        ASSERT_NE(l.nn, nullptr) << paired;
        ASSERT_EQ(l.nn->nb_dico, int(std::size(sizes)));
        for (size_t i = 0; i < records.size(); ++i) {
            const int d = int(i / 3), index = int(i % 3);
            const int height = records[i].height, rowBytes = (records[i].width + 7) / 8;
            const uint32_t* planes = nngetpro(nullptr, l.nn->dico[d].ocrdata.get(), index, nullptr, nullptr);
            ASSERT_NE(planes, nullptr);
            for (int y = 0; y < height; ++y) {
                uint32_t expected = 0;
                for (int bit = 0; bit < 8 * rowBytes; ++bit)
                    if (bitmaps[i][size_t(y * rowBytes + bit / 8)] & (0x80 >> (bit % 8)))
                        expected |= 0x80000000u >> bit;
                EXPECT_EQ(planes[y], expected) << "record " << i << " row " << y;
                if (paired) { // the reliability record is written with the same bitmap
                    EXPECT_EQ(planes[height + y], expected) << "record " << i << " row " << y;
                }
            }
        }
    }
}

TEST(Container, EveryTruncationFailsCleanly)
{
    Bytes full = container({fbtSection({rec(u"a"), rec(u"b", 16, 4)}, true), patSection({rec(u"p")}),
                            fbfSection({rec(u"f")})},
                           topology("09", '2'));
    ASSERT_NE(Loaded(full).nn, nullptr);
    for (size_t n = 0; n < full.size(); n += (n < 2000 ? 1 : 97)) {
        Loaded l(Bytes(full.begin(), full.begin() + long(n)));
        EXPECT_EQ(l.nn, nullptr) << n;
        EXPECT_EQ(l.file.closes, 1) << n;
    }
}

TEST(Container, OpenFailureIsReported)
{
    MemoryFile f;
    f.failOpen = true;
    g_file = &f;
    LogCapture log;
    VekError error(log.logger(192));
    EXPECT_EQ(nn_init(&error, "x", memOpen, memClose, memRead), nullptr);
    EXPECT_TRUE(log.has(33, "Fail to open ocr dictionary file."));
    EXPECT_EQ(f.closes, 0);
    g_file = nullptr;
}

namespace {
int capture5(void* ctx, int owner, int severity, int code, const char* text)
{
    return LogCapture::deliver(ctx, owner, severity, code, text);
}
int status4(void* ctx, int owner, int severity, int code)
{
    return LogCapture::deliver(ctx, owner, severity, code, "");
}
} // namespace

TEST(ResourceExports, LoadAndDestroyThroughTheInterface)
{
    LogCapture log;
    VekLogger* logger = vekE_logger_create(capture5, &log);
    ASSERT_NE(logger, nullptr);
    ASSERT_EQ(vekE_logger_set_level(logger, 160), 0);
    EXPECT_EQ(vekE_load_ocr("/tmp/x/dict.ocr", memOpen, memClose, memRead, nullptr), nullptr);

    MemoryFile f;
    f.data = container({fbtSection({rec(u"a")})});
    g_file = &f;
    stt_ocrenv* ocr = vekE_load_ocr("/tmp/x/dict.ocr", memOpen, memClose, memRead, logger);
    ASSERT_NE(ocr, nullptr);
    ASSERT_GE(log.records.size(), 3u);
    EXPECT_EQ(log.records[0].text, "Start to load OCR resources into OCR environment: ");
    EXPECT_EQ(log.records[1].text, "/tmp/x/dict.ocr");
    EXPECT_EQ(log.records[2].text, "Finish to load OCR resources into OCR environment.");
    EXPECT_EQ(ocr->nn->nb_dico, 1);
    EXPECT_EQ(vekD_destroy_ocr(ocr), 0);
    EXPECT_EQ(log.records.back().text, "Finish to delete OCR environment.");

    // A broken container: the reader's message, then the interface's.
    log.records.clear();
    f = MemoryFile{};
    f.data = container({sectionHead("zelkbad")});
    EXPECT_EQ(vekE_load_ocr("d", memOpen, memClose, memRead, logger), nullptr);
    EXPECT_TRUE(log.has(151));
    EXPECT_TRUE(log.has(776, "Fail to load OCR resources."));

    // The status-callback form forwards errors only.
    LogCapture status;
    f = MemoryFile{};
    f.data = container({}, topology("08"));
    EXPECT_EQ(vekD_load_ocr("d", memOpen, memClose, memRead, status4, &status), nullptr);
    EXPECT_TRUE(status.has(151));
    EXPECT_TRUE(status.has(41));
    f = MemoryFile{};
    f.data = container({});
    stt_ocrenv* quiet = vekD_load_ocr("d", memOpen, memClose, memRead, status4, &status);
    ASSERT_NE(quiet, nullptr);
    EXPECT_EQ(vekD_destroy_ocr(quiet), 0);
    g_file = nullptr;
    vekE_logger_destroy(logger);
}
