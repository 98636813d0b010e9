// A page built by hand for the re-reading step's tests: one text zone of lines, each word one
// blob a character, 12 pixels a character, inked in the page's bitmap.
#pragma once

#include "rereading.h"
#include "ink/ink.h"
#include "reading/reading.h"
#include "dec_lexenv.h"
#include "lexicon.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace rereading_test
{

struct HandPage {
    stt_image image;
    stt_imcolor grey;
    ZoneList zones;
    CellList cells;
    LineList lines;
    WordList words;
    BlobList blobs;
    stt_segocr context;
    stt_param param;
    int zone = -1, lastLine = -1;

    HandPage(int width, int height)
    {
        image.width = width, image.height = height, image.bytes_per_row = (width + 7) / 8, image.resolution = 300;
        image.storage.assign(size_t(image.bytes_per_row) * image.height, 0);
        image.data = image.storage.data();
        zone = zones.insert(-2);
        zones[zone] = stt_zone{};
        zones[zone].type = ZONE_TEXT;
        param.context = &context;
    }

    void ink(const vek_rect& r)
    {
        for (int y = r.y0; y < r.y1; ++y)
            for (int x = r.x0; x < r.x1; ++x)
                image.data[size_t(y) * image.bytes_per_row + size_t(x / 8)] |= uint8_t(0x80 >> (x % 8));
    }

    int add_line()
    {
        const int l = lines.insert(-2);
        lines[l] = line{};
        lines[l].parent = zone;
        if (lastLine == -1)
            zones[zone].first_child = l;
        else
            lines[lastLine].next_in_parent = l, lines[l].prev_in_parent = lastLine;
        lastLine = l;
        return l;
    }

    // A word of one blob a character, 12 pixels a character, with that weight on every blob.
    // Letters `pitch` pixels apart, two narrower, 20 tall.
    int add_word(int l, int x, int y, const std::u16string& text, int weight, int pitch = 12)
    {
        const int w = words.insert(-2);
        words[w] = word{};
        word& W = words[w];
        W.line = l;
        const int prev = lines[l].rightmost_word();
        if (prev == -1)
            lines[l].leftmost_word() = lines[l].first_word = w;
        else
            words[prev].right_in_line = words[prev].next_in_line = w, W.left_in_line = prev;
        lines[l].rightmost_word() = w;
        ++lines[l].nb_items;
        int pb = -1;
        for (size_t i = 0; i < text.size(); ++i) {
            const int b = blobs.insert(-2);
            blobs[b] = sblob{};
            sblob& B = blobs[b];
            B.rect = {int16_t(x + pitch * i), int16_t(x + pitch * i + pitch - 2), int16_t(y), int16_t(y + 20)};
            B.alternatives[0] = uint16_t(text[i]);
            B.nb_alternatives = 1;
            B.weight_ocr[0] = uint16_t(weight);
            B.word = w;
            B.line = l;
            ink(B.rect);
            if (pb == -1)
                W.leftmost_blob = W.first_blob = b;
            else
                blobs[pb].right_in_word = blobs[pb].next_in_word = b, B.left_in_word = pb;
            W.rightmost_blob = b;
            pb = b;
            ++W.nb_blobs;
        }
        W.rect = {int16_t(x), int16_t(x + pitch * text.size() - 2), int16_t(y), int16_t(y + 20)};
        return w;
    }

    std::u16string line_text(int l) const
    {
        std::u16string t;
        int guard = 1000;
        for (int w = lines[l].leftmost_word(); w != -1 && guard-- > 0; w = words[w].right_in_line) {
            if (!t.empty())
                t += u' ';
            for (int b = words[w].leftmost_blob; b != -1 && guard-- > 0; b = blobs[b].right_in_word)
                for (int i = 0; i < BLOB_ALTERNATIVE_UNITS && blobs[b].alternatives[i]; ++i)
                    t += char16_t(blobs[b].alternatives[i]);
        }
        return t;
    }

    // Every line's words and blobs with their boxes, in reading order: equal for equal pages.
    std::vector<int> layout() const
    {
        std::vector<int> out;
        for (int l = zones[zone].first_child; l != -1; l = lines[l].next_in_parent)
            for (int w = lines[l].leftmost_word(); w != -1; w = words[w].right_in_line) {
                const vek_rect& r = words[w].rect;
                out.insert(out.end(), {l, r.x0, r.x1, r.y0, r.y1, words[w].nb_blobs});
                for (int b = words[w].leftmost_blob; b != -1; b = blobs[b].right_in_word)
                    out.insert(out.end(), {blobs[b].rect.x0, blobs[b].rect.x1, blobs[b].alternatives[0],
                                           blobs[b].word == w});
            }
        return out;
    }

    // The chains agree with their back links and owners.
    void check_links() const
    {
        for (int l = zones[zone].first_child; l != -1; l = lines[l].next_in_parent) {
            int prev = -1, n = 0;
            for (int w = lines[l].leftmost_word(); w != -1; w = words[w].right_in_line) {
                ASSERT_TRUE(words.live(w));
                EXPECT_EQ(words[w].left_in_line, prev);
                EXPECT_EQ(words[w].next_in_line, words[w].right_in_line);
                EXPECT_EQ(words[w].line, l);
                int pb = -1, nb = 0;
                for (int b = words[w].leftmost_blob; b != -1; b = blobs[b].right_in_word) {
                    ASSERT_TRUE(blobs.live(b));
                    EXPECT_EQ(blobs[b].left_in_word, pb);
                    EXPECT_EQ(blobs[b].word, w);
                    pb = b, ++nb;
                }
                EXPECT_EQ(words[w].rightmost_blob, pb);
                EXPECT_EQ(words[w].nb_blobs, nb);
                prev = w, ++n;
            }
            EXPECT_EQ(lines[l].rightmost_word(), prev);
            EXPECT_EQ(lines[l].nb_items, n);
        }
    }
};

// The shipped English lexicon, loaded once for the whole test program.
// A lexicon of the build's resources (the file's name); null (a test failure) when it cannot be
// loaded. The callers below load each once.
inline stt_lexenv* loaded_lexicon(const char* file)
{
    lex_handle h = nullptr;
    if (!lex_load((std::string(QUNE_LEXICON_DIR "/") + file).c_str(), 0, &h) || !h) {
        ADD_FAILURE() << lex_getLastError();
        return nullptr;
    }
    return vek_lex_set_env(h);
}

inline stt_lexenv* english()
{
    static stt_lexenv* env = loaded_lexicon("eng.zlex");
    return env;
}

inline stt_lexenv* spanish()
{
    static stt_lexenv* env = loaded_lexicon("spn.zlex");
    return env;
}

inline stt_lexenv* german()
{
    static stt_lexenv* env = loaded_lexicon("grm.zlex");
    return env;
}

inline stt_lexenv* greek()
{
    static stt_lexenv* env = loaded_lexicon("grk.zlex");
    return env;
}

// A reader of made-up readings that tells the label probabilities its last read kept in `last_`
// (where `tells`), and makes no reader for another thread.
class TellingFakeReader : public rereading::LineReader
{
public:
    bool tells = true;
    bool activations(rereading::LineActivations& out) override
    {
        out = last_;
        return tells;
    }
    std::unique_ptr<rereading::LineReader> clone() override { return nullptr; }

protected:
    rereading::LineActivations last_;
};

// Every letter of the reading made `letter`, its text spelled again from its words.
inline void respell_every_letter(rereading::RnnReading& out, const char16_t* letter)
{
    out.text.clear();
    for (rereading::RnnWord& w : out.words) {
        for (rereading::RnnChar& c : w.chars)
            c.text = letter;
        out.text += (out.text.empty() ? u"" : u" ") + w.text();
    }
}

} // namespace rereading_test
