#include "tp_match.h"

#include "vek_logger.h"

#include <algorithm>
#include <concepts>
#include <new>
#include <vector>

namespace {

// A row of bitmap words. Every trial match builds and combines thousands of short rows; held in
// place up to a few words (128 pixels), they cost no allocation, which was most of the time of
// the character pass on pages of touching letters.
class Row {
public:
    Row() = default;
    explicit Row(size_t n, uint32_t value = 0) { assign(n, value); }
    // A row of n words that the caller writes in full.
    struct Unfilled {};
    Row(size_t n, Unfilled)
    {
        n_ = n;
        if (n > INLINE)
            heap_.resize(n);
    }
    void assign(size_t n, uint32_t value)
    {
        n_ = n;
        if (n > INLINE) {
            heap_.assign(n, value);
        } else {
            heap_.clear();
            // All the inline words, so that a short row costs no call to fill.
            for (size_t i = 0; i < INLINE; ++i)
                inline_[i] = value;
        }
    }
    // n words that the caller writes in full; the room is kept.
    void resize_unfilled(size_t n)
    {
        n_ = n;
        if (n > INLINE)
            heap_.resize(n);
    }
    size_t size() const { return n_; }
    uint32_t* data() { return n_ > INLINE ? heap_.data() : inline_; }
    const uint32_t* data() const { return n_ > INLINE ? heap_.data() : inline_; }
    uint32_t& operator[](size_t i) { return data()[i]; }
    const uint32_t& operator[](size_t i) const { return data()[i]; }
    const uint32_t* begin() const { return data(); }
    const uint32_t* end() const { return data() + n_; }

private:
    static constexpr size_t INLINE = 4;
    size_t n_ = 0;
    uint32_t inline_[INLINE] = {};
    std::vector<uint32_t> heap_;
};
constexpr int OWNER = vek::OWNER_SHAPES;
constexpr int CODE_BAD_DX = 0x149;
constexpr int CODE_BAD_DY = 0x145;
constexpr int CODE_NO_SCRATCH = 0x175;
constexpr int NO_SHIFT = 1;

// Each pixel takes its left neighbour's value (the row moves one column right).
Row R(const Row& x)
{
    Row out(x.size(), Row::Unfilled{});
    uint32_t carry = 0;
    for (size_t w = 0; w < x.size(); ++w) {
        out[w] = (x[w] >> 1) | (carry << 31);
        carry = x[w] & 1u;
    }
    return out;
}

// Each pixel takes its right neighbour's value.
Row L(const Row& x)
{
    Row out(x.size(), Row::Unfilled{});
    for (size_t w = 0; w < x.size(); ++w)
        out[w] = (x[w] << 1) | (w + 1 < x.size() ? x[w + 1] >> 31 : 0u);
    return out;
}

Row operator&(const Row& a, const Row& b)
{
    Row o(a.size(), Row::Unfilled{});
    for (size_t w = 0; w < a.size(); ++w)
        o[w] = a[w] & b[w];
    return o;
}
Row operator|(const Row& a, const Row& b)
{
    Row o(a.size(), Row::Unfilled{});
    for (size_t w = 0; w < a.size(); ++w)
        o[w] = a[w] | b[w];
    return o;
}
Row operator^(const Row& a, const Row& b)
{
    Row o(a.size(), Row::Unfilled{});
    for (size_t w = 0; w < a.size(); ++w)
        o[w] = a[w] ^ b[w];
    return o;
}
Row operator~(const Row& a)
{
    Row o(a.size(), Row::Unfilled{});
    for (size_t w = 0; w < a.size(); ++w)
        o[w] = ~a[w];
    return o;
}
Row H(const Row& x) { return x & L(x) & R(x); }
bool any(const Row& x) { return std::any_of(x.begin(), x.end(), [](uint32_t w) { return w != 0; }); }

// A bitmap laid out in the comparison frame: its rows after the dropped row, masked to its
// columns, each in `words` words, as stored and moved for the horizontal displacement. Rows are
// laid out when first asked for: nearly every trial match decides within its first rows, and a
// character's trial matches run by the thousand. The arrays and rows keep their room from one
// match to the next.
class Side {
public:
    int rows = 0;
    Row present; // all ones in the words the bitmap has

    void lay_out(const uint32_t* bitmap, const uint32_t* reliability, int height, int stride, int used, int width,
                 int drop, bool shift, int words, const Row& outside)
    {
        rows = std::max(0, height - drop);
        present.assign(size_t(words), 0);
        for (int w = 0; w < std::min(stride, words); ++w)
            present[size_t(w)] = ~0u;
        const int lastBits = width - 32 * (used - 1);
        lastMask_ = lastBits >= 32 ? ~0u : ~(~0u >> lastBits);
        bitmap_ = bitmap, reliability_ = reliability, stride_ = stride, used_ = used, drop_ = drop;
        shift_ = shift, words_ = words;
        outside_ = outside;
        // Grown, never shrunk: a row is written in full before it is read, and the rows of a
        // taller bitmap keep their room for the next.
        for (auto* v : {&bits_, &rel_, &bitsStored_, &relStored_})
            if (v->size() < size_t(rows))
                v->resize(size_t(rows));
        laid_ = 0;
    }
    const Row& at(int k) const { return ready(k), bits_[size_t(k)]; }
    const Row& rel(int k) const { return ready(k), rel_[size_t(k)]; }
    // Unmoved, a row is kept once: as stored is as moved.
    const Row& stored(int k) const { return ready(k), (shift_ ? bitsStored_ : bits_)[size_t(k)]; }
    const Row& relStored(int k) const { return ready(k), (shift_ ? relStored_ : rel_)[size_t(k)]; }

private:
    void ready(int k) const
    {
        for (; laid_ <= k; ++laid_)
            lay_row(laid_);
    }
    // Row k as stored and as moved, each word written once.
    void lay_row(int k) const
    {
        const size_t n = size_t(words_);
        Row& bs = (shift_ ? bitsStored_ : bits_)[size_t(k)];
        Row& rs = (shift_ ? relStored_ : rel_)[size_t(k)];
        bs.resize_unfilled(n);
        rs.resize_unfilled(n);
        uint32_t* b = bs.data();
        uint32_t* r = rs.data();
        const uint32_t* outside = outside_.data();
        const size_t row = size_t(k + drop_) * size_t(stride_);
        const size_t copied = size_t(std::max(0, std::min(used_, words_)));
        for (size_t w = 0; w < copied; ++w) {
            const uint32_t mask = int(w) == used_ - 1 ? lastMask_ : ~0u;
            b[w] = bitmap_[row + w] & mask;
            r[w] = reliability_[row + w] | outside[w];
        }
        for (size_t w = copied; w < n; ++w) {
            b[w] = 0u;
            r[w] = outside[w];
        }
        if (!shift_)
            return;
        Row& bm = bits_[size_t(k)];
        Row& rm = rel_[size_t(k)];
        bm.resize_unfilled(n);
        rm.resize_unfilled(n);
        uint32_t* bo = bm.data();
        uint32_t* ro = rm.data();
        uint32_t bc = 0, rc = 0;
        for (size_t w = 0; w < n; ++w) {
            bo[w] = (b[w] >> 1) | (bc << 31);
            ro[w] = (r[w] >> 1) | (rc << 31);
            bc = b[w] & 1u;
            rc = r[w] & 1u;
        }
    }

    const uint32_t* bitmap_ = nullptr;
    const uint32_t* reliability_ = nullptr;
    int stride_ = 0, used_ = 0, drop_ = 0, words_ = 0;
    bool shift_ = false;
    uint32_t lastMask_ = 0;
    Row outside_;
    mutable int laid_ = 0;
    mutable std::vector<Row> bits_, rel_, bitsStored_, relStored_;
};

struct Frame {
    bool narrow;
    bool undisplaced;
    Side s, p;
    Row outside; // the sample's outside mask, moved with the sample
    Row outsideStored;
    Row alone;   // words only one of the bitmaps has
    std::vector<uint32_t> window; // the run test's three difference rows
    int n = 0, tall = 0;
    const Side& taller() const { return s.rows > p.rows ? s : p; }
};

// Rows of up to 128 columns, held in one integer: a row of one 32-bit word in a uint32_t, of two
// in a uint64_t, of three or four in an unsigned 128-bit integer, the first word on top. The bits
// keep the order of a Row of as many words, so every test reads the same on both; a few
// instructions combine a whole row.
__extension__ typedef unsigned __int128 uint128;
template <class W>
concept WordRow = std::same_as<W, uint32_t> || std::same_as<W, uint64_t> || std::same_as<W, uint128>;
template <WordRow W>
constexpr int ROW_WORDS = int(sizeof(W) / 4);

template <WordRow W> W L(W x) { return W(x << 1); }
template <WordRow W> W R(W x) { return W(x >> 1); }
template <WordRow W> W H(W x) { return x & L(x) & R(x); }
template <WordRow W> bool any(W x) { return x != 0; }

// The row of words word(0), word(1), ... as one word row.
template <WordRow W, class Word>
W pack(const Word& word)
{
    W v = 0;
    for (int w = 0; w < ROW_WORDS<W>; ++w)
        v = W(W(v << 16) << 16) | word(w); // two half shifts: a whole one is undefined on one word
    return v;
}

// The columns a bitmap keeps of its last used word.
uint32_t last_word_mask(int width, int used)
{
    const int lastBits = width - 32 * (used - 1);
    return lastBits >= 32 ? ~0u : ~(~0u >> lastBits);
}

// A Side of word rows: each row is read from the bitmap when asked for, masked and
// moved as Side lays it out, a few instructions that cost less than keeping it.
template <WordRow W>
class WordSide {
public:
    int rows = 0;
    W present = 0;

    void lay_out(const uint32_t* bitmap, const uint32_t* reliability, int height, int stride, int used, int width,
                 int drop, bool shift, int words, W outside)
    {
        rows = std::max(0, height - drop);
        const int copied = std::max(0, std::min(used, words));
        const uint32_t last = last_word_mask(width, used);
        const auto wordMask = [&](int w) { return w < copied ? (w == used - 1 ? last : ~0u) : 0u; };
        const auto presentWord = [&](int w) { return w < std::min(stride, words) ? ~0u : 0u; };
        mask_ = pack<W>(wordMask);
        present = pack<W>(presentWord);
        copied_ = copied;
        bitmap_ = bitmap + size_t(drop) * size_t(stride);
        reliability_ = reliability + size_t(drop) * size_t(stride);
        stride_ = size_t(stride);
        shift_ = shift;
        outside_ = outside;
    }
    W stored(int k) const { return load(bitmap_, k) & mask_; }
    W relStored(int k) const { return load(reliability_, k) | outside_; }
    W at(int k) const { return shift_ ? R(stored(k)) : stored(k); }
    W rel(int k) const { return shift_ ? R(relStored(k)) : relStored(k); }

private:
    // Words past the copied ones are not read: they may lie beyond the bitmap.
    W load(const uint32_t* plane, int k) const
    {
        const uint32_t* row = plane + size_t(k) * stride_;
        return pack<W>([&](int w) { return w < copied_ ? row[w] : 0u; });
    }

    const uint32_t* bitmap_ = nullptr;
    const uint32_t* reliability_ = nullptr;
    size_t stride_ = 0;
    int copied_ = 0;
    bool shift_ = false;
    W mask_ = 0, outside_ = 0;
};

template <WordRow W>
struct WordFrame {
    bool narrow = false;
    bool undisplaced = false;
    WordSide<W> s, p;
    W outside = 0; // the sample's outside mask, moved with the sample
    W outsideStored = 0;
    W alone = 0;   // words only one of the bitmaps has
    int n = 0, tall = 0;
    const WordSide<W>& taller() const { return s.rows > p.rows ? s : p; }
};

// The reliability rows' closure at row k, of the rows as moved or as stored.
template <class S>
auto closure(const S& s, bool stored, int k)
{
    const auto r = [&](int i) -> decltype(auto) { return (stored ? s.relStored(i) : s.rel(i)); };
    return (r(k - 1) & r(k + 1)) | (L(r(k)) & R(r(k)));
}

// The difference row k (Frame::D, the second row blank for an undisplaced narrow match) into out.
void difference_into(const Frame& f, int k, uint32_t* out, size_t words)
{
    if (k <= 0 || k >= f.tall || (f.narrow && f.undisplaced && k == 1)) {
        std::fill(out, out + words, 0u);
    } else if (k >= f.n) {
        const uint32_t* t = f.taller().at(k).data();
        std::copy(t, t + words, out);
    } else {
        const uint32_t* a = f.s.at(k).data();
        const uint32_t* b = f.p.at(k).data();
        for (size_t w = 0; w < words; ++w)
            out[w] = a[w] ^ b[w];
    }
}

// A run of three differing pixels across or down, where the rows are reliable. The difference
// rows are made once each, in a window of three, and combined a word at a time: the same test as
// H(d(k)) | (d(k - 1) & d(k) & d(k + 1)) on whole rows, without a row made per operation.
bool runs(Frame& f)
{
    const size_t words = f.outside.size();
    f.window.resize(3 * words);
    uint32_t* above = f.window.data();
    uint32_t* centre = above + words;
    uint32_t* below = centre + words;
    difference_into(f, 0, above, words);
    difference_into(f, 1, centre, words);
    const uint32_t* alone = f.alone.data();
    for (int k = 1; k <= f.tall - 2; ++k) {
        difference_into(f, k + 1, below, words);
        const bool masked = k <= f.n - 2;
        const uint32_t* sr = masked ? f.s.rel(k).data() : nullptr;
        const uint32_t* pr = masked ? f.p.rel(k).data() : nullptr;
        for (size_t w = 0; w < words; ++w) {
            const uint32_t c = centre[w];
            const uint32_t left = (c << 1) | (w + 1 < words ? centre[w + 1] >> 31 : 0u);
            const uint32_t right = (c >> 1) | (w > 0 ? (centre[w - 1] & 1u) << 31 : 0u);
            uint32_t hit = (c & left & right) | (above[w] & c & below[w]);
            if (masked)
                hit &= sr[w] | pr[w] | alone[w];
            if (hit)
                return true;
        }
        uint32_t* spare = above;
        above = centre, centre = below, below = spare;
    }
    return false;
}

// The same test on word rows, the window held in three words.
template <WordRow W>
bool runs(const WordFrame<W>& f)
{
    const auto difference = [&f](int k) -> W {
        if (k <= 0 || k >= f.tall || (f.narrow && f.undisplaced && k == 1))
            return 0;
        if (k >= f.n)
            return f.taller().at(k);
        return f.s.at(k) ^ f.p.at(k);
    };
    W above = difference(0), centre = difference(1);
    for (int k = 1; k <= f.tall - 2; ++k) {
        const W below = difference(k + 1);
        W hit = H(centre) | (above & centre & below);
        if (k <= f.n - 2)
            hit &= f.s.rel(k) | f.p.rel(k) | f.alone;
        if (hit)
            return true;
        above = centre, centre = below;
    }
    return false;
}

template <class F>
bool reliable(const F& f)
{
    const int first = f.narrow && f.undisplaced ? 2 : 1;
    const int commonEnd = f.narrow ? f.n - 2 : f.n - 1;      // last common row tested
    const int tallEnd = f.narrow ? f.tall - 2 : f.tall - 1;   // last row of the taller one
    for (int k = first; k <= commonEnd; ++k) {
        if (f.narrow && f.s.rows != f.p.rows && k >= f.n - 1)
            break;
        const auto both = (f.s.at(k) ^ f.p.at(k)) & f.s.rel(k) & f.p.rel(k);
        const auto lone = ((f.s.at(k) & f.s.rel(k)) | (f.p.at(k) & f.p.rel(k))) & f.alone;
        if (any(both | lone))
            return true;
    }
    if (f.s.rows != f.p.rows) {
        const auto& t = f.taller();
        for (int k = std::max(first, f.narrow ? f.n - 1 : f.n); k <= tallEnd; ++k)
            if (any(t.at(k) & t.rel(k)))
                return true;
    }
    return false;
}

template <class F>
bool strokes_narrow(const F& f)
{
    const auto &o = f.outside, &o3 = f.outsideStored;
    for (int k = 1; k <= f.n - 2; ++k) {
        const auto &s0 = f.s.at(k - 1), &s1 = f.s.at(k), &s2 = f.s.at(k + 1);
        const auto &p0 = f.p.at(k - 1), &p1 = f.p.at(k), &p2 = f.p.at(k + 1);
        auto hit = (H(p1) & ~(s0 | s1 | s2 | o)) | (H(s1) & ~(p0 | p1 | p2)) |
                   (p0 & p1 & p2 & ~(L(s1) | s1 | R(s1) | o3)) | (s0 & s1 & s2 & ~(L(p1) | p1 | R(p1)));
        if (f.undisplaced)
            hit = hit | (s1 & L(s0) & R(s2) & ~(R(p0) | p1 | L(p2))) | (s1 & R(s0) & L(s2) & ~(L(p0) | p1 | R(p2))) |
                  (p1 & L(p0) & R(p2) & ~(R(s0) | s1 | o | L(s2))) | (p1 & R(p0) & L(p2) & ~(s1 | o | L(s0) | R(s2)));
        if (any(hit))
            return true;
    }
    const auto& t = f.taller();
    for (int k = std::max(1, f.n - 1); k <= f.tall - 2 && f.s.rows != f.p.rows; ++k) {
        const auto &x0 = t.at(k - 1), &x1 = t.at(k), &x2 = t.at(k + 1);
        auto hit = H(x1) | (x0 & x1 & x2);
        if (f.undisplaced)
            hit = hit | (x1 & L(x0) & R(x2)) | (x1 & R(x0) & L(x2));
        if (any(hit))
            return true;
    }
    return false;
}

template <class F>
bool closure_wide(const F& f)
{
    for (int k = 1; k <= f.n - 2; ++k) {
        const auto cs = closure(f.s, false, k), cp = closure(f.p, false, k);
        const auto both = (f.s.at(k) ^ f.p.at(k)) & ((cs & f.p.rel(k)) | (f.s.rel(k) & cp));
        const auto lone = ((f.s.at(k) & cs) | (f.p.at(k) & cp)) & f.alone;
        if (any(both | lone))
            return true;
    }
    if (f.s.rows != f.p.rows) {
        const auto& t = f.taller();
        for (int k = std::max(1, f.n - 1); k <= f.tall - 2; ++k)
            if (any(t.stored(k) & closure(t, true, k)))
                return true;
    }
    return false;
}

template <class F>
bool differs(F& f, uint8_t kind)
{
    if (kind == TP_RUNS)
        return runs(f);
    if (kind == TP_RELIABLE)
        return reliable(f);
    if (kind == TP_STROKES)
        return f.narrow ? strokes_narrow(f) : closure_wide(f);
    return false;
}

// Where the two bitmaps lie in the comparison frame.
struct Placement {
    bool narrow, undisplaced;
    int dx, dy;
    const uint32_t *sample, *sampleRel, *proto, *protoRel;
    const typ_feat *sf, *pf;
    int sUsed, pWords, sStride, words;
    // The sample's outside: columns from width + 1 to the end of its last word (the column right
    // next to the sample is neither inside nor outside); -1 when there is none in the frame.
    int outsideWord;
    uint32_t outsideBits;
};

// The frame's common part (sides, outside, alone, row counts) on either kind of row.
template <class F, class Row1>
void place(F& f, const Placement& at, const Row1& outside, const Row1& blank)
{
    f.narrow = at.narrow;
    f.undisplaced = at.undisplaced;
    f.outsideStored = outside;
    f.outside = at.dx == 0 ? R(outside) : outside;
    f.s.lay_out(at.sample, at.sampleRel, at.sf->height, at.sStride, at.sUsed, at.sf->width, at.dy == 0 ? 1 : 0,
                at.dx == 0, at.words, outside);
    f.p.lay_out(at.proto, at.protoRel, at.pf->height, at.pWords, at.pWords, at.pf->width, at.dy == 2 ? 1 : 0,
                at.dx == 2, at.words, blank);
    f.alone = f.s.present ^ f.p.present;
    f.n = std::min(f.s.rows, f.p.rows);
    f.tall = std::max(f.s.rows, f.p.rows);
}

bool differs_by_rows(Frame& f, const Placement& at, uint8_t kind)
{
    Row outside(size_t(at.words), 0);
    if (at.outsideWord >= 0)
        outside[size_t(at.outsideWord)] = at.outsideBits;
    place(f, at, outside, Row(size_t(at.words), 0));
    return differs(f, kind);
}

template <WordRow W>
bool differs_by_words(const Placement& at, uint8_t kind)
{
    WordFrame<W> f;
    const auto word = [&](int w) { return w == at.outsideWord ? at.outsideBits : 0u; };
    place(f, at, pack<W>(word), W(0));
    return differs(f, kind);
}

int match(Frame& f, const VekError* error, bool narrow, bool byRows, uint8_t kind, int bound, int dx, int dy,
          const uint32_t* sample, const uint32_t* sampleRel, const typ_feat* sf, const uint32_t* proto,
          const uint32_t* protoRel, const typ_feat* pf, int* distance)
{
    if (dx < 0 || dx > 2) {
        errorpath(error, OWNER, vek::SEV_ERROR, CODE_BAD_DX);
        return -1;
    }
    if (dy < 0 || dy > 2) {
        errorpath(error, OWNER, vek::SEV_ERROR, CODE_BAD_DY);
        return -1;
    }
    *distance = 0;
    Placement at;
    at.narrow = narrow, at.undisplaced = dx == NO_SHIFT && dy == NO_SHIFT, at.dx = dx, at.dy = dy;
    at.sample = sample, at.sampleRel = sampleRel, at.proto = proto, at.protoRel = protoRel, at.sf = sf, at.pf = pf;
    at.sUsed = (sf->width + 31) / 32, at.pWords = (pf->width + 31) / 32;
    at.sStride = narrow ? 1 : sf->row_words;
    at.words = narrow ? 1 : std::max<int>(at.sStride, at.pWords);
    const int rows = std::max(sf->height, pf->height);
    if (at.words == 0 || rows == 0 || at.sUsed == 0 || at.pWords == 0) {
        if (error)
            error->logging(OWNER, vek::SEV_ERROR, CODE_NO_SCRATCH, "Cannot allocate memory.");
        return -1;
    }
    const int lastBits = sf->width - 32 * (at.sUsed - 1); // columns in the last used word
    const bool hasOutside = lastBits + 1 < 32 && at.sUsed - 1 < at.words;
    at.outsideWord = hasOutside ? at.sUsed - 1 : -1;
    at.outsideBits = hasOutside ? ~0u >> (lastBits + 1) : 0u;
    try {
        bool found;
        if (byRows || at.words > ROW_WORDS<uint128>)
            found = differs_by_rows(f, at, kind);
        else if (at.words == ROW_WORDS<uint32_t>)
            found = differs_by_words<uint32_t>(at, kind);
        else if (at.words == ROW_WORDS<uint64_t>)
            found = differs_by_words<uint64_t>(at, kind);
        else
            found = differs_by_words<uint128>(at, kind);
        if (found)
            *distance = bound + 1;
    } catch (const std::bad_alloc&) {
        if (error)
            error->logging(OWNER, vek::SEV_ERROR, CODE_NO_SCRATCH, "Cannot allocate memory.");
        return -1;
    }
    return 0;
}

} // namespace

// One frame a thread, its rows kept from call to call (a match never calls another).
struct tp_scratch {
    Frame frame;
};

tp_scratch* tp_thread_scratch()
{
    thread_local tp_scratch scratch;
    return &scratch;
}

int tpmatmal_on(tp_scratch* scratch, const VekError* error, uint8_t kind, int bound, int dx, int dy,
                const uint32_t* sample, const uint32_t* sampleReliability, const typ_feat* sampleFeat,
                const uint32_t* proto, const uint32_t* protoReliability, const typ_feat* protoFeat, int* distance)
{
    return match(scratch->frame, error, false, false, kind, bound, dx, dy, sample, sampleReliability, sampleFeat, proto,
                 protoReliability, protoFeat, distance);
}

int tpmatmas_on(tp_scratch* scratch, const VekError* error, uint8_t kind, int bound, int dx, int dy,
                const uint32_t* sample, const uint32_t* sampleReliability, const typ_feat* sampleFeat,
                const uint32_t* proto, const uint32_t* protoReliability, const typ_feat* protoFeat, int* distance)
{
    return match(scratch->frame, error, true, false, kind, bound, dx, dy, sample, sampleReliability, sampleFeat, proto,
                 protoReliability, protoFeat, distance);
}

int tpmatmal(const VekError* error, uint8_t kind, int bound, int dx, int dy, const uint32_t* sample,
             const uint32_t* sampleReliability, const typ_feat* sampleFeat, const uint32_t* proto,
             const uint32_t* protoReliability, const typ_feat* protoFeat, uint32_t*, int* distance)
{
    return tpmatmal_on(tp_thread_scratch(), error, kind, bound, dx, dy, sample, sampleReliability, sampleFeat, proto,
                       protoReliability, protoFeat, distance);
}

int tpmatmas(const VekError* error, uint8_t kind, int bound, int dx, int dy, const uint32_t* sample,
             const uint32_t* sampleReliability, const typ_feat* sampleFeat, const uint32_t* proto,
             const uint32_t* protoReliability, const typ_feat* protoFeat, uint32_t*, int* distance)
{
    return tpmatmas_on(tp_thread_scratch(), error, kind, bound, dx, dy, sample, sampleReliability, sampleFeat, proto,
                       protoReliability, protoFeat, distance);
}

int tpmatch_by_rows(bool narrow, uint8_t kind, int bound, int dx, int dy, const uint32_t* sample,
                    const uint32_t* sampleReliability, const typ_feat* sampleFeat, const uint32_t* proto,
                    const uint32_t* protoReliability, const typ_feat* protoFeat, int* distance)
{
    return match(tp_thread_scratch()->frame, nullptr, narrow, true, kind, bound, dx, dy, sample, sampleReliability,
                 sampleFeat, proto, protoReliability, protoFeat, distance);
}
