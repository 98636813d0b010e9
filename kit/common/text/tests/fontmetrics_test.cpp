#include "base/basic_exception.h"
#include "base/resource_paths.h"
#include "serial/Load.h"
#include "text/AllFontMetrics.h"
#include "text/FastReadOnlyHashMap.h"
#include "text/FontStatistics.h"
#include "text/ResourcesManager.h"

#include <boost/filesystem.hpp>
#include <cstdlib>
#include <gtest/gtest.h>

using namespace common;
namespace fs = boost::filesystem;
namespace zs = zelk_serialization;

namespace {

struct TempDir {
    fs::path path = fs::temp_directory_path() / fs::unique_path("fonts-%%%%-%%%%");
    TempDir() { fs::create_directories(path); }
    ~TempDir() { fs::remove_all(path); }
};

using GlyphMap = FastReadOnlyHashMap<wchar_t, GlyphMetrics>;
using FontMap = AllFontMetrics::FontMap;

FontMetrics font(const wchar_t* name, const wchar_t* family, int scripts, bool noBaltic = false)
{
    FontMetrics f(name, family, 12, 300, { { L'a', GlyphMetrics(100, 5, 120, 90, 130) } });
    f.scripts = scripts;
    f.no_baltic_code_page = noBaltic;
    return f;
}

void save_map(const std::vector<FontMetrics>& fonts, const fs::path& file)
{
    std::unordered_map<std::wstring, FontMetrics> m;
    for (auto& f : fonts)
        m.emplace(f.font_name, f);
    FontMap map;
    map.initialize(m.begin(), m.end(), 7);
    zs::save(map, "font_metrics", file);
}

} // namespace

TEST(HashMap, BuildsBucketRunsAndFinds)
{
    std::unordered_map<wchar_t, GlyphMetrics> glyphs { { L'c', {} }, { L'a', {} }, { L'd', {} } };
    std::vector<std::pair<wchar_t, GlyphMetrics>> ordered { { L'c', {} }, { L'a', {} }, { L'd', {} } };
    GlyphMap map;
    map.initialize(ordered.begin(), ordered.end(), 3);
    std::wstring keys;
    for (auto& v : map.values)
        keys += v.first;
    EXPECT_EQ(keys, L"cad");
    EXPECT_EQ(map.pointersArray, (std::vector<std::pair<int, short>> { { 0, 1 }, { 1, 2 }, { 0, 0 } }));
    EXPECT_EQ(map.find(L'b'), nullptr);
    EXPECT_EQ(map.find(L'g'), nullptr);
    EXPECT_NE(map.find(L'd'), nullptr);

    GlyphMap empty;
    EXPECT_EQ(empty.find(L'a'), nullptr);
    GlyphMap built;
    built.initialize(glyphs.begin(), glyphs.begin(), 0);
    EXPECT_EQ(built.find(L'a'), nullptr);

    EXPECT_EQ(common::hash<std::wstring>()(L"ab"), 5863208u);
    FastReadOnlyHashMap<std::wstring, int> names;
    std::vector<std::pair<std::wstring, int>> v { { L"ab", 1 }, { L"", 2 } };
    names.initialize(v.begin(), v.end(), 7);
    EXPECT_EQ(names.bucket_of({ L"ab", 0 }), 1);
    ASSERT_NE(names.find(L""), nullptr);
    EXPECT_EQ(*names.find(L""), 2);

    auto* copy = new GlyphMap(map);
    GlyphMap kept(*copy);
    delete copy;
    EXPECT_NE(kept.find(L'a'), nullptr);
}

TEST(HashMap, HostileDocumentsAreRefused)
{
    struct Case {
        int buckets;
        size_t values;
    } cases[] = { { -1, 0 }, { 0, 1 }, { 2000000000, 1 } };
    for (auto& c : cases) {
        FileWriteBuffer out("unused", true);
        {
            ZelkSerializeWriterBinary<FileWriteBuffer> w(out);
            int buckets = c.buckets;
            std::vector<std::pair<wchar_t, GlyphMetrics>> values(c.values);
            w.serialize("sizePointersArray_", buckets).serialize("values", values);
        }
        std::vector<char> doc(4, 0); // the map's version word
        doc.insert(doc.end(), out.data.begin(), out.data.end());
        FileReadBuffer in(doc.data(), doc.size());
        GlyphMap map;
        EXPECT_THROW(zs::load_from_buffer(map, "m", in, zs::DocumentForm::Binary), common::DocumentError) << c.buckets;
    }
}

TEST(FontMetrics, ScalingAndRecords)
{
    struct Case {
        int point;
        GlyphMetrics in, out;
    } cases[] = {
        { 244, GlyphMetrics(3, -3, 7, 1, 9), GlyphMetrics(3, -3, 7, 1, 9) },
        { 122, GlyphMetrics(3, -3, 0, 1, 0), GlyphMetrics(2, -2, 0, 1, 0) },
        { 10, GlyphMetrics(12, 12, 0, 12, 0), GlyphMetrics(1, 0, 0, 1, 0) },
    };
    for (auto& c : cases) {
        GlyphMetrics g = c.in;
        g.scale_from_intrisic_to_pointSize(c.point);
        EXPECT_EQ(g, c.out) << c.point;
    }
    FontMetrics f = font(L"SimSun", L"SimSun", 1);
    f.max_ascender = 200;
    f.max_descender = -50;
    EXPECT_EQ(f.get_max_ascender(12), 9);
    EXPECT_EQ(f.get_max_descender(12), -2);
    EXPECT_EQ(f.scale_divisor, 73200);
    EXPECT_EQ(f.name(), L"SIL-Kai-Reg-Jian");
    EXPECT_EQ(f.familyName(), L"Kai");
    EXPECT_EQ(font(L"simsun", L"SimSun", 1).name(), L"simsun");
    EXPECT_EQ(f.get_character_metrics(L'z', 50), GlyphMetrics());
    EXPECT_EQ(f.get_character_metrics(L'a', 244), GlyphMetrics(100, 5, 120, 90, 130));
    EXPECT_EQ(font(L"x", L"Times New Roman", 1).family_tag.value, 0);
    EXPECT_EQ(font(L"x", L"Arial", 1).family_tag.value, 1);
    EXPECT_THROW(font(L"x", L"Times new roman", 1), common::KitError);
}

TEST(FontMetrics, RecordVersionsRoundTrip)
{
    FontMetrics f = font(L"Tahoma", L"Tahoma", 5, true);
    f.no_latin_schwa = true;
    f.bold = true;
    f.cap_height = -7;
    TempDir dir;
    for (const char* name : { "f.xml", "f.bin" }) {
        zs::save(f, "font", dir.path / name);
        FontMetrics back;
        zs::load(back, "font", dir.path / name);
        EXPECT_EQ(back.font_name, L"Tahoma");
        EXPECT_TRUE(back.bold);
        EXPECT_TRUE(back.no_latin_schwa);
        EXPECT_EQ(back.cap_height, -7);
        EXPECT_EQ(back.scale_divisor, 73200);
        EXPECT_EQ(back.family_tag.value, 11);
        EXPECT_EQ(back.get_character_metrics(L'a', 244), GlyphMetrics(100, 5, 120, 90, 130));
    }
    EXPECT_EQ(std::system(("xmllint --noout " + (dir.path / "f.xml").string()).c_str()), 0);
    // A version-0 record carries no family name: reading it into a fresh record fails.
    const std::string v0 = "<?xml?>\n<!---->\n<r>\n\t<font version=\"0\"><name>X</name><size>1</size>"
                           "<resolution>72</resolution><glyph_metrics version=\"0\"><sizePointersArray_>0"
                           "</sizePointersArray_><values><size_vect>0</size_vect></values></glyph_metrics></font>";
    FileReadBuffer in(v0.data(), v0.size());
    FontMetrics fresh;
    EXPECT_THROW(zs::load_from_buffer(fresh, "font", in, zs::DocumentForm::Xml), common::DocumentError);
    EXPECT_FALSE(fresh.no_latin_schwa);
}

TEST(AllFontMetrics, CatalogueFromFiles)
{
    TempDir dir;
    save_map({ font(L"TimesNewRomanPSMT", L"Times New Roman", 1), font(L"Baltic-less", L"Arial", 1, true),
                 font(L"GreekOnly", L"Arial", 2) },
        dir.path / "fontmetrics.bin");
    save_map({ font(L"MS-PMincho", L"MS PMincho", 1) }, dir.path / "japanese_fontmetrics.bin");
    AllFontMetrics::setResourcesFallbackFolder(dir.path);
    AllFontMetrics::setResourcesFallbackFolder("/elsewhere");
    EXPECT_EQ(AllFontMetrics::resourcesFallbackFolder(), dir.path);

    AllFontMetrics catalogue;
    const int times = catalogue.fontIndex(L"TimesNewRomanPSMT");
    ASSERT_GE(times, 0);
    EXPECT_EQ(catalogue.fontIndex(L"TimesNewRomanPSMT"), times);
    EXPECT_EQ(catalogue.fontIndex(L"Times New Roman"), -1);
    EXPECT_EQ(catalogue.resourceFilePath(AllFontMetrics::DEFAULT_SCRIPT), dir.path / "fontmetrics.bin");
    EXPECT_EQ(catalogue.fontMetrics(-1), nullptr);
    EXPECT_EQ(catalogue.fontMetrics(3), nullptr);

    const auto german = catalogue.fontIndexesForLanguage(GERMAN);
    const auto latvian = catalogue.fontIndexesForLanguage(LATVIAN);
    EXPECT_EQ(german.size(), 2u);
    EXPECT_EQ(latvian.size(), 1u);
    EXPECT_EQ(catalogue.fontIndexesForLanguage(GREEK).size(), 1u);

    EXPECT_EQ(catalogue.fontMetrics(L"Hiragino Mincho Pro W3", false, false), nullptr); // not loaded yet
    const auto japanese = catalogue.fontIndexesForLanguage(JAPANESE);
    ASSERT_EQ(japanese.size(), 3u);
    EXPECT_EQ(japanese.back(), 3);
    const FontMetrics* mincho = catalogue.fontMetrics(L"Hiragino Mincho Pro W3", false, false);
    ASSERT_NE(mincho, nullptr);
    EXPECT_EQ(mincho->font_name, L"MS-PMincho");
    EXPECT_EQ(catalogue.fontMetrics(3), mincho);

    struct Bad {
        const char* name;
        int code;
    } bad[] = { { "k.dat", -15000 }, { "k.XML", -15000 }, { "missing.bin", -15001 } };
    for (auto& b : bad) {
        AllFontMetrics c;
        c.setResourceFilePath(AllFontMetrics::KOREAN_SCRIPT, dir.path / b.name);
        try {
            c.loadKoreanFontMetricsMap();
            ADD_FAILURE() << b.name;
        } catch (const BasicException& e) {
            EXPECT_EQ(e.code(), b.code) << b.name;
        }
        EXPECT_EQ(c.fontCount(), 0u);
    }
}

TEST(AllFontMetrics, GeneratedDefaultCatalogue)
{
    AllFontMetrics catalogue;
    catalogue.setResourceFilePath(AllFontMetrics::DEFAULT_SCRIPT, fs::path(KIT_RESOURCES) / "fontmetrics.bin");
    const int times = catalogue.fontIndex(FontMetrics::TimesNewRoman_FontName);
    ASSERT_GE(times, 0);
    const FontMetrics* f = catalogue.fontMetrics(times);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->family_tag.value, 0);
    EXPECT_TRUE(f->serif);
    EXPECT_TRUE(f->scripts & 1);
    // Liberation Serif keeps the Times advance of "m" (1593 of 2048 units): 244 px em, 190 px.
    const GlyphMetrics m = f->get_character_metrics(L'm', 244);
    EXPECT_NEAR(m.horizontal_advance, 190, 1);
    EXPECT_GT(m.vertical_bearing, 0);
    EXPECT_GE(catalogue.fontIndex(FontMetrics::Tahoma_FontName), 0);
    EXPECT_NE(catalogue.fontMetrics(L"Arial", true, false), nullptr);
}

TEST(AllFontMetrics, WithoutFallbackFolderTheResourceRootsAreUsed)
{
    set_resource_folder(fs::path(KIT_RESOURCES));
    AllFontMetrics catalogue;
    EXPECT_GE(catalogue.fontIndex(FontMetrics::TimesNewRoman_FontName), 0);
    EXPECT_EQ(catalogue.resourceFilePath(AllFontMetrics::DEFAULT_SCRIPT), fs::path(KIT_RESOURCES) / "fontmetrics.bin");
}

TEST(FontStatistics, CountsSharesAndReports)
{
    using namespace enums_def;
    FontInstancesMap result;
    EXPECT_EQ(result.add(FF_ARIAL, true, false, 12, 100, 30), 0);
    EXPECT_EQ(result.add(FF_ARIAL, true, false, 12, 100, 20), 0);
    EXPECT_EQ(result.add(FF_ARIAL, true, false, 12, 101, 50), 1);
    EXPECT_EQ(result.fontWithId(0).count.charactersCount, 50);
    EXPECT_EQ(result.fontWithId(0).description(), "Arial bold (12, 100)");
    EXPECT_EQ(result.fontId(FF_ARIAL, true, false, 14, 100, false, 2.0), 0);
    EXPECT_EQ(result.fontId(FF_ARIAL, true, false, 15, 100, false, 2.0), -1);
    EXPECT_THROW(result.fontWithId(7), common::KitError);
    result.updateCharactersCountPercentage();

    FontInstancesMap expected;
    expected.add(FF_ARIAL, true, false, 12, 100, 1);
    expected.add(FF_TIMES_NEW_ROMAN, false, true, 10, 100, 1);
    expected.updateCharactersCountPercentage();
    std::string report;
    EXPECT_FALSE(result.hasFontCounts(expected, report));
    EXPECT_EQ(report, "Times New Roman italic (10, 100) is missing\n");

    FontInstancesMap close;
    close.add(FF_ARIAL, false, false, 10, 100, 505);
    close.add(FF_ARIAL, false, false, 20, 100, 495);
    close.updateCharactersCountPercentage();
    FontInstancesMap target;
    target.add(FF_ARIAL, false, false, 10, 100, 1);
    target.add(FF_ARIAL, false, false, 20, 100, 1);
    target.updateCharactersCountPercentage();
    report.clear();
    EXPECT_TRUE(close.hasFontCounts(target, report)) << report;
    close.fonts[0].count.charactersCountPercentage = 50.6;
    EXPECT_FALSE(close.hasFontCounts(target, report));
    EXPECT_EQ(report, "Arial (10, 100) characters count 50.600000000000001% (expecting 50%)\n");

    FontInstancesMap none;
    none.updateCharactersCountPercentage();
    FontSizeAndStretchCount tiny;
    tiny.charactersCountPercentage = 0.1;
    tiny.updateCharactersCount(100);
    EXPECT_EQ(tiny.charactersCount, 1);

    FontsInLines lines, wanted;
    lines.add(std::vector<int> { 0, 2 }, 0);
    lines.add(4, 1);
    wanted.add(0, 0);
    wanted.add(1, 0);
    report.clear();
    EXPECT_FALSE(lines.hasFontOnLines(result, result, wanted, report));
    EXPECT_EQ(report, "line 1 is missing expected font Arial bold (12, 100)\n");
    EXPECT_EQ(RessourcesManager().name(), "RessourcesManager");
}
