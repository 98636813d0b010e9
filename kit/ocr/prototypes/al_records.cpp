// Prototype records: the stored bitmap of one shape with its readings, their geometry, the
// confirmation state and the decision's counters; the accessors by key and the exchange with
// the solution record stt_alblob.
#include "al_library.h"
#include "al_bytes.h"
#include "al_rows.h"
#include "nn_chrset.h"

#include <algorithm>
#include <cstring>
#include <mutex>

using namespace al;

namespace {

constexpr int CODE_NO_KEYS = 0x02AD;
constexpr int CODE_NO_RECORD = 0x01C5;
constexpr int CODE_NO_SLOT = 0x01C1;
constexpr int CODE_NO_KEY = 0x02A9;

// Record offsets.
constexpr int R_STATE = 0, R_COUNT = 1, R_CONFIRMED = 2, R_KIND = 3, R_TEXT = 4, R_DX = 132, R_CWIDTH = 196,
              R_TOP = 260, R_BOTTOM = 324, R_WEIGHT = 388, R_ITALIC = 396, R_RESERVED = 404, R_SIZE_A = 412,
              R_SIZE_B = 420, R_REDUCTION = 428, R_FLAG = 429, R_HEIGHT = 430, R_WIDTH = 432, R_SIZE = 434,
              R_BOLD = 436, R_OCCURRENCES = 438, R_LEXICON = 440, R_DY1 = 456, R_PLAIN = 482, R_DIGIT = 506,
              R_ALPHA = 530, R_DY2 = 554, R_USER = 571;
constexpr uint8_t STATE_CREATED = 1, STATE_SOLVED = 2, STATE_CONFIRMED = 3;
constexpr uint8_t KIND_DIGIT = 4;
constexpr uint16_t SHAPE_CODES = 32; // the classifier's shape codes lie below the space
// The confirmation state of the prototypes (state, confirmed reading, digit kind): the decision's
// line jobs read and set it from several threads at once, often for a prototype that blobs of
// other lines share.
std::mutex& confirmation_mutex()
{
    static std::mutex m;
    return m;
}

constexpr uint16_t APOSTROPHE = u'\'', QUOTE = u'"', LOW_QUOTE = 0x201E, LEFT_GUILLEMET = 0x00AB,
                   RIGHT_GUILLEMET = 0x00BB, DOTLESS_I = 0x0131;
constexpr int WEIGHT_NONE = 255;

uint16_t textUnit(const uint8_t* r, int i) { return get16(r, R_TEXT + 2 * i); }

// Start of each alternative's text; false when the texts do not end inside the 64 units.
bool offsets(const uint8_t* r, int count, int* start)
{
    int pos = 0;
    for (int k = 0; k < count; ++k) {
        start[k] = pos;
        while (pos < TEXT_UNITS && textUnit(r, pos) != 0)
            ++pos;
        if (pos >= TEXT_UNITS)
            return false;
        ++pos;
    }
    return true;
}

uint8_t* record(const VekError* error, stt_al* shapes, int key)
{
    // -1 is what a blob without a prototype carries: nothing to read, nothing to report.
    if (key < 0)
        return nullptr;
    int block = 0, index = 0;
    if (altxread(shapes, key, &block, &index) < 0) {
        fail(error, CODE_NO_KEYS);
        return nullptr;
    }
    uint8_t* r = (block >= 0 && block < MAX_BLOCKS) ? aluslock(shapes, block, index) : nullptr;
    if (!r)
        fail(error, CODE_NO_RECORD);
    return r;
}

int alternatives(const uint8_t* r) { return std::min<int>(r[R_COUNT], MAX_ALTERNATIVES); }

} // namespace

int al_record_check(const uint8_t* r, int size)
{
    if (!r || size < RECORD_HEAD || r[R_COUNT] > MAX_ALTERNATIVES)
        return -1;
    const int rows = get16(r, R_HEIGHT) + 4, words = wordsOf(get16(r, R_WIDTH));
    const int bitmap = get16(r, R_SIZE);
    if (get16(r, R_WIDTH) == 0 || RECORD_HEAD + bitmap > size)
        return -1;
    // Every stored prototype carries its reliability plane: the matchers read it behind the bitmap.
    if (bitmap != rows * words * 8)
        return -1;
    int start[MAX_ALTERNATIVES];
    return offsets(r, r[R_COUNT], start) ? 0 : -1;
}

int alputpro(const VekError* error, stt_al* shapes, int block, const uint32_t* bitmap, const typ_feat* feat,
             int* index)
{
    const int size = RECORD_HEAD + int(feat->size);
    if (aluscrea(error, shapes, block, size, index) < 0)
        return fail(error, CODE_NO_SLOT);
    uint8_t* r = aluslock(shapes, block, *index);
    if (!r)
        return fail(error, CODE_NO_RECORD);
    std::memset(r + 1, 0, RECORD_HEAD - 1);
    r[R_STATE] = STATE_CREATED;
    put16(r, R_HEIGHT, uint16_t(feat->height - 4));
    put16(r, R_WIDTH, feat->width);
    r[R_REDUCTION] = uint8_t(feat->reduction);
    r[R_BOLD] = uint8_t(feat->boldness);
    put16(r, R_SIZE, uint16_t(feat->size));
    std::memcpy(r + RECORD_HEAD, bitmap, feat->size);
    return 0;
}

const uint32_t* algetpro(stt_al* shapes, int block, int index, typ_feat* out)
{
    const uint8_t* r = aluslock(shapes, block, index);
    if (!r)
        return nullptr;
    out->height = uint16_t(get16(r, R_HEIGHT) + 4);
    out->width = get16(r, R_WIDTH);
    out->row_words = uint16_t(wordsOf(out->width));
    out->size = get16(r, R_SIZE);
    out->reduction = int8_t(r[R_REDUCTION]);
    out->boldness = r[R_BOLD];
    return reinterpret_cast<const uint32_t*>(r + RECORD_HEAD);
}

int alinipro(const VekError*, stt_al* shapes, int block)
{
    int count = 0;
    if (alusnbpr(shapes, block, &count) < 0)
        return -1;
    for (int i = 0; i < count; ++i)
        if (uint8_t* r = aluslock(shapes, block, i))
            put16(r, R_OCCURRENCES, 0);
    return 0;
}

void alsoluchar(const uint8_t* r, stt_alblob* out)
{
    std::memset(out, 0, sizeof(*out));
    const int count = alternatives(r);
    out->count = count;
    for (int i = 0; i < TEXT_UNITS; ++i)
        out->text[i] = textUnit(r, i);
    std::memcpy(out->dx, r + R_DX, TEXT_UNITS);
    std::memcpy(out->cwidth, r + R_CWIDTH, TEXT_UNITS);
    std::memcpy(out->top, r + R_TOP, TEXT_UNITS);
    std::memcpy(out->bottom, r + R_BOTTOM, TEXT_UNITS);
    int start[MAX_ALTERNATIVES] = {};
    offsets(r, count, start);
    for (int k = 0; k < MAX_ALTERNATIVES; ++k) {
        out->item(stt_alblob::OFFSET, k) = k < count ? start[k] : 0;
        out->item(stt_alblob::WEIGHT, k) = r[R_WEIGHT + k];
        out->item(stt_alblob::ITALIC, k) = int(r[R_ITALIC + k]) - 128;
        out->item(stt_alblob::SIZE_A, k) = r[R_SIZE_A + k];
        out->item(stt_alblob::SIZE_B, k) = r[R_SIZE_B + k];
        out->item(stt_alblob::DY1, k) = int16_t(get16(r, R_DY1 + 2 * k));
        out->item(stt_alblob::DY2, k) = int16_t(get16(r, R_DY2 + 2 * k));
    }
    if (count == 0)
        out->item(stt_alblob::WEIGHT, 0) = 255;
    out->width = int16_t(get16(r, R_WIDTH));
    out->flag = r[R_FLAG];
}

// One alternative of L characters laid out evenly over the record's width.
static void layOut(uint8_t* r, int first, int length)
{
    const int width = get16(r, R_WIDTH), height = get16(r, R_HEIGHT);
    for (int i = 0; i < length; ++i) {
        const int each = width / length;
        r[R_DX + first + i] = 0;
        r[R_CWIDTH + first + i] = uint8_t(i + 1 == length ? width - (length - 1) * each : each);
        r[R_TOP + first + i] = 0;
        r[R_BOTTOM + first + i] = uint8_t(height);
    }
}

int al_get_solution_of_prototype(const VekError* error, stt_al* shapes, int block, int index, stt_alblob* solution)
{
    uint8_t* r = aluslock(shapes, block, index);
    if (!r)
        return fail(error, CODE_NO_RECORD);
    if (alternatives(r) == 1) {
        int length = 0;
        while (length < TEXT_UNITS && textUnit(r, length) != 0)
            ++length;
        bool broken = false;
        for (int i = 0; i < length; ++i)
            broken = broken || r[R_CWIDTH + i] == 0 || r[R_BOTTOM + i] == 0;
        if (broken && length > 0)
            layOut(r, 0, length);
    }
    alsoluchar(r, solution);
    if (solution->flag == 0)
        solution->flag = 1;
    return 0;
}

int al_set_solution_in_prototype(const VekError* error, stt_al* shapes, int block, int index, stt_alblob* s)
{
    uint8_t* r = aluslock(shapes, block, index);
    if (!r)
        return fail(error, CODE_NO_RECORD);
    const int count = std::clamp<int>(s->count, 0, MAX_ALTERNATIVES);
    if (r[R_STATE] == STATE_SOLVED) {
        const int first = count > 0 ? s->item(stt_alblob::WEIGHT, 0) : 255;
        if (first >= r[R_WEIGHT])
            return 0;
        // Everything but the bitmap's description goes.
        const uint8_t reduction = r[R_REDUCTION], bold = r[R_BOLD];
        const uint16_t height = get16(r, R_HEIGHT), width = get16(r, R_WIDTH), size = get16(r, R_SIZE);
        std::memset(r, 0, RECORD_HEAD);
        r[R_REDUCTION] = reduction;
        r[R_BOLD] = bold;
        put16(r, R_HEIGHT, height);
        put16(r, R_WIDTH, width);
        put16(r, R_SIZE, size);
    } else if (r[R_STATE] != STATE_CREATED) {
        return 0;
    }
    r[R_STATE] = STATE_SOLVED;
    if (count == 0) {
        r[R_COUNT] = 0;
        put16(r, R_TEXT, 0);
        r[R_WEIGHT] = 255;
        return 0;
    }
    if (s->flag == 0)
        s->flag = 1;
    r[R_COUNT] = uint8_t(count);
    for (int k = 0; k < count; ++k) {
        r[R_WEIGHT + k] = uint8_t(std::clamp(s->item(stt_alblob::WEIGHT, k), 0, 255));
        r[R_ITALIC + k] = uint8_t(std::clamp(s->item(stt_alblob::ITALIC, k), -128, 127) + 128);
        r[R_SIZE_A + k] = uint8_t(s->item(stt_alblob::SIZE_A, k));
        r[R_SIZE_B + k] = uint8_t(s->item(stt_alblob::SIZE_B, k));
        put16(r, R_DY1 + 2 * k, uint16_t(s->item(stt_alblob::DY1, k)));
        put16(r, R_DY2 + 2 * k, uint16_t(s->item(stt_alblob::DY2, k)));
    }
    r[R_FLAG] = s->flag;
    for (int i = 0; i < TEXT_UNITS; ++i)
        put16(r, R_TEXT + 2 * i, s->text[i]);
    // A text that does not end inside its 64 units is ended at the last unit.
    put16(r, R_TEXT + 2 * (TEXT_UNITS - 1), 0);
    std::memcpy(r + R_DX, s->dx, TEXT_UNITS);
    std::memcpy(r + R_CWIDTH, s->cwidth, TEXT_UNITS);
    std::memcpy(r + R_TOP, s->top, TEXT_UNITS);
    std::memcpy(r + R_BOTTOM, s->bottom, TEXT_UNITS);
    int start[MAX_ALTERNATIVES];
    if (!offsets(r, count, start)) // fewer texts than alternatives fit: keep those that do
        for (int k = 0; k < count; ++k)
            if (!offsets(r, k + 1, start)) {
                r[R_COUNT] = uint8_t(k);
                break;
            }
    return 0;
}

uint8_t* alsolulock(const VekError* error, stt_al* shapes, int key) { return record(error, shapes, key); }

int alproaltn(const VekError* error, stt_al* shapes, int key, int* count)
{
    const uint8_t* r = record(error, shapes, key);
    if (!r)
        return -1;
    *count = alternatives(r);
    return 0;
}

int alproalt(const VekError* error, stt_al* shapes, int key, int n, uint16_t* text, uint8_t* weight)
{
    const uint8_t* r = record(error, shapes, key);
    if (!r)
        return -1;
    const int count = alternatives(r);
    int start[MAX_ALTERNATIVES];
    if (n < 0 || n >= count || !offsets(r, count, start))
        return -1;
    int i = start[n];
    do
        *text++ = textUnit(r, i);
    while (textUnit(r, i++) != 0);
    *weight = r[R_WEIGHT + n];
    return 0;
}

int alprowgt(const VekError* error, stt_al* shapes, int key, int* weight)
{
    const uint8_t* r = record(error, shapes, key);
    if (!r)
        return -1;
    *weight = alternatives(r) > 0 ? r[R_WEIGHT] : 255;
    return 0;
}

// A character of the alphabet as it stands or as the alphabet's look-alike of it (a Latin P is
// the Cyrillic Р).
static bool ofAlphabet(int alphabet, uint16_t c)
{
    if (nn_alphabet_include(alphabet, c))
        return true;
    const int changed = nn_alphabet_change(alphabet, c);
    return changed != 0 && nn_alphabet_include(alphabet, changed);
}

// The alternatives of the prototype at `key` in order, each as (record, index, where its text
// starts), until `each` says true. A blob without a prototype (key < 0) has none, nor has a
// record whose texts do not hold; -1 when the record is missing.
template <class Each> static int until_alternative(const VekError* error, stt_al* shapes, int key, Each each)
{
    if (key < 0)
        return 0;
    const uint8_t* r = record(error, shapes, key);
    if (!r)
        return -1;
    const int count = alternatives(r);
    int start[MAX_ALTERNATIVES];
    if (!offsets(r, count, start))
        return 0;
    for (int k = 0; k < count; ++k)
        if (each(r, k, start[k]))
            break;
    return 0;
}

int vek_al_pro_weight_alphabet(const VekError* error, int alphabet, stt_al* shapes, int key, int* weight)
{
    *weight = WEIGHT_NONE;
    return until_alternative(error, shapes, key, [&](const uint8_t* r, int k, int start) {
        bool all = textUnit(r, start) != 0;
        for (int i = start; all && textUnit(r, i) != 0; ++i)
            all = ofAlphabet(alphabet, textUnit(r, i));
        if (all)
            *weight = r[R_WEIGHT + k];
        return all;
    });
}

int alproalt_get_confirmed(const VekError* error, stt_al* shapes, int key, int* index)
{
    const uint8_t* r = record(error, shapes, key);
    if (!r)
        return -1;
    const std::lock_guard<std::mutex> guard(confirmation_mutex());
    *index = r[R_STATE] == STATE_CONFIRMED ? r[R_CONFIRMED] : -1;
    return 0;
}

int alproalt_set_confirmed(const VekError* error, stt_al* shapes, int key, int index)
{
    uint8_t* r = record(error, shapes, key);
    if (!r)
        return -1;
    if (index < 0 || index >= alternatives(r))
        return -1;
    const std::lock_guard<std::mutex> guard(confirmation_mutex());
    r[R_STATE] = STATE_CONFIRMED;
    r[R_CONFIRMED] = uint8_t(index);
    return 0;
}

int alproalt_set_confirmed_user(const VekError* error, stt_al* shapes, int key, const uint16_t* text, int* n)
{
    uint8_t* r = record(error, shapes, key);
    if (!r)
        return -1;
    int length = 0;
    while (text && length < TEXT_UNITS && text[length] != 0)
        ++length;
    if (length == 0 || length >= TEXT_UNITS)
        return -1;
    int start[MAX_ALTERNATIVES + 1] = {};
    int k = std::min(alternatives(r), MAX_ALTERNATIVES - 1);
    if (!offsets(r, k, start))
        k = 0;
    // The largest k whose first k texts leave room for the new one and its end mark.
    auto endOf = [&](int m) {
        if (m == 0)
            return 0;
        int pos = start[m - 1];
        while (textUnit(r, pos) != 0)
            ++pos;
        return pos + 1;
    };
    while (k > 0 && endOf(k) + length + 1 > TEXT_UNITS)
        --k;
    const int at = endOf(k);
    for (int i = 0; i < length; ++i)
        put16(r, R_TEXT + 2 * (at + i), text[i]);
    put16(r, R_TEXT + 2 * (at + length), 0);
    r[R_COUNT] = uint8_t(k + 1);
    const std::lock_guard<std::mutex> guard(confirmation_mutex());
    r[R_STATE] = STATE_CONFIRMED;
    r[R_USER] = 1;
    r[R_CONFIRMED] = uint8_t(k);
    r[R_WEIGHT + k] = 254;
    r[R_ITALIC + k] = 0;
    r[R_RESERVED + k] = 0;
    r[R_SIZE_A + k] = 0;
    layOut(r, at, length);
    *n = k;
    return 0;
}

int vek_is_confirmed_user(const VekError* error, stt_al* shapes, int key)
{
    const uint8_t* r = record(error, shapes, key);
    if (!r)
        return -1;
    const std::lock_guard<std::mutex> guard(confirmation_mutex());
    return r[R_STATE] == STATE_CONFIRMED && r[R_USER] ? 1 : 0;
}

// Two characters the classifier does not tell apart: one is the other's same-shape
// representative or its alternative shape, whichever of the two texts holds the shape code.
static bool shapeEquivalent(uint16_t x, uint16_t y)
{
    return vek_nn_is_same_shape(x, y) || vek_nn_is_same_shape(y, x) || vek_nn_is_alt_shape(x, y)
        || vek_nn_is_alt_shape(y, x);
}

int alproalt_sstrcmp(const uint16_t* a, const uint16_t* b)
{
    if (!a || !b)
        return a == b ? 0 : 1;
    int i = 0, j = 0;
    while (a[i] != 0) {
        const uint16_t x = a[i], y = b[j];
        if (x == y) {
            ++i, ++j;
            continue;
        }
        if (y == 0)
            return 1;
        if (shapeEquivalent(x, y)) {
            ++i, ++j;
            continue;
        }
        const uint16_t z = b[j + 1];
        auto pair = [&](uint16_t p, uint16_t q) { return y == p && z == q; };
        if ((x == QUOTE && (pair('.', ',') || pair(',', '.') || pair(APOSTROPHE, APOSTROPHE)))
            || (x == LEFT_GUILLEMET && pair('<', '<')) || (x == RIGHT_GUILLEMET && pair('>', '>'))
            || (x == LOW_QUOTE && (pair(',', '.') || pair('.', ',')))) {
            ++i, j += 2;
            continue;
        }
        // The unit 1 is the classifier's vertical bar, the shape an undotted i shares with I and l.
        if ((x == ',' && y == APOSTROPHE) || (x == 'i' && (y == DOTLESS_I || y == NN_CODE_BAR))
            || (x == DOTLESS_I && y == NN_CODE_BAR)) {
            ++i, ++j;
            continue;
        }
        return 1;
    }
    return b[j] == 0 ? 0 : 1;
}

int alproalt_get_match_index(const VekError* error, stt_al* shapes, int key, const uint16_t* text, int* index)
{
    *index = -1;
    return until_alternative(error, shapes, key, [&](const uint8_t* r, int k, int start) {
        uint16_t alt[TEXT_UNITS];
        int i = 0;
        while ((alt[i] = textUnit(r, start + i)) != 0)
            ++i;
        if (alproalt_sstrcmp(alt, text) != 0)
            return false;
        *index = k;
        return true;
    });
}

int alproreject_condition(const VekError* error, stt_al* shapes, int limit, int gap, int key)
{
    if (key < 0)
        return 0;
    const uint8_t* r = record(error, shapes, key);
    if (!r)
        return -1;
    const int count = alternatives(r);
    if (count == 0)
        return 0;
    if (r[R_WEIGHT] > limit)
        return 1;
    return count >= 2 && r[R_WEIGHT + 1] - r[R_WEIGHT] < gap ? 1 : 0;
}

void alproreject_do(const VekError* error, stt_al* shapes, int key)
{
    if (uint8_t* r = record(error, shapes, key)) {
        r[R_COUNT] = 0;
        r[R_WEIGHT] = 255;
    }
}

int vek_al_nbr_key_pro(const VekError* error, stt_al* shapes)
{
    int blocks = 0;
    if (altxdico(error, shapes, &blocks) < 0)
        return -1;
    int total = 0;
    for (int b = 0; b < blocks && b < MAX_BLOCKS; ++b) {
        int count = 0;
        if (alusnbpr(shapes, b, &count) == 0)
            total += count;
    }
    return total;
}

int vek_al_key_pro_first(const VekError* error, stt_al* shapes, int* key)
{
    int count = 0;
    if (alusnbpr(shapes, 0, &count) < 0 || count <= 0)
        return -1;
    if (altxseek(error, shapes, 0, 0, key) < 0)
        return fail(error, CODE_NO_KEY);
    return 0;
}

int vek_al_key_pro_next(const VekError* error, stt_al* shapes, int* key)
{
    int block = 0, index = 0, blocks = 0, count = 0;
    if (altxread(shapes, *key, &block, &index) < 0 || altxdico(error, shapes, &blocks) < 0)
        return -1;
    if (alusnbpr(shapes, block, &count) == 0 && index + 1 < count) {
        ++index;
    } else {
        ++block;
        index = 0;
        if (block >= blocks || block >= MAX_BLOCKS)
            return -1;
    }
    const stt_alkeys* k = static_cast<const stt_alkeys*>(aludlock(shapes->keys, 0));
    *key = block * k->keys_per_block + index;
    return 0;
}

// ---- The decision's confirmations and counters -----------------------------------------------

namespace {

// The counter of alternative n in a column of 16-bit counters, or null for an alternative the
// record does not hold.
uint8_t* counter(const VekError* error, stt_al* shapes, int key, int n, int column)
{
    uint8_t* r = record(error, shapes, key);
    if (!r || n < 0 || n >= alternatives(r))
        return nullptr;
    return r + column + 2 * n;
}

int getCounter(const VekError* error, stt_al* shapes, int key, int n, int column, int* value)
{
    const uint8_t* c = counter(error, shapes, key, n, column);
    if (!c)
        return -1;
    *value = get16(c, 0);
    return 0;
}

int setCounter(const VekError* error, stt_al* shapes, int key, int n, int column, int value)
{
    uint8_t* c = counter(error, shapes, key, n, column);
    if (!c)
        return -1;
    put16(c, 0, uint16_t(std::clamp(value, 0, 0xFFFF)));
    return 0;
}

} // namespace

int alproalt_get_confirmed_digit(const VekError* error, stt_al* shapes, int key, int* index)
{
    const uint8_t* r = record(error, shapes, key);
    if (!r)
        return -1;
    const std::lock_guard<std::mutex> guard(confirmation_mutex());
    *index = r[R_KIND] == KIND_DIGIT ? r[R_CONFIRMED] : -1;
    return 0;
}

int alproalt_set_confirmed_digit(const VekError* error, stt_al* shapes, int key, int index)
{
    uint8_t* r = record(error, shapes, key);
    if (!r || index < 0 || index >= alternatives(r))
        return -1;
    const std::lock_guard<std::mutex> guard(confirmation_mutex());
    r[R_KIND] = KIND_DIGIT;
    r[R_CONFIRMED] = uint8_t(index);
    return 0;
}

int alproalt_dy(const VekError* error, stt_al* shapes, int key, int n, int* dy1, int* dy2)
{
    const uint8_t* r = record(error, shapes, key);
    if (!r || n < 0 || n >= alternatives(r))
        return -1;
    // The offsets are measured on the unreduced bitmap only.
    const bool unreduced = int8_t(r[R_REDUCTION]) == 0;
    *dy1 = unreduced ? int16_t(get16(r, R_DY1 + 2 * n)) : 0;
    *dy2 = unreduced ? int16_t(get16(r, R_DY2 + 2 * n)) : 0;
    return 0;
}

int alproalt_get_witalic(const VekError* error, stt_al* shapes, int key, int n, int* weight)
{
    const uint8_t* r = record(error, shapes, key);
    if (!r || n < 0 || n >= alternatives(r))
        return -1;
    *weight = int(r[R_ITALIC + n]) - 128;
    return 0;
}

int alproalt_get_occurences(const VekError* error, stt_al* shapes, int key, int* count)
{
    const uint8_t* r = record(error, shapes, key);
    if (!r)
        return -1;
    *count = get16(r, R_OCCURRENCES);
    return 0;
}

int alproalt_set_occurences(const VekError* error, stt_al* shapes, int key, int count)
{
    uint8_t* r = record(error, shapes, key);
    if (!r)
        return -1;
    put16(r, R_OCCURRENCES, uint16_t(std::clamp(count, 0, 0xFFFF)));
    return 0;
}

int alproalt_increment_occurences(const VekError* error, stt_al* shapes, int key)
{
    uint8_t* r = record(error, shapes, key);
    if (!r)
        return -1;
    const uint16_t n = get16(r, R_OCCURRENCES);
    if (n < 0xFFFF) // a counter that has seen 65535 occurrences stays there
        put16(r, R_OCCURRENCES, uint16_t(n + 1));
    return 0;
}

int alproalt_get_cnt_match(const VekError* e, stt_al* s, int key, int n, int* v) { return getCounter(e, s, key, n, R_PLAIN, v); }
int alproalt_set_cnt_match(const VekError* e, stt_al* s, int key, int n, int v) { return setCounter(e, s, key, n, R_PLAIN, v); }
int alproalt_get_cnt_match_digit(const VekError* e, stt_al* s, int key, int n, int* v) { return getCounter(e, s, key, n, R_DIGIT, v); }
int alproalt_set_cnt_match_digit(const VekError* e, stt_al* s, int key, int n, int v) { return setCounter(e, s, key, n, R_DIGIT, v); }
int alproalt_get_cnt_match_lexicon(const VekError* e, stt_al* s, int key, int n, int* v) { return getCounter(e, s, key, n, R_LEXICON, v); }
int alproalt_set_cnt_match_lexicon(const VekError* e, stt_al* s, int key, int n, int v) { return setCounter(e, s, key, n, R_LEXICON, v); }
int alproalt_get_cnt_match_lexicon_alpha(const VekError* e, stt_al* s, int key, int n, int* v) { return getCounter(e, s, key, n, R_ALPHA, v); }
int alproalt_set_cnt_match_lexicon_alpha(const VekError* e, stt_al* s, int key, int n, int v) { return setCounter(e, s, key, n, R_ALPHA, v); }

// ---- Records and bitmaps by key -----------------------------------------------------------------

uint8_t* alprosol(stt_al* shapes, int key, int* status)
{
    int block = 0, index = 0;
    uint8_t* r = key >= 0 && altxread(shapes, key, &block, &index) == 0 && block >= 0 && block < MAX_BLOCKS
        ? aluslock(shapes, block, index)
        : nullptr;
    *status = r ? 0 : -1;
    return r;
}

const uint32_t* alprobmp(stt_al* shapes, int key, uint16_t* height, uint16_t* width, int* status)
{
    const uint8_t* r = alprosol(shapes, key, status);
    if (!r)
        return nullptr;
    *height = get16(r, R_HEIGHT);
    *width = get16(r, R_WIDTH);
    const int words = wordsOf(*width);
    // Past the two blank rows above the character.
    return reinterpret_cast<const uint32_t*>(r + RECORD_HEAD) + 2 * words;
}

void alsolupro(const uint8_t* r, uint32_t* bitmap, int* rows, int* width, int* reduction)
{
    *rows = get16(r, R_HEIGHT) + 4;
    *width = get16(r, R_WIDTH);
    *reduction = int8_t(r[R_REDUCTION]);
    const size_t bytes = size_t(*rows) * size_t(wordsOf(*width)) * 4;
    std::memcpy(bitmap, r + RECORD_HEAD, std::min<size_t>(bytes, get16(r, R_SIZE)));
}

// ---- Shapes of texts --------------------------------------------------------------------------

int alpro_sol_is_double_shape(uint16_t target, uint16_t first, uint16_t second)
{
    auto either = [&](uint16_t a, uint16_t b) { return (first == a && second == b) || (first == b && second == a); };
    switch (target) {
    case QUOTE: return (first == APOSTROPHE && second == APOSTROPHE) || either('.', ',');
    case LOW_QUOTE: return either('.', ',');
    case LEFT_GUILLEMET: return first == '<' && second == '<';
    case RIGHT_GUILLEMET: return first == '>' && second == '>';
    default: return 0;
    }
}

void alproalt_sol2shape(const uint16_t* text, uint16_t* out, uint16_t (*shapeOf)(uint16_t))
{
    int n = 0;
    while (text && n < TEXT_UNITS - 1 && text[n] != 0)
        ++n;
    // A text holding a shape code (the classifier's internal codes below the space) is in
    // shape form already.
    bool shaped = !shapeOf;
    for (int i = 0; i < n; ++i)
        shaped = shaped || text[i] < SHAPE_CODES;
    for (int i = 0; i < n; ++i)
        out[i] = shaped ? text[i] : shapeOf(text[i]);
    out[n] = 0;
}
