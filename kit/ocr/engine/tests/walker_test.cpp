#include "fake_stages.h"
#include "quneocr.h"

#include <gtest/gtest.h>

namespace {

struct Page {
    stt_infos* env;
    Page()
    {
        env = vekD_create_vek(nullptr, nullptr);
        env->resolution = 300;
        env->input_resolution = 200;
        env->lines = std::make_shared<LineList>();
        env->words = std::make_shared<WordList>();
        env->blobs = std::make_shared<BlobList>();
        env->cells = std::make_shared<CellList>();
    }
    ~Page() { vekD_destroy_vek(env); }
    int blob(const std::vector<std::u16string>& texts, std::vector<uint16_t> ocr = {}, std::vector<uint16_t> lic = {},
             std::vector<uint16_t> typ = {})
    {
        int b = env->blobs->insert(-2);
        sblob r;
        int pos = 0;
        for (const auto& t : texts) {
            for (char16_t c : t)
                r.alternatives[pos++] = c;
            r.alternatives[pos++] = 0;
        }
        r.nb_alternatives = uint8_t(texts.size());
        for (size_t i = 0; i < ocr.size(); ++i)
            r.weight_ocr[i] = ocr[i];
        for (size_t i = 0; i < lic.size(); ++i)
            r.weight_lic[i] = lic[i];
        for (size_t i = 0; i < typ.size(); ++i)
            r.weight_typ[i] = typ[i];
        r.rect = {10, 22, 10, 22};
        (*env->blobs)[b] = r;
        return b;
    }
    int word(std::vector<int> blobs)
    {
        int w = env->words->insert(-2);
        ::word r;
        r.first_blob = blobs.empty() ? -1 : blobs[0];
        for (size_t i = 0; i + 1 < blobs.size(); ++i)
            (*env->blobs)[blobs[i]].next_in_word = blobs[i + 1];
        (*env->words)[w] = r;
        return w;
    }
};

} // namespace

extern "C" int vek_get_blob_alternative(stt_infos*, uint16_t, uint16_t, uint16_t*, uint8_t*);
extern "C" int vek_write_one(stt_infos*, uint16_t, const uint16_t*);
extern "C" int vek_get_blob_supscript(stt_infos*, int);
extern "C" int vek_get_cell_coordinates(stt_infos*, int, int*, int*, int*, int*);

TEST(Walkers, AlternativesAndTheirWeights)
{
    Page p;
    int none = p.blob({});
    int two = p.blob({u"a", u"o"}, {200, 120}, {30, 5}, {10, 7});
    uint16_t text[32], sum, ocr, typ, lic;
    EXPECT_EQ(vek_get_blob_nbr_alternatives(p.env, none), 1);
    ASSERT_EQ(vek_get_blob_context_alternative(p.env, none, 0, text, &sum, &ocr, &typ, &lic), 0);
    EXPECT_EQ(text[0], 0x1F);
    EXPECT_EQ(sum, 765);
    EXPECT_EQ(vek_get_blob_context_alternative(p.env, none, 1, text, &sum, &ocr, &typ, &lic), -1);
    ASSERT_EQ(vek_get_blob_context_alternative(p.env, two, 1, text, &sum, &ocr, &typ, &lic), 0);
    EXPECT_EQ(text[0], u'o');
    EXPECT_EQ(ocr, 120);
    EXPECT_EQ(typ, 7);
    EXPECT_EQ(lic, 5);
    EXPECT_EQ(sum, 132);
    (*p.env->blobs)[two].weight_ocr[0] = 300;
    uint8_t weight;
    ASSERT_EQ(vek_get_blob_alternative(p.env, uint16_t(two), 0, text, &weight), 0);
    EXPECT_EQ(weight, 255);
}

TEST(Walkers, TextsCoordinatesAndStyles)
{
    Page p;
    int a = p.blob({u"a"}), b = p.blob({u"b"}), c = p.blob({u"c"});
    int w1 = p.word({a, b}), w2 = p.word({c});
    (*p.env->words)[w1].next_in_line = w2;
    int l = p.env->lines->insert(-2);
    (*p.env->lines)[l].first_word = w1;
    wchar_t buffer[8];
    EXPECT_EQ(vek_get_word_solution(p.env, w1, buffer, 2), -1);
    ASSERT_EQ(vek_get_word_solution(p.env, w1, buffer, 3), 0);
    EXPECT_EQ(std::wstring(buffer), L"ab");
    ASSERT_EQ(vek_get_line_solution(p.env, l, buffer, 8), 0);
    EXPECT_EQ(std::wstring(buffer), L"ab c");

    int x0, x1, y0, y1;
    ASSERT_EQ(vek_get_blob_coordinates(p.env, a, &x0, &x1, &y0, &y1), 0);
    EXPECT_EQ(x0, 6);
    EXPECT_EQ(x1, 15);
    (*p.env->blobs)[a].rect.x1 = 10;
    EXPECT_EQ(vek_get_blob_coordinates(p.env, a, &x0, &x1, &y0, &y1), -1);

    int cell = p.env->cells->insert(-2);
    (*p.env->cells)[cell].rect = {12, 13, 12, 13};
    ASSERT_EQ(vek_get_cell_coordinates(p.env, cell, &x0, &x1, &y0, &y1), 0);
    EXPECT_EQ(x0, 8);
    EXPECT_EQ(x1, 9);

    (*p.env->blobs)[b].style = 0xC0;
    EXPECT_EQ(vek_get_blob_supscript(p.env, b), -1);
    std::u16string twenty(20, u'z');
    EXPECT_EQ(vek_write_one(p.env, uint16_t(c), reinterpret_cast<const uint16_t*>(twenty.c_str())), -1); // its shape
    uint16_t solution[32];
    vek_get_blob_solution(p.env, uint16_t(c), solution);
    EXPECT_EQ(std::u16string(reinterpret_cast<char16_t*>(solution)), std::u16string(15, u'z'));
    const uint16_t empty[] = {0};
    EXPECT_EQ(vek_write_one(p.env, uint16_t(c), empty), -1);
    EXPECT_EQ(vek_get_zone_next(p.env, 5), -1);
    EXPECT_EQ(vek_get_zone_first(nullptr), -3);
}

#include "vek_format_records.h"
#include "vek_walkers.h"

extern "C" int vek_get_blob_dir(stt_infos*, int, int*);
extern "C" int vek_get_blob_pentab(stt_infos*, int, int*);
extern "C" int vek_get_blob_language(stt_infos*, int, int*);
extern "C" int vek_get_page_language(stt_infos*, int*);
extern "C" int vek_get_number_of_shapes(stt_infos*);
extern "C" int vek_get_line_pstyle(stt_infos*, int, int);

// The engine's own stages read lists that belong to no environment: nothing is converted.
TEST(Walkers, ListLevelReadsListsOfNoEnvironment)
{
    BlobList blobs;
    WordList words;
    LineList lines;
    int a = blobs.insert(-2), b = blobs.insert(-2);
    blobs[a].alternatives[0] = u'h';
    blobs[a].nb_alternatives = 1;
    blobs[a].rect = {10, 22, 10, 22};
    blobs[a].weight_ocr[0] = 300;
    blobs[a].shape = 7;
    blobs[a].next_in_word = b;
    int w = words.insert(-2);
    words[w].first_blob = a;
    int l = lines.insert(-2);
    lines[l].first_word = w;

    wchar_t text[8];
    ASSERT_EQ(vek_sg_get_line_solution(&lines, &words, &blobs, l, text, 8), 0);
    EXPECT_EQ(std::wstring(text), L"h\x1F"); // a blob without text reads U+001F
    int x0, x1, y0, y1;
    ASSERT_EQ(vek_sg_get_blob_coordinates(&blobs, a, &x0, &x1, &y0, &y1), 0);
    EXPECT_EQ(x0, 10);
    EXPECT_EQ(x1, 22);
    uint16_t one[32];
    uint8_t weight = 0;
    ASSERT_EQ(vek_sg_get_blob_alternative(&blobs, a, 0, one, &weight), 0);
    EXPECT_EQ(weight, 300 & 0xFF); // the internal reader hands the low byte
    EXPECT_EQ(vek_sg_read_one(&blobs, uint16_t(a), one), 7);
    EXPECT_EQ(vek_sg_write_weight(&blobs, uint16_t(a), 9), 7);
    EXPECT_EQ(blobs[a].weight_ocr[0], 9);
    EXPECT_EQ(vek_sg_read_number(&blobs, uint16_t(b)), -1);
    EXPECT_EQ(vek_sg_get_blob_first(nullptr), -3);

    // Table size from the top-left cell's chain; a table without cells has one column.
    ZoneList zones;
    CellList cells;
    int table = zones.insert(-2);
    zones[table].type = ZONE_TABLE;
    int count = 0;
    ASSERT_EQ(vek_sg_get_table_ncols(&zones, table, &cells, &count), 0);
    EXPECT_EQ(count, 1);
    int previous = -1;
    for (int col : {0, 1, 2}) {
        int c = cells.insert(-2);
        cells[c].col_first = cells[c].col_last = int16_t(col);
        if (previous == -1)
            zones[table].first_child = c;
        else
            cells[previous].right_in_zone = c;
        previous = c;
    }
    ASSERT_EQ(vek_sg_get_table_ncols(&zones, table, &cells, &count), 0);
    EXPECT_EQ(count, 3);
    int text_zone = zones.insert(-2);
    EXPECT_EQ(vek_sg_get_table_nrows(&zones, text_zone, &cells, &count), -1);
}

// A side gives its own row and ends or its extended ones; a missing list, side or output is
// refused.
TEST(Walkers, SideCoordinatesAsFoundAndExtended)
{
    SideList sides;
    const int s = sides.insert(-2);
    sides[s].y = 5, sides[s].x0 = 10, sides[s].x1 = 40;
    sides[s].ext_y = 4, sides[s].ext_x0 = 2, sides[s].ext_x1 = 60;
    using Reader = int (*)(const SideList*, int, int*, int*, int*);
    struct Case {
        const char* name;
        Reader read;
        int y, x0, x1;
    } cases[] = {
        { "as found", vek_sg_get_side_coordinates, 5, 10, 40 },
        { "extended", vek_sg_get_side_coordinates_ext, 4, 2, 60 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int y = -1, x0 = -1, x1 = -1;
        ASSERT_EQ(c.read(&sides, s, &y, &x0, &x1), 0);
        EXPECT_EQ(y, c.y);
        EXPECT_EQ(x0, c.x0);
        EXPECT_EQ(x1, c.x1);
        EXPECT_EQ(c.read(nullptr, s, &y, &x0, &x1), -3);
        EXPECT_EQ(c.read(&sides, s + 1, &y, &x0, &x1), -1);
        EXPECT_EQ(c.read(&sides, s, &y, nullptr, &x1), -1);
    }
}

namespace {
int g_first_language = 0;
int first_language(roviv_engine*, int n) { return n == 0 ? g_first_language : -1; }
int prototypes(const VekError*, stt_al*) { return 42; }
} // namespace

TEST(Walkers, BlobAttributesAndLanguagesByScript)
{
    VekStages table = fakes::all();
    table.roviv_get_nth_language = first_language;
    table.vek_al_nbr_key_pro = prototypes;
    fakes::Installed stages(table);
    Page p;
    int b = p.blob({u"x"});
    (*p.env->blobs)[b].dir = 2;
    (*p.env->blobs)[b].pentab = 5;
    int v = 0;
    ASSERT_EQ(vek_get_blob_dir(p.env, b, &v), 0);
    EXPECT_EQ(v, 2);
    ASSERT_EQ(vek_get_blob_pentab(p.env, b, &v), 0);
    EXPECT_EQ(v, 5);
    EXPECT_EQ(vek_get_blob_dir(p.env, b + 1, &v), -3); // any failure is -3
    EXPECT_EQ(vek_get_blob_language(p.env, b + 1, &v), -3);

    // A blob without its own language takes the page's where the script gives one.
    p.env->roviv_language = 12;
    p.env->asian_language = 56;
    struct Case {
        int script, blobLanguage, status, language;
    };
    for (Case c : {Case{3, 0, 0, 12}, Case{1, 0, 0, 56}, Case{0, 0, 0, 0}, Case{4, 0, -3, 0}, Case{3, 9, 0, 9}}) {
        p.env->script = int16_t(c.script);
        (*p.env->blobs)[b].language = uint8_t(c.blobLanguage);
        int language = 0;
        EXPECT_EQ(vek_get_blob_language(p.env, b, &language), c.status) << c.script;
        EXPECT_EQ(language, c.language) << c.script;
    }
    // Script 4 reads the attached recurrent-network engine's first language.
    p.env->script = 4;
    int language = -1;
    EXPECT_EQ(vek_get_page_language(p.env, &language), -3);
    g_first_language = 31;
    p.env->roviv = reinterpret_cast<roviv_engine*>(&g_first_language);
    EXPECT_EQ(vek_get_page_language(p.env, &language), 0);
    EXPECT_EQ(language, 31);
    p.env->roviv = nullptr;

    EXPECT_EQ(vek_get_number_of_shapes(p.env), 42);
    EXPECT_EQ(vek_get_number_of_shapes(nullptr), -3);
}

// Both paragraph pools are read by the same list-level functions.
TEST(FormatWalkers, LineStyleThroughItsParagraphAndTheFormattedParent)
{
    Page p;
    p.env->format = std::make_shared<VekFormatPools>();
    auto& f = *p.env->format;
    int formatted = f.fparags.insert(-2);
    f.fparags[formatted].pstyle = 4;
    int plain = f.parags.insert(-2);
    f.parags[plain].pstyle = 2;
    f.parags[plain].parent = formatted;
    int l = p.env->lines->insert(-2);
    (*p.env->lines)[l].parag = plain;
    (*p.env->lines)[l].first_word = -1;
    f.parags[plain].first_child = l;
    EXPECT_EQ(vek_get_line_pstyle(p.env, 0, l), 2);
    EXPECT_EQ(vek_get_line_pstyle(p.env, 1, l), 4);
    EXPECT_EQ(vek_sg_get_parag_first_line(&f.parags, plain), l);
    EXPECT_EQ(vek_sg_get_parag_parent(&f.parags, plain), formatted);
    f.parags[plain].parent = -1;
    EXPECT_EQ(vek_get_line_pstyle(p.env, 1, l), -1);
    EXPECT_EQ(vek_get_line_pstyle(nullptr, 0, l), -3);
}

extern "C" int vek_get_pstyle_margin_left(stt_infos*, int, int*);
extern "C" int vek_get_pstyle_line_height(stt_infos*, int, int*);
extern "C" int vek_get_partab_width(stt_infos*, int, int*);
extern "C" int vek_get_gshape_first(stt_infos*);
extern "C" int vek_get_page_margin_right(stt_infos*, int*);

// The list-level format readers give working pixels; the exported ones the caller's.
TEST(FormatWalkers, ListLevelReadersDoNotConvert)
{
    Page p; // 300 dpi working, 200 dpi input
    p.env->format = std::make_shared<VekFormatPools>();
    auto& f = *p.env->format;
    int s = f.pstyles.insert(-2);
    f.pstyles[s].margin_left = 31;
    f.pstyles[s].line_height = -5;
    int t = f.partabs.insert(-2);
    f.partabs[t].left = 10;
    f.partabs[t].right = 41;
    int v = 0;
    ASSERT_EQ(vek_sg_get_pstyle_margin_left(&f.pstyles, s, &v), 0);
    EXPECT_EQ(v, 31);
    ASSERT_EQ(vek_get_pstyle_margin_left(p.env, s, &v), 0);
    EXPECT_EQ(v, 20); // rounded down
    ASSERT_EQ(vek_sg_get_partab_width(&f.partabs, t, &v), 0);
    EXPECT_EQ(v, 31);
    ASSERT_EQ(vek_get_partab_width(p.env, t, &v), 0);
    EXPECT_EQ(v, 21); // rounded up
    // A negative line height is written as stored and answered -1, unconverted.
    EXPECT_EQ(vek_get_pstyle_line_height(p.env, s, &v), -1);
    EXPECT_EQ(v, -5);
    EXPECT_EQ(vek_sg_get_pstyle_margin_left(nullptr, s, &v), -1);
    EXPECT_EQ(vek_get_gshape_first(p.env), -1); // an empty graphic-shape list
    p.env->gshapes.reset();
    EXPECT_EQ(vek_get_gshape_first(p.env), -3);

    // The right margin is measured from the page's right edge over the zones' new rectangles.
    p.env->width = 600;
    p.env->zones = std::make_shared<ZoneList>();
    int z = p.env->zones->insert(-2);
    (*p.env->zones)[z].rect = {100, 450, 10, 20};
    (*p.env->zones)[z].new_delta[1] = 30;
    ASSERT_EQ(vek_sg_get_page_margin_right(p.env->zones.get(), 600, &v), 0);
    EXPECT_EQ(v, 120);
    ASSERT_EQ(vek_get_page_margin_right(p.env, &v), 0);
    EXPECT_EQ(v, 80);
}
