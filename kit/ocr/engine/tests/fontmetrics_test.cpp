#include <gtest/gtest.h>

#include <string>

struct stt_fontmetrics;
struct stt_infos;
struct stt_glyph_metric {
    int16_t advance, left, right, descent, top;
};
struct stt_font_metric {
    int16_t values[11];
};
extern "C" {
stt_fontmetrics* vek_create_font_metrics();
void vek_release_font_metrics(stt_fontmetrics*);
int vek_load_font_metrics(stt_fontmetrics*, int64_t script, const char* folder, const char* file);
int vek_glyphmetric_from_metrics(stt_fontmetrics*, const char* name, int bold, int italic, uint16_t code,
                                 stt_glyph_metric* out);
int vek_fontmetric_from_metrics(stt_fontmetrics*, const char* name, int bold, int italic, stt_font_metric* out);
int vek_set_env_font_metrics(stt_infos*, stt_fontmetrics*);
}
std::wstring decoded_family_name(const char* utf8);

TEST(FontMetricsExports, FamilyNamesMapOntoTheMeasuredFonts)
{
    struct Case {
        const char* name;
        const wchar_t* family;
    };
    for (Case c : {Case{"Helvetica Neue", L"Arial"}, Case{"FreeSans", L"Arial"}, Case{"Times CY", L"Times New Roman"},
                   Case{"Courier", L"Courier New"}, Case{"Batang", L"Batang"}, Case{"Caf\xC3\xA9", L"Caf\u00E9"}})
        EXPECT_EQ(decoded_family_name(c.name), c.family) << c.name;
}

TEST(FontMetricsExports, LoadOncePerScriptAndQuery)
{
    stt_fontmetrics* h = vek_create_font_metrics();
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(vek_load_font_metrics(nullptr, 0, KIT_RESOURCES, nullptr), -10);
    EXPECT_EQ(vek_load_font_metrics(h, 0, nullptr, nullptr), -10);
    EXPECT_EQ(vek_load_font_metrics(h, 0, "/nonexistent", nullptr), -1);
    ASSERT_EQ(vek_load_font_metrics(h, 7, KIT_RESOURCES, nullptr), 0); // any other script: the default file
    EXPECT_EQ(vek_load_font_metrics(h, 0, KIT_RESOURCES, nullptr), -2);

    stt_glyph_metric g{};
    ASSERT_EQ(vek_glyphmetric_from_metrics(h, "Times", 0, 0, u'm', &g), 0);
    EXPECT_GT(g.advance, 0);
    EXPECT_GE(g.right, g.left);
    ASSERT_EQ(vek_glyphmetric_from_metrics(h, "Times", 0, 0, 0xFFFE, &g), 0); // not in the font: zeros
    EXPECT_EQ(g.advance, 0);
    EXPECT_EQ(vek_glyphmetric_from_metrics(h, "No Such Family", 0, 0, u'm', &g), -1);
    EXPECT_EQ(vek_glyphmetric_from_metrics(nullptr, "Times", 0, 0, u'm', &g), -1);
    stt_font_metric f{};
    EXPECT_EQ(vek_fontmetric_from_metrics(h, "Arial", 1, 0, &f), 0);
    EXPECT_EQ(vek_set_env_font_metrics(nullptr, h), -10);
    vek_release_font_metrics(h);
    vek_release_font_metrics(nullptr);
}
