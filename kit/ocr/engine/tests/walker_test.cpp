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
