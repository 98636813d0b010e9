#include "image/font_extractor.h"
#include "image/font_face.h"
#include "image/text_stamping.h"

#include <boost/filesystem/operations.hpp>
#include <gtest/gtest.h>

#include <fstream>
#include <string>

using namespace common;
namespace fs = boost::filesystem;

namespace {

const fs::path SERIF = fs::path(FONT_DIR) / "liberation/LiberationSerif-Regular.ttf";
const fs::path SANS = fs::path(FONT_DIR) / "liberation/LiberationSans-Regular.ttf";
const fs::path DEJAVU = fs::path(FONT_DIR) / "dejavu/DejaVuSans.ttf";
const Language ENGLISH_LANGUAGE{ENGLISH};

// The text of the kit failure that f throws; empty when it throws none.
std::string kit_error_text(auto&& f)
{
    try {
        f();
    } catch (const common::KitError& e) {
        return e.what();
    }
    return "";
}

// FreeType's own view of a glyph at a size and resolution, for comparison.
struct Reference {
    FontFace font;
    FT_Face face;
    Reference(const fs::path& file, int points, unsigned dpi) : font(file.string()), face(font.face())
    {
        FT_Set_Char_Size(face, 0, points * 64, dpi, dpi);
    }
    uint32_t index(wchar_t c) const { return FT_Get_Char_Index(face, FT_ULong(c)); }
    FT_Glyph_Metrics metrics(uint32_t glyph) const
    {
        FT_Load_Glyph(face, glyph, 0);
        return face->glyph->metrics;
    }
    // Width, rows and black pixels of the monochrome bitmap.
    std::tuple<int, int, int> bitmap(uint32_t glyph) const
    {
        FT_Load_Glyph(face, glyph, 0);
        FT_Render_Glyph(face->glyph, FT_RENDER_MODE_MONO);
        const FT_Bitmap& b = face->glyph->bitmap;
        int black = 0;
        for (unsigned y = 0; y < b.rows; ++y)
            for (unsigned x = 0; x < b.width; ++x)
                black += (b.buffer[y * unsigned(b.pitch) + x / 8] >> (7 - x % 8)) & 1;
        return {int(b.width), int(b.rows), black};
    }
};

struct Fixture : ::testing::Test {
    SampleFromFontsExtractor extractor;
    std::wstring serif;
    void SetUp() override
    {
        ASSERT_TRUE(fs::exists(SERIF)) << "fonts-liberation is needed";
        serif = extractor.declare_font(SERIF, 0);
    }
    SampleFromFontsExtractor::GlyphsIndexAndOffsets glyphs(const std::wstring& text, int points, int per_space = 1)
    {
        return extractor.get_glyph_indexes(text, points, false, serif, ENGLISH_LANGUAGE, per_space);
    }
};

using Fonts = Fixture;

} // namespace

TEST_F(Fonts, DeclaringNamesTheFaceAndOpensNothing)
{
    EXPECT_EQ(serif, L"LiberationSerif-Regular.ttf.0");
    EXPECT_EQ(extractor.declare_font("/nowhere/times.ttf", 0), L"times.ttf.0");
    EXPECT_EQ(extractor.declare_font("/nowhere/times.ttf", 0), L"times.ttf.0");
    EXPECT_EQ(SampleFromFontsExtractor::create_unique_key_name("a.ttc", 3), "a.ttc.3");
    // Only using a name opens its file.
    for (int attempt = 0; attempt < 2; ++attempt) {
        const auto message = kit_error_text([&] { extractor.get_or_load_face(L"times.ttf.0", 12); });
        EXPECT_NE(message.find("could not be opened or read"), std::string::npos) << message;
        EXPECT_EQ(message.rfind("error in file /nowhere/times.ttf\n", 0), 0u) << message;
    }
    const auto never = kit_error_text([&] { extractor.get_or_load_face(L"never.ttf.0", 12); });
    EXPECT_NE(never.find("could not be opened or read"), std::string::npos);
}

TEST_F(Fonts, UnsupportedFileFormat)
{
    const fs::path text = fs::temp_directory_path() / fs::unique_path("qune-font-%%%%.ttf");
    std::ofstream(text.string()) << "this is not a font at all, just a few words of text";
    const auto name = extractor.declare_font(text, 0);
    const auto message = kit_error_text([&] { extractor.get_or_load_face(name, 12); });
    EXPECT_NE(message.find("it appearsthat its font format is unsupported"), std::string::npos) << message;
    EXPECT_EQ(kit_error_text([&] { FaceInfo::get_number_of_faces_in_font_file(nullptr, "/nowhere/x.ttf"); }),
        "Could not load the font: /nowhere/x.ttf");
    fs::remove(text);
}

TEST_F(Fonts, DeclaringByFamilyAndStyle)
{
    EXPECT_EQ(extractor.declare_font(SANS, "Liberation Sans", "Regular"), L"LiberationSans-Regular.ttf.0");
    EXPECT_EQ(extractor.declare_font(SANS, "Liberation Sans", ""), L"LiberationSans-Regular.ttf.0");
    EXPECT_EQ(extractor.declare_font(SANS, "Liberation Sans", "Bold"), L"");
    EXPECT_EQ(extractor.declare_font(SANS, "Times", ""), L"");

    FT_Face face = nullptr;
    const std::wstring family = L"Liberation Sans", wrong = L"Bold";
    EXPECT_TRUE(extractor.get_and_load_specific_font(face, SANS, &family, nullptr));
    EXPECT_STREQ(face->family_name, "Liberation Sans");
    EXPECT_FALSE(extractor.get_and_load_specific_font(face, SANS, &family, &wrong));
    EXPECT_NE(face, nullptr); // the last face tried
}

TEST_F(Fonts, TableReadersMatchTheFace)
{
    FaceInfo& info = extractor.get_or_load_face_info(serif, 12);
    int16_t em, x0, y0, x1, y1, angle, position, thickness, xh, cap, ascent, descent;
    ASSERT_TRUE(info.get_ttheader_infos(em, x0, y0, x1, y1));
    EXPECT_EQ(em, info.face->units_per_EM);
    EXPECT_EQ(x0, info.face->bbox.xMin);
    EXPECT_EQ(y1, info.face->bbox.yMax);
    ASSERT_TRUE(info.get_ttpostcript_infos(angle, position, thickness));
    EXPECT_EQ(angle, 0);
    EXPECT_EQ(position - thickness / 2, info.face->underline_position); // FreeType gives the centre
    EXPECT_EQ(thickness, info.face->underline_thickness);
    ASSERT_TRUE(info.get_ttos2_infos(xh, cap, ascent, descent));
    EXPECT_GT(cap, xh);
    EXPECT_GT(xh, 0);
    EXPECT_GT(ascent, 0);

    const auto italic = extractor.declare_font(fs::path(FONT_DIR) / "liberation/LiberationSerif-Italic.ttf", 0);
    ASSERT_TRUE(extractor.get_or_load_face_info(italic, 12).get_ttpostcript_infos(angle, position, thickness));
    EXPECT_LT(angle, 0); // whole degrees of a backward slant
}

TEST_F(Fonts, ResolutionChangesDropFaces)
{
    FaceInfo* at300 = &extractor.get_or_load_face_info(serif, 12);
    extractor.setResolution(300);
    EXPECT_EQ(&extractor.get_or_load_face_info(serif, 12), at300);
    EXPECT_EQ(at300->face->size->metrics.y_ppem, 50); // 12 pt at 300 dpi
    extractor.setResolution(150);
    EXPECT_EQ(extractor.get_or_load_face(serif, 12)->size->metrics.y_ppem, 25);
}

TEST_F(Fonts, TextToGlyphIndexesAndBack)
{
    const Reference ref(SERIF, 12, 300);
    const auto g = glyphs(L"a b", 12, 3);
    EXPECT_EQ(g.indexes, (GlyphIndexes{ref.index('a'), ref.index(' '), ref.index(' '), ref.index(' '), ref.index('b')}));
    EXPECT_TRUE(g.offsets.empty());
    EXPECT_TRUE(glyphs(L"", 12).indexes.empty());
    EXPECT_EQ(glyphs(L"a\u4E00b", 12).indexes, (GlyphIndexes{ref.index('a'), 0, ref.index('b')}));

    EXPECT_EQ(extractor.get_charcodes(glyphs(L"Hamburg2024", 12).indexes, 12, serif), L"Hamburg2024");
    // Space and no-break space share a glyph: the later character keeps it.
    EXPECT_EQ(extractor.get_charcodes(glyphs(L" ", 12).indexes, 12, serif), L"\u00a0");
    EXPECT_EQ(extractor.get_charcodes({0, 999999}, 12, serif), std::wstring(2, L'\0'));
    EXPECT_TRUE(extractor.is_character_in_font(L'\u00e9', extractor.get_or_load_face(serif, 12)));
    EXPECT_FALSE(extractor.is_character_in_font(L'\u4E00', extractor.get_or_load_face(serif, 12)));

    const auto layout = kit_error_text([&] { extractor.get_glyph_indexes(L"x", 12, true, serif, Language(THAI), 1); });
    EXPECT_EQ(layout,
        "Default GlyphLayoutEngine is not implementing the glyph layout. An actual engine must be "
        "instantiated.");
    EXPECT_NE(kit_error_text(
                  [&] { extractor.get_glyph_indexes_and_offsets_from_hb(L"x", 12, true, serif, ENGLISH_LANGUAGE, 1); }),
        "");
}

TEST_F(Fonts, SingleCharacterLookUp)
{
    const Reference ref(DEJAVU, 10, 300);
    const auto dejavu = extractor.declare_font(DEJAVU, 0);
    bool rotated = true;
    EXPECT_EQ(extractor.get_glyph_index(L'a', 10, dejavu, ENGLISH_LANGUAGE, false, false, rotated), ref.index('a'));
    EXPECT_FALSE(rotated);
    // Vertical: no rotated form and a driver without substitution tables give nothing.
    EXPECT_EQ(extractor.get_glyph_index(L'a', 10, dejavu, ENGLISH_LANGUAGE, true, false, rotated), 0u);
    EXPECT_EQ(extractor.get_glyph_index(L'a', dejavu, false, false), 0u);
    EXPECT_EQ(extractor.get_glyph_index(L'a', dejavu, true, false), ref.index('a'));
    // An Arabic presentation form is looked up as its regular letter.
    ASSERT_NE(ref.index(0x0627), 0u);
    EXPECT_EQ(extractor.get_glyph_index(wchar_t(0xFE8E), dejavu, true, false), ref.index(0x0627));
    EXPECT_EQ(extractor.get_glyph_index(L'\u4E00', dejavu, true, false), 0u);
}

TEST_F(Fonts, OneGlyphMatchesFreeTypesBitmap)
{
    const Reference ref(SERIF, 20, 300);
    for (wchar_t c : std::wstring(L"AgQ\u00e9%")) {
        const auto [w, rows, black] = ref.bitmap(ref.index(c));
        auto sample = extractor.extract_sample_character(c, 20, false, 0, serif, 0, 0, 0, false, 1, true);
        ASSERT_TRUE(sample) << int(c);
        EXPECT_EQ(sample->width(), w);
        EXPECT_EQ(sample->height(), rows);
        EXPECT_EQ(sample->nb_black_pixels(), black);
        EXPECT_EQ(sample->x_resolution(), 300);

        SampleFromFontsExtractor::Box box;
        double advance = 0, vertical = 0;
        ASSERT_TRUE(extractor.extract_sample_character(c, 20, serif, box, advance, vertical, false, true, false));
        const auto m = ref.metrics(ref.index(c));
        EXPECT_DOUBLE_EQ(advance, m.horiAdvance / 64.0);
        EXPECT_DOUBLE_EQ(box.right() - box.left(), m.width / 64.0);
        EXPECT_DOUBLE_EQ(box.bottom(), m.horiBearingY / 64.0);
    }
    EXPECT_FALSE(extractor.extract_sample_character_from_index(0, 20, false, 0, serif, 0, 0, 0, false, 1));
    EXPECT_FALSE(extractor.extract_sample_character_from_index(ref.index(' '), 20, false, 0, serif, 0, 0, 0, false, 1));
}

TEST_F(Fonts, GlyphEffects)
{
    const Reference ref(SERIF, 20, 300);
    const uint32_t l = ref.index('l');
    auto plain = extractor.extract_sample_character_from_index(l, 20, false, 0, serif, 0, 0, 0, false, 1);
    auto italic = extractor.extract_sample_character_from_index(l, 20, false, 0, serif, 0, 0, 0, true, 1);
    auto bold = extractor.extract_sample_character_from_index(l, 20, true, 0, serif, 0, 0, 0, false, 1);
    auto blurred = extractor.extract_sample_character_from_index(l, 20, false, 0, serif, 1, 0, 0, false, 1);
    auto turned = extractor.extract_sample_character_from_index(l, 20, false, 1.5707963, serif, 0, 0, 0, false, 1);
    ASSERT_TRUE(plain && italic && bold && blurred && turned);
    EXPECT_GE(italic->width(), plain->width() + 5);
    EXPECT_GT(bold->nb_black_pixels(), plain->nb_black_pixels());
    EXPECT_EQ(blurred->width(), plain->width() + 6); // sigma 1 pads 3 pixels a side
    EXPECT_EQ(blurred->height(), plain->height() + 6);
    EXPECT_NEAR(turned->width(), plain->height(), 2);
    EXPECT_NEAR(turned->height(), plain->width(), 2);
    // A blur that leaves nothing black gives the empty result.
    const uint32_t dot = ref.index('.');
    EXPECT_FALSE(extractor.extract_sample_character_from_index(dot, 2, false, 0, serif, 6, 0, 0, false, 1));

    // Darkening draws twice from the extractor's generator, and only when asked.
    const int64_t before = extractor.random_state().state;
    extractor.extract_sample_character_from_index(l, 20, false, 0, serif, 0, 0, 0, false, 1);
    EXPECT_EQ(extractor.random_state().state, before);
    auto darker = extractor.extract_sample_character_from_index(l, 20, false, 0, serif, 0, 0, 0, false, 2);
    int64_t expected = before;
    Randomizer::step(expected);
    Randomizer::step(expected);
    EXPECT_EQ(extractor.random_state().state, expected);
    EXPECT_GE(darker->nb_black_pixels(), plain->nb_black_pixels());

    // A clone repeats the same samples.
    auto copy = extractor.clone();
    auto a = extractor.extract_sample_character_from_index(l, 20, false, 0, serif, 0, 0, 0, false, 0.5);
    auto b = copy->extract_sample_character_from_index(l, 20, false, 0, serif, 0, 0, 0, false, 0.5);
    EXPECT_TRUE(*a == *b);
}

TEST_F(Fonts, LineBoxesAndAdvancesFollowFreeType)
{
    const Reference ref(SERIF, 12, 300);
    const std::wstring text = L"AVATAR Hamburg";
    const auto g = glyphs(text, 12);
    SampleFromFontsExtractor::Point start, end;
    std::vector<SampleFromFontsExtractor::Box> boxes;
    auto line = extractor.extract_sample_characters_from_indices(g, 12, false, serif, 0, 0, 0, false, 1, 1, 0, 1, false,
                                                                 start, end, boxes, 0);
    ASSERT_TRUE(line);
    ASSERT_EQ(boxes.size(), text.size());

    // Independently: the pen, kerning included, and the extremes of the glyphs.
    long pen = 0, top = 0, bottom = 0;
    std::vector<long> pens;
    for (size_t i = 0; i < g.indexes.size(); ++i) {
        if (i > 0) {
            FT_Vector k;
            FT_Get_Kerning(ref.face, g.indexes[i - 1], g.indexes[i], FT_KERNING_DEFAULT, &k);
            pen += k.x / 64;
        }
        pens.push_back(pen);
        const auto m = ref.metrics(g.indexes[i]);
        top = std::max(top, long(m.horiBearingY / 64));
        bottom = std::min(bottom, long((m.horiBearingY - m.height) / 64));
        pen += m.horiAdvance / 64;
    }
    EXPECT_EQ(end.x, double(pen));
    EXPECT_EQ(start.y, double(top));
    EXPECT_EQ(line->height(), top - bottom);
    EXPECT_NE(pens[1] - pens[0], ref.metrics(g.indexes[0]).horiAdvance / 64); // "AV" is kerned
    int ink = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == L' ')
            continue;
        const auto m = ref.metrics(g.indexes[i]);
        const auto [w, rows, black] = ref.bitmap(g.indexes[i]);
        ink += black;
        EXPECT_EQ(boxes[i].left(), double(pens[i] + m.horiBearingX / 64)) << i;
        EXPECT_NEAR(boxes[i].right() - boxes[i].left(), w, 1) << i;
        EXPECT_EQ(boxes[i].bottom() - boxes[i].top(), rows) << i;
        EXPECT_NEAR(boxes[i].top(), double(top - m.horiBearingY / 64), 1) << i;
        EXPECT_LE(boxes[i].right(), line->width() - 1);
    }
    // Glyphs of this line do not overlap, so every bitmap pixel is on the line.
    EXPECT_EQ(line->nb_black_pixels(), ink);

    // describe_character_sequence places the same glyphs without kerning and without drawing.
    int height = 0, width = 0;
    const auto described = extractor.describe_character_sequence(glyphs(L"Hamburg", 12).indexes, 12, false, serif, 0, 0,
                                                                 0, false, 0, 0, start, end, height, width);
    ASSERT_EQ(described.size(), 7u);
    EXPECT_EQ(height, line->height());
    EXPECT_EQ(start.y, double(top));
    const auto [hw, hrows, hblack] = ref.bitmap(ref.index('H'));
    EXPECT_EQ(described[0].right() - described[0].left(), hw);
    EXPECT_EQ(described[0].bottom() - described[0].top(), hrows);
    const auto blurred = extractor.describe_character_sequence(glyphs(L"Hamburg", 12).indexes, 12, false, serif, 1, 0,
                                                               0, false, 0, 0, start, end, height, width);
    EXPECT_EQ(blurred[0].left(), described[0].left() + 3);
    EXPECT_EQ(height, line->height() + 6);
}

TEST_F(Fonts, SpacesShareBoxesByGlyphsPerSpace)
{
    for (int per_space : {1, 3}) {
        const auto g = glyphs(L"a b", 12, per_space);
        SampleFromFontsExtractor::Point start, end;
        std::vector<SampleFromFontsExtractor::Box> boxes;
        auto line = extractor.extract_sample_characters_from_indices(g, 12, false, serif, 0, 0, 0, false, 1, 1, 0,
                                                                     per_space, false, start, end, boxes, 0);
        ASSERT_TRUE(line);
        EXPECT_EQ(boxes.size(), 3u) << per_space; // a, one box for the spaces, b
        EXPECT_EQ(boxes[1].bottom() - boxes[1].top(), 1);
    }
    const auto g = glyphs(L"a b", 12, 3);
    SampleFromFontsExtractor::Point start, end;
    std::vector<SampleFromFontsExtractor::Box> boxes;
    extractor.extract_sample_characters_from_indices(g, 12, false, serif, 0, 0, 0, false, 1, 1, 0, 1, false, start,
                                                     end, boxes, 0);
    EXPECT_EQ(boxes.size(), 5u); // one glyph a space: each of the three has its box
}

TEST_F(Fonts, UnderlineAndQuarterTurn)
{
    const auto g = glyphs(L"ace", 12);
    SampleFromFontsExtractor::Point start, end;
    std::vector<SampleFromFontsExtractor::Box> boxes;
    auto plain = extractor.extract_sample_characters_from_indices(g, 12, false, serif, 0, 0, 0, false, 1, 1, 0, 1,
                                                                  false, start, end, boxes, 0);
    auto underlined = extractor.extract_sample_characters_from_indices(g, 12, false, serif, 0, 0, 0, false, 1, 1, 0, 1,
                                                                       true, start, end, boxes, 0);
    ASSERT_TRUE(plain && underlined);
    EXPECT_GT(underlined->height(), plain->height()); // no descender: the underline extends the line
    std::vector<int> rows;
    underlined->horizontal_projection(rows);
    EXPECT_GE(*std::max_element(rows.begin() + int(start.y), rows.end()), underlined->width() - 2);

    boxes = {SampleFromFontsExtractor::Box(1, 2, 3, 4)};
    auto turned = extractor.extract_sample_characters_from_indices(g, 12, false, serif, 0, 0, 0, false, 1, 1, 0, 1,
                                                                   false, start, end, boxes, 3);
    ASSERT_TRUE(turned);
    EXPECT_EQ(boxes.size(), 1u); // left as it was
    const long line_height = extractor.get_or_load_face(serif, 12)->size->metrics.height / 64;
    EXPECT_EQ(turned->width(), 3 * line_height);
    const auto box270 = extractor.extract_minimal_box_from_indices_270(g, 12, serif, 0, true);
    EXPECT_EQ(box270.right(), 3.0 * line_height);
    EXPECT_EQ(end.x, 3.0 * line_height);

    SampleFromFontsExtractor::GlyphsIndexAndOffsets none;
    EXPECT_FALSE(extractor.extract_sample_characters_from_indices(none, 12, false, serif, 0, 0, 0, false, 1, 1, 0, 1,
                                                                  false, start, end, boxes, 0));
}

TEST_F(Fonts, MinimalBoxWithOffsets)
{
    const Reference ref(SERIF, 12, 300);
    auto g = glyphs(L"x", 12);
    const auto m = ref.metrics(g.indexes[0]);
    auto box = extractor.extract_minimal_box_from_indices(g, 12, serif, 0, false);
    EXPECT_EQ(box.left(), double(m.horiBearingX / 64));
    EXPECT_EQ(box.right(), double((m.horiBearingX + m.width) / 64));
    EXPECT_EQ(box.bottom(), double(m.horiBearingY / 64)); // the maximum corner holds the top in font coordinates
    g.offsets = {{2, 5}};
    const auto moved = extractor.extract_minimal_box_from_indices(g, 12, serif, 0, false);
    EXPECT_EQ(moved.left(), box.left() + 2);
    EXPECT_EQ(moved.bottom(), box.bottom() + 5);
    EXPECT_EQ(moved.top(), box.top() + 5);
}

TEST_F(Fonts, SameImageComparison)
{
    const Reference ref(SERIF, 10, 300);
    EXPECT_TRUE(extractor.are_actually_same_image(serif, ref.index('o'), ref.index('o')));
    EXPECT_FALSE(extractor.are_actually_same_image(serif, ref.index('o'), ref.index('c')));
    EXPECT_FALSE(extractor.are_actually_same_image(serif, ref.index('o'), 0));
}

TEST_F(Fonts, SampleWithAxes)
{
    auto sample = extractor.extract_sample_character_with_metrics(L'g', 20, serif, false);
    ASSERT_TRUE(sample);
    const Reference ref(SERIF, 20, 300);
    const auto m = ref.metrics(ref.index('g'));
    EXPECT_EQ(sample->height(), int((m.horiBearingY - std::min<FT_Pos>(m.horiBearingY - m.height, 0)) / 64.0 + 1));
    std::vector<int> rows;
    sample->horizontal_projection(rows);
    EXPECT_GE(rows[size_t(m.horiBearingY / 64)], sample->width() - 1); // the baseline
}

TEST(TextStamping, NoFontFoundThenFound)
{
    set_text_stamping_font_candidates({"/nowhere/times.ttf"});
    BasicImage image({ 300, 60 }, IMAGE_TYPE_GREY, 300, 300);
    EXPECT_EQ(kit_error_text([&] {
        print_text(image, "Hi", { 0, 0 }, 12, 0, {});
    }),
        "error : could not find times.tff. searched current dir, root of common and C:/Windows/Fonts");
    set_text_stamping_font_candidates({"/nowhere/times.ttf", SERIF});
    EXPECT_NO_THROW(print_text(image, "Hi", {0, 0}, 12, 0, {}));
    EXPECT_GT(image.nb_black_pixels(), 0);
}

TEST(TextStamping, GreyTargetTakesTheColourAndWhiteBox)
{
    BasicImage image({ 400, 80 }, IMAGE_TYPE_GREY, 300, 300);
    for (int y = 0; y < 80; ++y)
        for (int x = 0; x < 400; ++x)
            image.set_pixel(x, y, 7);
    print_text(image, "Zone 12", {10, 5}, 12, 128, SERIF);
    int glyph = 0, white = 0, other = 0;
    for (int y = 0; y < 80; ++y)
        for (int x = 0; x < 400; ++x) {
            const unsigned v = image.get_pixel(x, y);
            glyph += v == 128;
            white += v == 255;
            other += v != 128 && v != 255 && v != 7;
        }
    EXPECT_GT(glyph, 100);
    EXPECT_GT(white, glyph);
    EXPECT_EQ(other, 0);
    EXPECT_EQ(image.get_pixel(5, 2), 7u);    // outside the line box
    EXPECT_EQ(image.get_pixel(10, 5), 255u); // the line box's top-left pixel

    // A later call with another font still draws with the first one.
    BasicImage again({ 400, 80 }, IMAGE_TYPE_GREY, 300, 300), same({ 400, 80 }, IMAGE_TYPE_GREY, 300, 300);
    print_text(again, "Zone 12", {0, 0}, 12, 0, SERIF);
    print_text(same, "Zone 12", {0, 0}, 12, 0, DEJAVU);
    EXPECT_TRUE(again == same);
}

TEST(TextStamping, BinaryTargetTakesTheWholeBox)
{
    BasicImage image({ 300, 60 }, IMAGE_TYPE_BINARY, 300, 300);
    image.set_all_pixels_to_black();
    print_text(image, "ink", {20, 10}, 10, 0, SERIF);
    EXPECT_EQ(image.get_pixel(20, 10), 0u); // white background of the line
    EXPECT_EQ(image.get_pixel(19, 10), 1u);
    EXPECT_GT(image.nb_black_pixels(), 60 * 300 / 2);

    BasicImage rgb({ 300, 60 }, IMAGE_TYPE_RGB, 300, 300);
    print_text(rgb, "ink", {0, 0}, 10, 0xFF0000, SERIF);
    bool red = false;
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 300; ++x)
            red |= rgb.get_pixel(x, y) == 0xFF0000u;
    EXPECT_TRUE(red);
}

// A font file opens with its face, or the file is refused with the kit's document error.
TEST(FontFace, OpensAFontFileOrRefusesIt)
{
    const FontFace font(DEJAVU.string());
    ASSERT_NE(font.face(), nullptr);
    EXPECT_NE(FT_Get_Char_Index(font.face(), 'A'), 0u);
    const auto refused = [](const std::string& path) {
        try {
            FontFace missing(path);
        } catch (const DocumentError& e) {
            return std::string(e.what());
        }
        return std::string();
    };
    const fs::path notAFont = fs::temp_directory_path() / fs::unique_path("font-face-%%%%%%%%.ttf");
    std::ofstream(notAFont.string()) << "not a font";
    for (const std::string& path : { std::string("/nonexistent/font.ttf"), notAFont.string() })
        EXPECT_EQ(refused(path), "cannot open the font " + path) << path;
    fs::remove(notAFont);
}

