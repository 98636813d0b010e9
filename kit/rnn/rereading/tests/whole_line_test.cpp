// A whole page bitmap or a zone read as one recurrent line, over a scripted engine whose result
// holders the test walks: what the new zone, line, words and blobs hold and how they are linked,
// how character texts are narrowed, the image handed to the engine, and the failures.
#include "rereading.h"
#include "ink/ink.h"
#include "reading/reading.h"

#include "image/image.h"
#include "vek_logger.h"
#include "vek_stages.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace rereading;

namespace
{

using Script = std::vector<std::vector<std::vector<std::wstring>>>; // lines, words, character texts

// What the scripted engine reads and what it was given.
struct Engine {
    Script script;
    int status = 0;
    bool noLine = false; // the result's text zone has no line
    int reads = 0, width = -1, height = -1, deletes = 0;
    std::vector<std::string> rows; // the image read, "#" black
};

struct Holder {
    Engine* engine = nullptr; // set by a successful read
};

Engine* of(roviv_engine* e) { return reinterpret_cast<Engine*>(e); }
Holder* of(void* r) { return static_cast<Holder*>(r); }
const Script* script(void* r) { return of(r)->engine ? &of(r)->engine->script : nullptr; }

// Identifiers: line l, word l * 1000 + w, character word * 1000 + c.
VekRecurrentReader scripted_walkers()
{
    VekRecurrentReader t;
    t.create_result = []() -> void* { return new Holder; };
    t.delete_result = [](void* r) {
        if (of(r)->engine)
            ++of(r)->engine->deletes;
        delete of(r);
    };
    t.read_one_line = [](roviv_engine* e, void* r, const uint8_t* bits, const uint8_t*, int w, int h, int bpr, int,
                         int) {
        Engine& E = *of(e);
        ++E.reads, E.width = w, E.height = h;
        E.rows.clear();
        for (int y = 0; y < h; ++y) {
            std::string row;
            for (int x = 0; x < w; ++x)
                row += (bits[size_t(y) * size_t(bpr) + size_t(x / 8)] & (0x80 >> (x % 8))) ? '#' : '.';
            E.rows.push_back(row);
        }
        if (E.status != 0)
            return E.status;
        of(r)->engine = &E;
        return 0;
    };
    t.first_page = [](void* r) { return script(r) ? 0 : -1; };
    t.first_text_zone = [](void* r, int) { return script(r) ? 0 : -1; };
    t.first_line = [](void* r, int) { return script(r) && !of(r)->engine->noLine && !script(r)->empty() ? 0 : -1; };
    t.next_line = [](void* r, int l) { return l + 1 < int(script(r)->size()) ? l + 1 : -1; };
    t.first_word = [](void* r, int l) { return (*script(r))[size_t(l)].empty() ? -1 : l * 1000; };
    t.next_word = [](void* r, int w) {
        return w % 1000 + 1 < int((*script(r))[size_t(w / 1000)].size()) ? w + 1 : -1;
    };
    t.first_blob = [](void* r, int w) {
        return (*script(r))[size_t(w / 1000)][size_t(w % 1000)].empty() ? -1 : w * 1000;
    };
    t.next_blob = [](void* r, int b) {
        const int w = b / 1000;
        return b % 1000 + 1 < int((*script(r))[size_t(w / 1000)][size_t(w % 1000)].size()) ? b + 1 : -1;
    };
    t.blob_value = [](void* r, int b, wchar_t* text, int room) {
        const int w = b / 1000;
        const std::wstring& v = (*script(r))[size_t(w / 1000)][size_t(w % 1000)][size_t(b % 1000)];
        const size_t n = std::min(v.size(), size_t(room - 1));
        std::copy(v.begin(), v.begin() + std::ptrdiff_t(n), text);
        text[n] = 0;
    };
    return t;
}

class ScriptedEngineReader : public LineReader
{
public:
    explicit ScriptedEngineReader(Engine& e) : engine_(e), table_(scripted_walkers()) {}
    int read(const LineImage&, RnnReading&) override { return -1; }
    std::unique_ptr<LineReader> clone() override { return nullptr; }
    roviv_engine* engine() override { return reinterpret_cast<roviv_engine*>(&engine_); }
    const VekRecurrentReader* walkers() override { return &table_; }

private:
    Engine& engine_;
    VekRecurrentReader table_;
};

struct Lists {
    stt_image image;
    stt_imcolor grey;
    ZoneList zones;
    CellList cells;
    LineList lines;
    WordList words;
    BlobList blobs;
    std::shared_ptr<VekLogger> logger = std::make_shared<VekLoggerFomrString>(160, 0, 1);
    VekError error{logger};
    Engine engine;
    ScriptedEngineReader reader{engine};

    // A page of 64 x 16 pixels with black pixels where `ink` says.
    void page(const std::vector<vek_rect>& ink)
    {
        image.width = 64, image.height = 16, image.bytes_per_row = 8, image.resolution = 300;
        image.storage.assign(size_t(image.bytes_per_row) * image.height, 0);
        image.data = image.storage.data();
        for (const vek_rect& r : ink)
            for (int y = r.y0; y < r.y1; ++y)
                for (int x = r.x0; x < r.x1; ++x)
                    image.data[size_t(y) * image.bytes_per_row + size_t(x / 8)] |= uint8_t(0x80 >> (x % 8));
    }
    std::unique_ptr<PosprocessWithROVIV> step()
    {
        return std::make_unique<PosprocessWithROVIV>(&error, reader, nullptr, image, grey, zones, cells, lines, words,
                                                     blobs, 50, 1);
    }
    std::u16string solution(int b) const
    {
        std::u16string t;
        for (int i = 0; i < BLOB_ALTERNATIVE_UNITS && blobs[b].alternatives[i]; ++i)
            t.push_back(char16_t(blobs[b].alternatives[i]));
        return t;
    }
    // The new line's words as their characters' solutions, "|" between characters, " " between words.
    std::u16string text_of_line(int l) const
    {
        std::u16string t;
        for (int w = lines[l].first_word; w != -1; w = words[w].next_in_line) {
            if (w != lines[l].first_word)
                t += u' ';
            for (int b = words[w].first_blob; b != -1; b = blobs[b].next_in_word) {
                if (b != words[w].first_blob)
                    t += u'|';
                t += solution(b);
            }
        }
        return t;
    }
};

} // namespace

TEST(WholeImageAsOneLine, ANewTextZoneHoldsTheReadingAsOneLine)
{
    const std::wstring forty(40, L'x');
    struct Case {
        const char* what;
        std::vector<vek_rect> ink;
        Script script;
        bool noLine = false;
        int status = 0;
        int answer;
        std::u16string text; // of the new line; "" with no line
        int width, height;   // of the image read; -1 none
    };
    const std::vector<Case> cases = {
        {"a line of two words", {{10, 20, 5, 8}}, {{{L"a", L"b"}, {L"c"}}}, false, 0, 0, u"a|b c", 10, 3},
        {"a character of 40 characters keeps 31 units", {{0, 3, 0, 2}}, {{{forty}}}, false, 0, 0,
         std::u16string(31, u'x'), 3, 2},
        {"a character beyond 16 bits keeps its low 16 bits", {{4, 9, 2, 12}}, {{{L"\U0001D49C"}}}, false, 0, 0,
         u"\xD49C", 5, 10},
        {"a multi-character text and an empty one", {{4, 9, 2, 12}}, {{{L"ffi", L""}}}, false, 0, 0, u"ffi|", 5, 10},
        {"every recurrent line's words go into the one line", {{0, 64, 0, 16}}, {{{L"a"}}, {{L"b"}, {L"c"}}}, false, 0,
         0, u"a b c", 64, 16},
        {"a word without characters", {{1, 2, 1, 2}}, {{{}, {L"z"}}}, false, 0, 0, u" z", 1, 1},
        {"a result whose zone has no line", {{10, 20, 5, 8}}, {{{L"a"}}}, true, 0, 0, u"", 10, 3},
        {"an empty image is not read", {}, {{{L"a"}}}, false, 0, 0, u"", -1, -1},
        {"a failing engine leaves the zone without a line", {{10, 20, 5, 8}}, {{{L"a"}}}, false, -10000, -2, u"", 10,
         3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Lists L;
        L.page(c.ink);
        L.engine.script = c.script;
        L.engine.noLine = c.noLine;
        L.engine.status = c.status;
        const int zonesBefore = L.zones.count;
        EXPECT_EQ(L.step()->recognize_whole_image_as_one_line(L.image), c.answer);
        ASSERT_EQ(L.zones.count, zonesBefore + 1);
        const int z = L.zones.last;
        const stt_zone& Z = L.zones[z];
        EXPECT_EQ(Z.type, ZONE_TEXT);
        EXPECT_EQ(L.engine.width, c.width);
        EXPECT_EQ(L.engine.height, c.height);
        // The line stays in the list with the zone as its parent, reached or not.
        ASSERT_EQ(L.lines.count, 1);
        const int l = L.lines.first;
        EXPECT_EQ(L.lines[l].parent, z);
        EXPECT_EQ(L.lines[l].next_in_parent, -1);
        if (c.noLine || c.ink.empty() || c.status != 0) {
            EXPECT_EQ(Z.first_child, -1);
            EXPECT_EQ(Z.nb_lines, 0);
            EXPECT_EQ(L.words.count, 0);
            continue;
        }
        EXPECT_EQ(Z.first_child, l);
        EXPECT_EQ(Z.nb_lines, 1);
        EXPECT_EQ(L.text_of_line(l), c.text);
        EXPECT_EQ(L.lines[l].leftmost_word(), L.lines[l].first_word);
        // Every new word and character: no rectangle, links both ways, no score, no prototype.
        for (int w = L.lines[l].first_word, prev = -1; w != -1; prev = w, w = L.words[w].next_in_line) {
            const word& W = L.words[w];
            EXPECT_EQ(W.line, l);
            EXPECT_EQ(W.left_in_line, prev);
            EXPECT_EQ(W.right_in_line, W.next_in_line);
            EXPECT_FALSE(W.rect.x0 || W.rect.x1 || W.rect.y0 || W.rect.y1);
            EXPECT_EQ(W.leftmost_blob, W.first_blob);
            EXPECT_EQ(W.first_partab, -1);
            EXPECT_EQ(W.rightmost_blob, -1);
            int n = 0;
            for (int b = W.first_blob; b != -1; b = L.blobs[b].next_in_word, ++n) {
                const sblob& B = L.blobs[b];
                EXPECT_EQ(B.word, w);
                EXPECT_EQ(B.left_in_word, -1);
                EXPECT_EQ(B.right_in_word, B.next_in_word);
                EXPECT_FALSE(B.rect.x0 || B.rect.x1 || B.rect.y0 || B.rect.y1);
                EXPECT_EQ(B.shape, -1);
                EXPECT_EQ(B.work_font, 100);
                EXPECT_EQ(B.fcolor, 0);
                EXPECT_EQ(B.bcolor, 1);
                EXPECT_EQ(B.language, 255);
                EXPECT_EQ(B.lexicon, -1);
                EXPECT_EQ(B.nb_alternatives, 0);
                EXPECT_EQ(B.weight_ocr[0], 0);
                EXPECT_EQ(B.point_size, 0);
                EXPECT_EQ(B.style, 0);
                EXPECT_EQ(B.kind, 0);
            }
            EXPECT_EQ(W.nb_blobs, n);
        }
    }
}

TEST(WholeImageAsOneLine, TheImageReadIsTheBoxOfTheBlackPixels)
{
    Lists L;
    L.page({{10, 12, 5, 6}, {18, 20, 7, 8}});
    L.engine.script = {{{L"a"}}};
    ASSERT_EQ(L.step()->recognize_whole_image_as_one_line(L.image), 0);
    EXPECT_EQ(L.engine.rows, (std::vector<std::string>{"##........", "..........", "........##"}));
}

TEST(WholeImageAsOneLine, FailuresAreReported)
{
    Lists L;
    L.page({{10, 20, 5, 8}});
    L.engine.status = -10000;
    EXPECT_EQ(L.step()->recognize_whole_image_as_one_line(L.image), -2);
    EXPECT_NE(L.logger->get_last_line().find("could not read the image as one line"), std::string::npos);
    EXPECT_EQ(L.engine.deletes, 0); // the holder the failed read left empty is deleted unwalked
}

TEST(WholeZoneAsOneLine, TheZoneBecomesATextZoneWithOneEmptyLine)
{
    struct Case {
        const char* what;
        int16_t type;
        vek_rect rect;
        bool grey;
        int status;
        int answer;
        int width, height; // of the image read; -1 none
    };
    const std::vector<Case> cases = {
        {"a text zone", ZONE_TEXT, {4, 20, 2, 10}, false, 0, 0, 16, 8},
        {"a table zone that held cells", ZONE_TABLE, {0, 32, 0, 16}, false, 0, 0, 32, 16},
        {"a zone reaching out of the image is read inside it", ZONE_TEXT, {20, 90, -5, 10}, false, 0, 0, 12, 10},
        {"a zone outside the image is not read", ZONE_TEXT, {40, 60, 0, 10}, false, 0, -2, -1, -1},
        {"a grey image is not read", ZONE_TEXT, {4, 20, 2, 10}, true, 0, -2, -1, -1},
        {"a failing engine", ZONE_TEXT, {4, 20, 2, 10}, false, -10000, -2, 16, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Lists L;
        L.engine.status = c.status;
        L.engine.script = {{{L"a"}}};
        const int z = L.zones.insert(-2);
        L.zones[z] = stt_zone{};
        L.zones[z].type = c.type;
        L.zones[z].rect = c.rect;
        // What the zone held before: two cells, or two lines.
        for (int i = 0; i < 2; ++i) {
            if (c.type == ZONE_TABLE) {
                const int k = L.cells.insert(-2);
                L.cells[k] = cell{};
                L.cells[k].zone = z;
                if (i == 0)
                    L.zones[z].first_child = k;
            } else {
                const int k = L.lines.insert(-2);
                L.lines[k] = line{};
                L.lines[k].parent = z;
                if (i == 0)
                    L.zones[z].first_child = k;
            }
        }
        L.zones[z].nb_lines = 2;
        common::BasicImage image(common::ImageSize{32, 16}, c.grey ? common::IMAGE_TYPE_GREY : common::IMAGE_TYPE_BINARY,
                                 300, 300);
        Holder* result = new Holder;
        line* record = nullptr;
        int index = -7;
        const int linesBefore = L.lines.count;
        EXPECT_EQ(L.step()->recognize_whole_zone_as_one_line(reinterpret_cast<roviv_ocr_result*>(result), z, &record,
                                                            L.zones[z], index, image),
                  c.answer);
        ASSERT_EQ(L.lines.count, linesBefore + 1);
        ASSERT_TRUE(L.lines.live(index));
        EXPECT_EQ(record, &L.lines[index]);
        const stt_zone& Z = L.zones[z];
        EXPECT_EQ(Z.type, ZONE_TEXT);
        EXPECT_EQ(Z.first_child, index);
        EXPECT_EQ(Z.nb_lines, 1);
        EXPECT_EQ(L.lines[index].parent, z);
        EXPECT_EQ(L.lines[index].first_word, -1);
        EXPECT_EQ(L.lines[index].leftmost_word(), -1);
        EXPECT_EQ(L.lines[index].next_in_parent, -1);
        EXPECT_EQ(L.words.count, 0);
        EXPECT_EQ(L.engine.width, c.width);
        EXPECT_EQ(L.engine.height, c.height);
        // The reading stays in the caller's holder.
        EXPECT_EQ(result->engine, c.answer == 0 ? &L.engine : nullptr);
        EXPECT_EQ(L.engine.deletes, 0);
        delete result;
    }
}
