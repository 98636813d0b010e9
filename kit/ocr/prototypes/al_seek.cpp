// Looking a character bitmap up in the shape library and adapting the library to what the
// recogniser decided for it: the block search (network walk confirmed by the several-shift
// matcher), the network preparation, the exchange of readings with look-alike prototypes, and
// the seek and adaptation entries over all blocks.
#include "al_library.h"
#include "al_rows.h"

#include "vek_logger.h"

#include <boost/container/small_vector.hpp>
#include <boost/thread/locks.hpp>
#include <boost/thread/shared_mutex.hpp>

#include <algorithm>
#include <cstring>
#include <new>
#include <optional>

using namespace al;

namespace {

constexpr int CODE_SEARCH = 0x0025;
constexpr int CODE_SOLUTIONS = 0x00B6;
constexpr int CODE_KEY = 0x02A9;
constexpr int CODE_NO_CTL = 0x01F5;
constexpr int CODE_ADAPT = 0x00B7;
constexpr int CODE_STORE = 0x0099;

// A bitmap copied with room for its reliability plane behind it, and its feature record.
struct Sample {
    std::vector<uint32_t> words;
    typ_feat feat;
};

std::optional<Sample> sample(const uint32_t* bitmap, int rows, int width, int reduction, int limit)
{
    if (!bitmap || rows <= 0 || width <= 0 || rows > 0xFFFF || width > 0xFFFF)
        return std::nullopt;
    Sample s;
    s.feat.height = uint16_t(rows);
    s.feat.width = uint16_t(width);
    s.feat.row_words = uint16_t(wordsOf(width));
    const size_t bare = size_t(rows) * s.feat.row_words;
    if (bare * 4 > size_t(limit))
        return std::nullopt;
    s.feat.size = uint32_t(bare * 4);
    s.feat.reduction = int16_t(reduction);
    s.words.assign(2 * bare, 0u);
    std::memcpy(s.words.data(), bitmap, bare * 4);
    return s;
}

// The sample of a bitmap into `s` (none for an empty or too large one); -1 after a report when
// memory runs out, else 0.
int take_sample(const VekError* error, const uint32_t* bitmap, int rows, int width, int reduction, int limit,
    std::optional<Sample>& s)
{
    try {
        s = sample(bitmap, rows, width, reduction, limit);
    } catch (const std::bad_alloc&) {
        return no_memory(error);
    }
    return 0;
}

// The sample of a bitmap and the number of dictionary blocks: 1 with both, 0 without a sample,
// -1 after a report.
int sample_and_blocks(const VekError* error, stt_al* shapes, const uint32_t* bitmap, int rows, int width, int reduction,
    int limit, std::optional<Sample>& s, int& blocks)
{
    if (take_sample(error, bitmap, rows, width, reduction, limit, s) < 0)
        return -1;
    if (!s)
        return 0;
    return altxdico(error, shapes, &blocks) < 0 ? -1 : 1;
}

// Every block of the library is in use: no room for one more prototype. -1.
int noBlockLeft(const VekError* error)
{
    if (error)
        error->logging(OWNER, SEVERITY, CODE_ADAPT, "Reached max number of prototype dictionaries.");
    return -1;
}

size_t bareWords(const typ_feat& f) { return size_t(f.height) * size_t(wordsOf(f.width)); }

// The plane behind a bare bitmap, by the block's strategy; nothing when it is there already.
int withPlane(const VekError* error, const al_strategy& st, uint32_t* bitmap, typ_feat* feat)
{
    const size_t bare = bareWords(*feat);
    if (feat->size == bare * 8)
        return 0;
    if (feat->size != bare * 4)
        return -1;
    if (alrelias(error, st.level, st.mode, bitmap, bitmap + bare, feat) < 0)
        return fail(error, 41);
    feat->size *= 2;
    return 0;
}

bool sameFirstText(const stt_alblob& a, const stt_alblob& b)
{
    const uint16_t* x = a.text + a.item(stt_alblob::OFFSET, 0);
    const uint16_t* y = b.text + b.item(stt_alblob::OFFSET, 0);
    for (int i = 0; i < TEXT_UNITS; ++i) {
        if (x[i] != y[i])
            return false;
        if (x[i] == 0)
            return true;
    }
    return true;
}

// One alternative with the geometry of its characters, held in place for the few characters
// of a reading (the lists are merged for every prototype a sample comes near).
struct Alternative {
    static constexpr size_t HELD = 8;
    boost::container::small_vector<uint16_t, HELD> text;
    boost::container::small_vector<uint8_t, HELD> dx, cwidth, top, bottom;
    int weight, italic, sizeA, sizeB, dy1, dy2;
};

std::vector<Alternative> unpack(const stt_alblob& s)
{
    std::vector<Alternative> out;
    out.reserve(size_t(std::clamp<int>(s.count, 0, MAX_ALTERNATIVES)));
    int pos = 0;
    for (int k = 0; k < std::clamp<int>(s.count, 0, MAX_ALTERNATIVES); ++k) {
        Alternative a {};
        int start = s.item(stt_alblob::OFFSET, k);
        if (start < pos || start >= TEXT_UNITS)
            start = pos;
        int i = start;
        while (i < TEXT_UNITS && s.text[i] != 0) {
            a.text.push_back(s.text[i]);
            a.dx.push_back(s.dx[i]);
            a.cwidth.push_back(s.cwidth[i]);
            a.top.push_back(s.top[i]);
            a.bottom.push_back(s.bottom[i]);
            ++i;
        }
        pos = i + 1;
        a.weight = std::clamp(s.item(stt_alblob::WEIGHT, k), 0, 255);
        a.italic = s.item(stt_alblob::ITALIC, k);
        a.sizeA = s.item(stt_alblob::SIZE_A, k);
        a.sizeB = s.item(stt_alblob::SIZE_B, k);
        a.dy1 = s.item(stt_alblob::DY1, k);
        a.dy2 = s.item(stt_alblob::DY2, k);
        out.push_back(std::move(a));
        if (pos >= TEXT_UNITS)
            break;
    }
    return out;
}

void pack(const std::vector<Alternative>& alts, stt_alblob* s)
{
    const int16_t width = s->width;
    const uint8_t flag = s->flag;
    std::memset(s, 0, sizeof(*s));
    s->width = width;
    s->flag = flag;
    int pos = 0, k = 0;
    for (const Alternative& a : alts) {
        if (k == MAX_ALTERNATIVES || pos + int(a.text.size()) + 1 > TEXT_UNITS)
            break;
        s->item(stt_alblob::OFFSET, k) = pos;
        s->item(stt_alblob::WEIGHT, k) = a.weight;
        s->item(stt_alblob::ITALIC, k) = a.italic;
        s->item(stt_alblob::SIZE_A, k) = a.sizeA;
        s->item(stt_alblob::SIZE_B, k) = a.sizeB;
        s->item(stt_alblob::DY1, k) = a.dy1;
        s->item(stt_alblob::DY2, k) = a.dy2;
        for (size_t i = 0; i < a.text.size(); ++i, ++pos) {
            s->text[pos] = a.text[i];
            s->dx[pos] = a.dx[i];
            s->cwidth[pos] = a.cwidth[i];
            s->top[pos] = a.top[i];
            s->bottom[pos] = a.bottom[i];
        }
        s->text[pos++] = 0;
        ++k;
    }
    s->count = k;
    if (k == 0)
        s->item(stt_alblob::WEIGHT, 0) = 255;
}

int strategy(const VekError* error, stt_al* shapes, int block, const typ_feat& f, int referenceWidth,
             al_strategy* st)
{
    if (alctlsgy(error, shapes, block, f.height, referenceWidth, st) < 0)
        return fail(error, 21);
    return 0;
}

// The prototypes of a block whose readings the new bitmap's replace, each with its new readings;
// the new bitmap's own readings take in theirs.
struct Exchanged {
    int index;
    stt_alblob solution;
};

int exchange(const VekError* error, stt_al* shapes, int block, uint32_t* bitmap, typ_feat* feat, stt_alblob* s,
             std::vector<Exchanged>* out)
{
    al_strategy st;
    if (strategy(error, shapes, block, *feat, s->width, &st) < 0 || withPlane(error, st, bitmap, feat) < 0)
        return -1;
    int count = 0;
    if (alusnbpr(shapes, block, &count) < 0 || count == 0)
        return 0;
    auto capped = [](stt_alblob& x, int limit) {
        for (int i = 0; i < TEXT_UNITS; ++i) {
            if (x.bottom[i] > limit)
                x.bottom[i] = uint8_t(limit);
        }
        return limit > 0;
    };
    for (int k = 0; k < count; ++k) {
        typ_feat pf;
        const uint32_t* proto = algetpro(shapes, block, k, &pf);
        if (!proto)
            return fail(error, 157);
        int d = 0;
        if (alsevmat(error, st.mode, st.shifts, st.templ, st.attached, st.level, 4, bitmap, feat, proto, &pf, nullptr,
                     &d)
            < 0)
            return fail(error, 49);
        if (d > 4)
            continue;
        stt_alblob q;
        if (al_get_solution_of_prototype(error, shapes, block, k, &q) < 0)
            return fail(error, 183);
        const int penalty = 16 * (d + 1);
        if (s->count > 0) {
            stt_alblob m = q;
            aladdsol2(penalty, &m, s);
            if (!capped(m, pf.height - 4))
                return -1;
            out->push_back({ k, m });
        }
        if (q.count > 0) {
            aladdsol2(penalty, s, &q);
            if (!capped(*s, feat->height - 4))
                return -1;
        }
    }
    return 0;
}

} // namespace

int aladdsol2(int offset, stt_alblob* target, const stt_alblob* source)
{
    std::vector<Alternative> all = unpack(*target);
    for (Alternative a : unpack(*source)) {
        a.weight = std::min(255, a.weight + offset);
        auto same = std::find_if(all.begin(), all.end(), [&](const Alternative& b) { return b.text == a.text; });
        if (same == all.end())
            all.push_back(std::move(a));
        else if (a.weight < same->weight)
            *same = std::move(a);
    }
    std::stable_sort(all.begin(), all.end(), [](const Alternative& a, const Alternative& b) { return a.weight < b.weight; });
    pack(all, target);
    return 0;
}

int vek_al_seek_prototype(const VekError* error, stt_al* shapes, int block, uint32_t* bitmap, typ_feat* feat,
                          int referenceWidth, int* index)
{
    *index = -1;
    al_strategy st;
    if (strategy(error, shapes, block, *feat, referenceWidth, &st) < 0 || withPlane(error, st, bitmap, feat) < 0)
        return -1;
    int p = -1, column = 0;
    if (alnwseek(error, shapes, block, bitmap, feat, &p, &column) < 0)
        return fail(error, 105);
    if (p < 0)
        return 0;
    typ_feat pf;
    const uint32_t* proto = algetpro(shapes, block, p, &pf);
    if (!proto)
        return fail(error, 157);
    int d = 1;
    if (alsevmat(error, st.mode, st.shifts, st.templ, st.attached, st.level, 0, bitmap, feat, proto, &pf, nullptr, &d)
        < 0)
        return fail(error, 49);
    *index = d == 0 ? p : -1;
    return 0;
}

int vek_al_adapt_prototype_prepare(const VekError* error, stt_al* shapes, int block, uint32_t* bitmap,
                                   typ_feat* feat, int referenceWidth, al_leaves* leaves, int* equivalent)
{
    *equivalent = -1;
    al_strategy st;
    if (strategy(error, shapes, block, *feat, referenceWidth, &st) < 0 || withPlane(error, st, bitmap, feat) < 0)
        return -1;
    const int r = alnwadap_prepare(error, shapes, block, st, bitmap, feat, leaves, equivalent);
    if (r < 0)
        return fail(error, 109);
    if (r != 0)
        return 1;
    if (*equivalent != -1)
        return 0;
    int next = -1;
    if (alusnext(shapes, block, &next) == 0 && next != -1)
        return 0;
    leaves->clear();
    return 1;
}

int alprseek(const VekError* error, stt_al* shapes, const uint32_t* bitmap, int rows, int width, int reduction,
             stt_alblob* solution, int* key)
{
    *key = -1;
    std::optional<Sample> s;
    int blocks = 0;
    if (const int r = sample_and_blocks(error, shapes, bitmap, rows, width, reduction, LOOKUP_LIMIT, s, blocks); r <= 0)
        return r;
    for (int b = 0; b < blocks && b < MAX_BLOCKS; ++b) {
        int p = -1;
        if (vek_al_seek_prototype(error, shapes, b, s->words.data(), &s->feat, width, &p) < 0)
            return fail(error, CODE_SEARCH);
        if (p < 0)
            continue;
        if (solution && solution->count > 0) {
            stt_alblob scratch;
            if (al_get_solution_of_prototype(error, shapes, b, p, &scratch) < 0)
                return fail(error, CODE_SOLUTIONS);
            if (scratch.count > 0 && !sameFirstText(scratch, *solution))
                continue;
        } else if (solution) {
            if (al_get_solution_of_prototype(error, shapes, b, p, solution) < 0)
                return fail(error, CODE_SOLUTIONS);
        }
        if (altxseek(error, shapes, b, p, key) < 0)
            return fail(error, CODE_KEY);
        return 0;
    }
    return 0;
}

int alprseek_s(const VekError* error, stt_al* shapes, const uint32_t* bitmap, int rows, int width, int reduction,
               int* key)
{
    stt_alblob empty;
    std::memset(&empty, 0, sizeof(empty));
    return alprseek(error, shapes, bitmap, rows, width, reduction, &empty, key);
}

int alpradap_read(const VekError* error, stt_al* shapes, const uint32_t* bitmap, int rows, int width,
                  int reduction, stt_alblob*, int* key)
{
    *key = -1;
    std::optional<Sample> s;
    int blocks = 0;
    if (const int r = sample_and_blocks(error, shapes, bitmap, rows, width, reduction, ADAPT_LIMIT / 2, s, blocks);
        r <= 0)
        return r;
    const int b = std::min(blocks, MAX_BLOCKS) - 1;
    int p = -1;
    if (vek_al_seek_prototype(error, shapes, b, s->words.data(), &s->feat, width, &p) < 0)
        return fail(error, CODE_SEARCH);
    if (p >= 0 && altxseek(error, shapes, b, p, key) < 0)
        return fail(error, CODE_KEY);
    return 0;
}

int alpradap_write(const VekError* error, boost::shared_mutex* lock, int exchangeFlag, stt_al* shapes,
                   const uint32_t* bitmap, int rows, int width, int reduction, stt_alblob* solution, int* key)
{
    std::optional<Sample> s;
    int blocks = 0;
    if (const int r = sample_and_blocks(error, shapes, bitmap, rows, width, reduction, ADAPT_LIMIT / 2, s, blocks);
        r <= 0) {
        if (r == 0)
            *key = -1;
        return r;
    }
    int B = std::min(blocks, MAX_BLOCKS) - 1;
    const int refWidth = solution && solution->width > 0 ? solution->width : width;
    stt_alblob none;
    std::memset(&none, 0, sizeof(none));
    stt_alblob& mine = solution ? *solution : none;
    auto exclusive = [&]() -> std::optional<boost::unique_lock<boost::shared_mutex>> {
        if (!lock)
            return std::nullopt;
        return boost::unique_lock<boost::shared_mutex>(*lock);
    };

    al_leaves leaves;
    int p = -1, noRoom = 0;
    try {
        if (*key == -1) {
            const int r = vek_al_adapt_prototype_prepare(error, shapes, B, s->words.data(), &s->feat, refWidth, &leaves, &p);
            if (r < 0)
                return fail(error, CODE_SEARCH);
            noRoom = r;
        } else {
            int kb = 0;
            if (altxread(shapes, *key, &kb, &p) < 0 || kb < 0 || kb >= MAX_BLOCKS)
                return fail(error, CODE_KEY);
            B = kb;
            *key = -1;
            al_strategy st;
            if (strategy(error, shapes, B, s->feat, refWidth, &st) < 0 || withPlane(error, st, s->words.data(), &s->feat) < 0)
                return fail(error, CODE_SEARCH);
        }
        stt_alblob S;
        std::memset(&S, 0, sizeof(S));
        if (p != -1) {
            if (al_get_solution_of_prototype(error, shapes, B, p, &S) < 0)
                return fail(error, CODE_ADAPT);
            if (mine.count > 0 && S.count > 0 && !sameFirstText(mine, S)) {
                B = std::min(blocks, MAX_BLOCKS) - 1;
                if (!leaves.empty() && !lock)
                    alnwadap_do(error, shapes, B, leaves, p);
                leaves.clear();
                stt_ctl* ctl = alctlock(shapes, B);
                if (!ctl)
                    return fail(error, CODE_NO_CTL);
                const uint16_t mode = ctl->sgy_mode;
                ctl->sgy_mode = 4;
                const int r = vek_al_adapt_prototype_prepare(error, shapes, B, s->words.data(), &s->feat, refWidth,
                                                             &leaves, &p);
                ctl->sgy_mode = mode;
                if (r < 0)
                    return fail(error, CODE_SEARCH);
                noRoom = r;
            }
        }
        if (p != -1) {
            if (mine.count > 0 && S.count > 0 && !sameFirstText(mine, S) && !exchangeFlag) {
                *key = -1;
                return 0;
            }
            aladdsol2(S.count > 0 ? 16 : 0, &S, &mine);
            {
                auto held = exclusive();
                if (!leaves.empty() && alnwadap_do(error, shapes, B, leaves, p) < 0)
                    return fail(error, CODE_ADAPT);
                if (al_set_solution_in_prototype(error, shapes, B, p, &S) < 0)
                    return fail(error, CODE_ADAPT);
            }
            if (altxseek(error, shapes, B, p, key) < 0)
                return fail(error, CODE_KEY);
            return 0;
        }
        // A new prototype.
        if (noRoom) {
            if (blocks >= MAX_BLOCKS) {
                *key = -1;
                return noBlockLeft(error);
            }
            B = blocks;
            leaves.clear();
            auto held = exclusive();
            if (al_fresh_block(error, shapes, B) < 0)
                return fail(error, CODE_ADAPT);
        }
        al_strategy st;
        if (strategy(error, shapes, B, s->feat, refWidth, &st) < 0 || withPlane(error, st, s->words.data(), &s->feat) < 0)
            return fail(error, CODE_SEARCH);
        s->feat.boldness = uint16_t(std::max(0, albold(s->words.data(), &s->feat)));
        std::vector<Exchanged> exchanged;
        if (exchangeFlag && exchange(error, shapes, B, s->words.data(), &s->feat, &mine, &exchanged) < 0)
            return fail(error, CODE_ADAPT);
        int index = -1;
        if (alusnext(shapes, B, &index) < 0 || index < 0
            || alputpro(error, shapes, B, s->words.data(), &s->feat, &index) < 0)
            return fail(error, CODE_STORE);
        if (al_set_solution_in_prototype(error, shapes, B, index, &mine) < 0)
            return fail(error, CODE_ADAPT);
        {
            auto held = exclusive();
            if (alnwadap_do(error, shapes, B, leaves, index) < 0)
                return fail(error, CODE_ADAPT);
            for (Exchanged& e : exchanged)
                al_set_solution_in_prototype(error, shapes, B, e.index, &e.solution);
        }
        if (altxseek(error, shapes, B, index, key) < 0)
            return fail(error, CODE_KEY);
    } catch (const std::bad_alloc&) {
        *key = -1;
        return no_memory(error);
    }
    return 0;
}

int alpradap(const VekError* error, boost::shared_mutex* lock, stt_al* shapes, const uint32_t* bitmap, int rows,
             int width, int reduction, stt_alblob* solution, int* key)
{
    if (alpradap_read(error, shapes, bitmap, rows, width, reduction, solution, key) < 0)
        return -1;
    return alpradap_write(error, lock, 1, shapes, bitmap, rows, width, reduction, solution, key);
}

int alpradap_s(const VekError* error, stt_al* shapes, const uint32_t* bitmap, int rows, int width, int reduction,
               int count, const uint16_t* characters, const uint8_t* weights, int* key)
{
    stt_alblob s;
    std::memset(&s, 0, sizeof(s));
    // Eight alternatives are all a record holds.
    const int n = std::clamp(count, 0, MAX_ALTERNATIVES);
    for (int j = 0; j < n; ++j) {
        const uint16_t c = characters[j];
        s.text[2 * j] = c;
        s.text[2 * j + 1] = 0;
        s.item(stt_alblob::OFFSET, j) = 2 * j;
        s.item(stt_alblob::WEIGHT, j) = weights[j];
        s.cwidth[2 * j] = uint8_t(std::min(width, 255));
        s.bottom[2 * j] = uint8_t(std::clamp(rows - 4, 0, 255));
        const bool dotted = c == 0x00E4 || c == 0x00F6 || c == 0x00FC || c == 'i' || c == 'j';
        s.item(stt_alblob::SIZE_A, j) = dotted ? (3 * rows - 12) / 4 : rows - 4;
    }
    s.count = n;
    if (n == 0)
        s.item(stt_alblob::WEIGHT, 0) = 255;
    s.width = int16_t(std::min(width, 0x7FFF));
    s.flag = 1;
    if (alpradap_read(error, shapes, bitmap, rows, width, reduction, &s, key) < 0)
        return -1;
    return alpradap_write(error, nullptr, 1, shapes, bitmap, rows, width, reduction, &s, key);
}

namespace {

// Alternative k's text in a solution record, up to its end mark.
std::vector<uint16_t> alternativeText(const stt_alblob& s, int k)
{
    std::vector<uint16_t> t;
    const int at = s.item(stt_alblob::OFFSET, k);
    for (int i = std::max(at, 0); i < TEXT_UNITS && s.text[i] != 0; ++i)
        t.push_back(s.text[i]);
    return t;
}

} // namespace

int alprseek_after_decision(const VekError* error, stt_al* shapes, const uint32_t* bitmap, int rows, int width,
                            int reduction, stt_alblob* solution, int* key, int* alternative)
{
    *key = -1;
    *alternative = -1;
    std::optional<Sample> s;
    if (take_sample(error, bitmap, rows, width, reduction, LOOKUP_LIMIT, s) < 0)
        return -1;
    if (!s || !solution || solution->count <= 0)
        return 0;
    const std::vector<uint16_t> wanted = alternativeText(*solution, 0);
    int blocks = 0;
    if (altxdico(error, shapes, &blocks) < 0)
        return -1;
    for (int b = 0; b < blocks && b < MAX_BLOCKS; ++b) {
        int p = -1;
        if (vek_al_seek_prototype(error, shapes, b, s->words.data(), &s->feat, width, &p) < 0)
            return fail(error, CODE_SEARCH);
        if (p < 0)
            continue;
        stt_alblob scratch;
        if (al_get_solution_of_prototype(error, shapes, b, p, &scratch) < 0)
            return fail(error, CODE_SOLUTIONS);
        for (int k = 0; k < scratch.count && k < MAX_ALTERNATIVES; ++k)
            if (alternativeText(scratch, k) == wanted) {
                if (altxseek(error, shapes, b, p, key) < 0)
                    return fail(error, CODE_KEY);
                *alternative = k;
                return 0;
            }
    }
    return 0;
}

int vek_al_add_prototype_without_adaptation(const VekError* error, stt_al* shapes, const uint32_t* bitmap, int rows,
                                            int width, int reduction, stt_alblob* solution, int* key)
{
    *key = -1;
    std::optional<Sample> s;
    int blocks = 0;
    if (const int r = sample_and_blocks(error, shapes, bitmap, rows, width, reduction, ADAPT_LIMIT / 2, s, blocks);
        r <= 0)
        return r;
    int B = std::min(blocks, MAX_BLOCKS) - 1;
    // The base block is never written here: the first page block takes what the decision stores.
    if (B == 0 || alusfull(shapes, B)) {
        if (blocks >= MAX_BLOCKS)
            return noBlockLeft(error);
        B = blocks;
        if (al_fresh_block(error, shapes, B) < 0)
            return fail(error, 0x0001);
    }
    stt_alblob none;
    std::memset(&none, 0, sizeof(none));
    stt_alblob& mine = solution ? *solution : none;
    al_strategy st;
    if (strategy(error, shapes, B, s->feat, mine.width > 0 ? mine.width : width, &st) < 0
        || withPlane(error, st, s->words.data(), &s->feat) < 0)
        return fail(error, CODE_STORE);
    s->feat.boldness = uint16_t(std::max(0, albold(s->words.data(), &s->feat)));
    int index = -1;
    if (alputpro(error, shapes, B, s->words.data(), &s->feat, &index) < 0)
        return fail(error, CODE_STORE);
    if (al_set_solution_in_prototype(error, shapes, B, index, &mine) < 0)
        return fail(error, CODE_ADAPT);
    if (altxseek(error, shapes, B, index, key) < 0)
        return fail(error, CODE_KEY);
    return 0;
}

int alpradap_after_decision(const VekError* error, stt_al* shapes, const uint32_t* bitmap, int rows, int width,
                            int reduction, stt_alblob* solution, int* key, int* alternative)
{
    if (alpglbadd(error, shapes) < 0)
        return -1;
    *alternative = 0;
    if (alpradap_write(error, nullptr, 0, shapes, bitmap, rows, width, reduction, solution, key) < 0)
        return -1;
    if (*key == -1)
        return vek_al_add_prototype_without_adaptation(error, shapes, bitmap, rows, width, reduction, solution, key);
    return 0;
}
