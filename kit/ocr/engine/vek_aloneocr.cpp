// The isolated-character classifier of the stage table: the template classifier of the line
// context reads the character; without loaded classifier dictionaries the fixed-pitch
// prototype comparison keeps single characters readable.
#include "vek_aloneocr.h"

#include "nn_chrset.h"
#include "nn_classify.h"
#include "nn_dictionary.h"
#include "sg_bitmaps.h"
#include "vek_run_records.h"
#include "vek_standin_stages.h"

#include <algorithm>
#include <array>
#include <new>
#include <vector>

namespace {

constexpr int GREY_DARK = 128; // a grey value below this is ink

// Bits of the option word that the line recognizer knows (0x02 its second reading of light
// print) and the template classifier does not read; they ride along unchanged.
constexpr int16_t OPTION_BASE = 0x01, OPTION_LIGHT_PASS = 0x02;

struct TextTypeOptions {
    int type;
    int16_t options, bound, hand;
};
constexpr int16_t DEFAULT_OPTIONS = OPTION_BASE | NN_OPTION_ACCENTS, DEFAULT_BOUND = 2;
// Text types other than these read with the default options: accents analysed, bound 2.
// Types 8 and 9 are hand-printed.
static constexpr std::array TEXT_TYPE_OPTIONS = {
    TextTypeOptions{1, OPTION_BASE | OPTION_LIGHT_PASS, DEFAULT_BOUND, 0},
    TextTypeOptions{17, OPTION_BASE | OPTION_LIGHT_PASS, DEFAULT_BOUND, 0},
    TextTypeOptions{8, OPTION_BASE | NN_OPTION_SLANT, 5, 1},
    TextTypeOptions{9, OPTION_BASE | NN_OPTION_SLANT, 4, 1},
    TextTypeOptions{12, OPTION_BASE, DEFAULT_BOUND, 0},
    TextTypeOptions{15, OPTION_BASE, 4, 0},
    TextTypeOptions{18, OPTION_BASE | OPTION_LIGHT_PASS | NN_OPTION_ACCENTS, DEFAULT_BOUND, 0},
};
static_assert(TEXT_TYPE_OPTIONS.size() == 7);

// The classifier's byte rows (each row's bytes mirrored) as word rows in pixel order.
std::vector<uint32_t> word_rows(const uint8_t* bitmap, int rows, int width)
{
    const int bpr = width / 8, wpr = (width + 31) / 32;
    std::vector<uint8_t> bytes(bitmap, bitmap + size_t(rows) * size_t(bpr));
    vek_sg_mirror_bitmap(bytes.data(), rows, bpr);
    std::vector<uint32_t> words(size_t(rows) * size_t(wpr) + 1, 0);
    for (int y = 0; y < rows; ++y)
        for (int b = 0; b < bpr; ++b)
            words[size_t(y * wpr + b / 4)] |= uint32_t(bytes[size_t(y * bpr + b)]) << (24 - 8 * (b % 4));
    return words;
}

bool black(const std::vector<uint32_t>& w, int wpr, int x, int y) { return (w[size_t(y * wpr + x / 32)] >> (31 - x % 32)) & 1u; }

} // namespace

stt_oper vek_aloneocr_options(int textType)
{
    stt_oper oper;
    oper.options = DEFAULT_OPTIONS;
    oper.nn_bound = DEFAULT_BOUND;
    oper.hand = 0;
    for (const TextTypeOptions& t : TEXT_TYPE_OPTIONS)
        if (t.type == textType)
            oper.options = t.options, oper.nn_bound = t.bound, oper.hand = t.hand;
    return oper;
}

int vek_nn_aloneocr(const VekError* error, stt_segocr* context, const uint8_t* grey, uint8_t* bitmap, int rows, int width,
                    int halved, int* outX0, int* outX1, int* outY0, int* outY1, int maximum, int* count, uint16_t* codes,
                    uint8_t* weights)
{
    if (!context || !context->classifier || context->classifier->nb_dico == 0)
        return vek_standin_aloneocr(error, context, grey, bitmap, rows, width, halved, outX0, outX1, outY0, outY1,
                                    maximum, count, codes, weights);
    if (!bitmap || !count || rows <= 0 || width <= 0 || width % 8 != 0)
        return -1;
    *count = 0;
    if (maximum > 0)
        codes[0] = 0, weights[0] = NN_NO_SOLUTION;
    *outX0 = 0, *outX1 = width, *outY0 = 0, *outY1 = rows;
    std::vector<uint32_t> words;
    try {
        words = word_rows(bitmap, rows, width);
    } catch (const std::bad_alloc&) {
        return -1;
    }
    const int wpr = (width + 31) / 32;
    int x0 = width, x1 = -1, y0 = rows, y1 = -1;
    bool dark = !grey;
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < width; ++x)
            if (black(words, wpr, x, y)) {
                x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
                dark = dark || grey[size_t(y) * size_t(width) + size_t(x)] < GREY_DARK;
            }
    if (x1 < 0 || !dark)
        return 0;
    *outX0 = x0, *outX1 = x1 + 1, *outY0 = y0, *outY1 = y1 + 1;
    const stt_oper oper = vek_aloneocr_options(context->text_type);
    stt_nnblob blob;
    if (nn_read_char(error, context->classifier, context->allowed, &oper, words.data(), rows, width, &blob) != 0)
        return -1;
    // The classifier's vertical bar stands for I, l and 1 read equally well: the line reader tells
    // them apart by the line, so it gets them as readings of their own.
    int n = 0;
    for (int i = 0; i < blob.nb_sol && n < maximum; ++i) {
        const uint16_t code = blob.text[blob.offset[i]];
        if (code != NN_CODE_BAR) {
            codes[n] = code, weights[n++] = uint8_t(blob.weight[i]);
            continue;
        }
        for (uint16_t letter : {uint16_t('l'), uint16_t('I')})
            if (n < maximum && (!context->allowed || context->allowed[letter]))
                codes[n] = letter, weights[n++] = uint8_t(blob.weight[i]);
    }
    // Of I and l read equally well the small l comes first: it is by far the likelier letter, and
    // the line reader makes a stroke a capital by its place.
    for (int i = 1; i < n; ++i)
        if (codes[i] == 'l' && codes[i - 1] == 'I' && weights[i] == weights[i - 1])
            std::swap(codes[i], codes[i - 1]);
    *count = n;
    return 0;
}
