// The host's side of interactive learning: what it is shown of a word, and what its answers do to
// the blobs; the display calls with their codes and data.
#include "dec_learning.h"

#include "vek_stages.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A word at (100, 200) of three blobs reading "c", "a", "t".
struct Page {
    WordList words;
    BlobList blobs;
    stt_decdisplay display;
    std::vector<int> ids;
    Page()
    {
        const int w = words.insert(-2);
        words[w] = word{};
        words[w].rect = {100, 160, 200, 230};
        int previous = -1;
        for (int k = 0; k < 3; ++k) {
            const int b = blobs.insert(-2);
            blobs[b] = sblob{};
            blobs[b].rect = {int16_t(100 + 20 * k), int16_t(118 + 20 * k), int16_t(205 + k), 230};
            blobs[b].alternatives[0] = uint16_t(u"cat"[k]);
            blobs[b].nb_alternatives = 1;
            if (previous < 0)
                words[w].leftmost_blob = b;
            else
                blobs[previous].right_in_word = b;
            previous = b;
            ids.push_back(b);
        }
        display.words = &words;
        display.blobs = &blobs;
        display.word_index = w;
        display.suspect = 1;
        display.undo = 1;
    }
};

std::u16string text(const uint16_t* t)
{
    std::u16string s;
    while (t && *t)
        s += char16_t(*t++);
    return s;
}

TEST(Learning, HostSeesTheWordAndItsCharacters)
{
    Page p;
    EXPECT_EQ(vek_fyx_lrn_get_suspect_index(&p.display), 1);
    EXPECT_EQ(vek_fyx_lrn_get_n_index(&p.display), 3);
    EXPECT_EQ(vek_fyx_lrn_is_undo_possible(&p.display), 1);
    const auto* w = static_cast<const stt_decrect*>(vek_fyx_lrn_get_win_coords(&p.display));
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->top, 0);
    EXPECT_EQ(w->left, 0);
    EXPECT_EQ(w->bottom, 30);
    EXPECT_EQ(w->right, 60);
    const auto* c = static_cast<const stt_decrect*>(vek_fyx_lrn_get_coords(&p.display, 2));
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->top, 7);
    EXPECT_EQ(c->left, 40);
    EXPECT_EQ(c->bottom, 30);
    EXPECT_EQ(c->right, 58);
    EXPECT_EQ(text(vek_fyx_lrn_get_solution(&p.display, 1)), u"a");
    EXPECT_EQ(vek_fyx_lrn_get_char(&p.display, 2), p.ids[2]);
    for (int bad : {-1, 3, 100}) {
        EXPECT_EQ(vek_fyx_lrn_get_coords(&p.display, bad), nullptr) << bad;
        EXPECT_EQ(vek_fyx_lrn_get_solution(&p.display, bad), nullptr) << bad;
        EXPECT_EQ(vek_fyx_lrn_get_char(&p.display, bad), -1) << bad;
        EXPECT_EQ(vek_fyx_lrn_get_bitmap_and_dim(&p.display, nullptr, nullptr, bad), nullptr) << bad;
    }
    EXPECT_EQ(vek_fyx_lrn_get_n_index(nullptr), -1);
    EXPECT_EQ(vek_fyx_lrn_get_win_coords(nullptr), nullptr);
}

TEST(Learning, AnswersChangeTheBlobs)
{
    struct Case {
        int answer;
        std::u16string given, reads;
        int16_t state;
    };
    const Case cases[] = {
        {DEC_ANSWER_DELETE, u"", u"a", DEC_STATE_DELETED},
        {DEC_ANSWER_TYPED, u"e", u"e", DEC_STATE_TYPED},
        {DEC_ANSWER_TEACH, u"o", u"o", DEC_STATE_TAUGHT},
        {DEC_ANSWER_TYPED, u"abcdefghijklmnopqrst", u"abcdefghijklmno", DEC_STATE_TYPED},
        {DEC_ANSWER_NEXT_LINE, u"x", u"a", DEC_STATE_UNTOUCHED},
        {DEC_ANSWER_BACK, u"x", u"a", DEC_STATE_UNTOUCHED},
        {DEC_ANSWER_STOP, u"x", u"a", DEC_STATE_UNTOUCHED},
    };
    for (const Case& c : cases) {
        Page p;
        std::vector<uint16_t> given(c.given.begin(), c.given.end());
        given.push_back(0);
        ASSERT_EQ(vek_fyx_lrn_set_solution(&p.display, 1, given.data(), 42, c.answer), 0) << c.answer;
        const sblob& b = p.blobs[p.ids[1]];
        EXPECT_EQ(text(b.alternatives), c.reads) << c.answer;
        EXPECT_EQ(b.status, c.state) << c.answer;
        EXPECT_EQ(p.display.answer, c.answer);
        EXPECT_EQ(p.display.value, 42);
        EXPECT_EQ(text(p.blobs[p.ids[0]].alternatives), u"c") << "other blobs keep their reading";
    }
}

TEST(Learning, UnknownAnswersAndCharactersChangeNothing)
{
    Page p;
    const uint16_t e[] = {u'e', 0};
    EXPECT_EQ(vek_fyx_lrn_set_solution(&p.display, 1, e, 9, 8), -1);
    EXPECT_EQ(vek_fyx_lrn_set_solution(&p.display, 1, e, 9, 1), -1);
    EXPECT_EQ(p.display.answer, 0);
    EXPECT_EQ(text(p.blobs[p.ids[1]].alternatives), u"a");
    // A character outside the word: the answer is kept, no blob changes.
    EXPECT_EQ(vek_fyx_lrn_set_solution(&p.display, 3, e, 9, DEC_ANSWER_TYPED), -1);
    EXPECT_EQ(p.display.answer, DEC_ANSWER_TYPED);
    for (int id : p.ids)
        EXPECT_EQ(p.blobs[id].status, 0);
}

// The shape bitmap of key 7: two rows of one word, 20 pixels wide.
const uint32_t shape_bits[2] = {0xFFFF0000u, 0x0000FFFFu};
const uint32_t* fake_bitmap(stt_al*, int key, uint16_t* height, uint16_t* width, int* status)
{
    *status = key == 7 ? 0 : -1;
    if (key != 7)
        return nullptr;
    *height = 2, *width = 20;
    return shape_bits;
}

TEST(Learning, HostGetsTheBitmapOfACharactersShape)
{
    const VekStages saved = vek_stages();
    VekStages fake = saved;
    fake.alprobmp = fake_bitmap;
    vek_stages_install(fake);
    Page p;
    int library = 0;
    p.display.al = reinterpret_cast<stt_al*>(&library);
    p.blobs[p.ids[1]].shape = 7;
    p.blobs[p.ids[2]].shape = 8; // not in the library
    uint16_t width = 0, height = 0;
    EXPECT_EQ(vek_fyx_lrn_get_bitmap_and_dim(&p.display, &width, &height, 1), shape_bits);
    EXPECT_EQ(width, 20);
    EXPECT_EQ(height, 2);
    EXPECT_EQ(vek_fyx_lrn_get_bitmap_and_dim(&p.display, &width, &height, 0), nullptr) << "a blob without a shape";
    EXPECT_EQ(vek_fyx_lrn_get_bitmap_and_dim(&p.display, &width, &height, 2), nullptr);
    EXPECT_EQ(vek_fyx_lrn_get_bitmap_and_dim(&p.display, &width, &height, 3), nullptr);
    p.display.al = nullptr;
    EXPECT_EQ(vek_fyx_lrn_get_bitmap_and_dim(&p.display, &width, &height, 1), nullptr) << "no library";
    vek_stages_install(saved);
}

struct Recorder {
    std::vector<int> codes;
    std::vector<std::u16string> printed;
    int answer_to_give = DEC_ANSWER_TEACH;
    int fail_code = 0;
};

int record(void* context, stt_decdisplay* display, int code, void* data)
{
    auto* r = static_cast<Recorder*>(context);
    r->codes.push_back(code);
    if (code == r->fail_code)
        return -1;
    if (code == DEC_DISPLAY_GET_CURSOR) {
        auto* position = static_cast<int16_t*>(data);
        position[0] = 12, position[1] = 3;
    } else if (code == DEC_DISPLAY_PRINT) {
        r->printed.push_back(text(*static_cast<const uint16_t* const*>(data)));
    } else if (code == DEC_DISPLAY_GET_ANSWER && display) {
        const uint16_t o[] = {u'o', 0};
        vek_fyx_lrn_set_solution(display, display->suspect, o, 0, r->answer_to_give);
    }
    return 0;
}

TEST(Learning, DisplayCallsCarryTheirCodesAndData)
{
    Page p;
    Recorder r;
    EXPECT_EQ(vek_dec_display_learning_init(&r, record), 0);
    EXPECT_EQ(vek_dec_display_learning_printwbm(&r, record, &p.display), 0);
    int answer = 0;
    EXPECT_EQ(vek_dec_display_learning_getsolbm(&r, record, &p.display, &answer), 0);
    EXPECT_EQ(answer, DEC_ANSWER_TEACH);
    EXPECT_EQ(text(p.blobs[p.ids[1]].alternatives), u"o");
    int column = 0, row = 0;
    EXPECT_EQ(vek_dec_display_learning_asciigetpos(&r, record, &column, &row), 0);
    EXPECT_EQ(column, 12);
    EXPECT_EQ(row, 3);
    const uint16_t cat[] = {u'c', u'a', u't', u' ', 0};
    EXPECT_EQ(vek_dec_display_learning_asciiprint(&r, record, cat), 0);
    EXPECT_EQ(vek_dec_display_learning_quit(&r, record), 0);
    EXPECT_EQ(r.codes, (std::vector<int>{DEC_DISPLAY_START, DEC_DISPLAY_SHOW_WORD, DEC_DISPLAY_GET_ANSWER,
                                         DEC_DISPLAY_GET_CURSOR, DEC_DISPLAY_PRINT, DEC_DISPLAY_END}));
    EXPECT_EQ(r.printed, (std::vector<std::u16string>{u"cat "}));

    // A negative answer of the host is a failure; no callback at all is one too.
    r.fail_code = DEC_DISPLAY_GET_ANSWER;
    EXPECT_EQ(vek_dec_display_learning_getsolbm(&r, record, &p.display, &answer), -1);
    EXPECT_EQ(vek_dec_display_learning_init(&r, nullptr), -1);
}

} // namespace
