#include "tp_match.h"

#include "vek_logger.h"

#include <algorithm>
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
    int dx;
    Side s, p;
    Row outside; // the sample's outside mask, moved with the sample
    Row outsideStored;
    Row alone;   // words only one of the bitmaps has
    std::vector<uint32_t> window; // the run test's three difference rows
    int n = 0, tall = 0;
    const Side& taller() const { return s.rows > p.rows ? s : p; }
    Row zero() const { return Row(outside.size(), 0); }
    // The difference row k (taller bitmap's own row beyond the common rows).
    Row D(int k) const
    {
        if (k <= 0 || k >= tall)
            return zero();
        if (k >= n)
            return taller().at(k);
        return s.at(k) ^ p.at(k);
    }
};

// The reliability rows' closure at row k, of the rows as moved or as stored.
Row closure(const Side& s, bool stored, int k)
{
    const auto r = [&](int i) -> const Row& { return stored ? s.relStored(i) : s.rel(i); };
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

bool reliable(const Frame& f)
{
    const int first = f.narrow && f.undisplaced ? 2 : 1;
    const int commonEnd = f.narrow ? f.n - 2 : f.n - 1;      // last common row tested
    const int tallEnd = f.narrow ? f.tall - 2 : f.tall - 1;   // last row of the taller one
    for (int k = first; k <= commonEnd; ++k) {
        if (f.narrow && f.s.rows != f.p.rows && k >= f.n - 1)
            break;
        const Row both = (f.s.at(k) ^ f.p.at(k)) & f.s.rel(k) & f.p.rel(k);
        const Row lone = ((f.s.at(k) & f.s.rel(k)) | (f.p.at(k) & f.p.rel(k))) & f.alone;
        if (any(both | lone))
            return true;
    }
    if (f.s.rows != f.p.rows) {
        const Side& t = f.taller();
        for (int k = std::max(first, f.narrow ? f.n - 1 : f.n); k <= tallEnd; ++k)
            if (any(t.at(k) & t.rel(k)))
                return true;
    }
    return false;
}

bool strokes_narrow(const Frame& f)
{
    const Row o = f.outside, o3 = f.outsideStored;
    for (int k = 1; k <= f.n - 2; ++k) {
        const Row &s0 = f.s.at(k - 1), &s1 = f.s.at(k), &s2 = f.s.at(k + 1);
        const Row &p0 = f.p.at(k - 1), &p1 = f.p.at(k), &p2 = f.p.at(k + 1);
        Row hit = (H(p1) & ~(s0 | s1 | s2 | o)) | (H(s1) & ~(p0 | p1 | p2)) |
                  (p0 & p1 & p2 & ~(L(s1) | s1 | R(s1) | o3)) | (s0 & s1 & s2 & ~(L(p1) | p1 | R(p1)));
        if (f.undisplaced)
            hit = hit | (s1 & L(s0) & R(s2) & ~(R(p0) | p1 | L(p2))) | (s1 & R(s0) & L(s2) & ~(L(p0) | p1 | R(p2))) |
                  (p1 & L(p0) & R(p2) & ~(R(s0) | s1 | o | L(s2))) | (p1 & R(p0) & L(p2) & ~(s1 | o | L(s0) | R(s2)));
        if (any(hit))
            return true;
    }
    const Side& t = f.taller();
    for (int k = std::max(1, f.n - 1); k <= f.tall - 2 && f.s.rows != f.p.rows; ++k) {
        const Row &x0 = t.at(k - 1), &x1 = t.at(k), &x2 = t.at(k + 1);
        Row hit = H(x1) | (x0 & x1 & x2);
        if (f.undisplaced)
            hit = hit | (x1 & L(x0) & R(x2)) | (x1 & R(x0) & L(x2));
        if (any(hit))
            return true;
    }
    return false;
}

bool closure_wide(const Frame& f)
{
    for (int k = 1; k <= f.n - 2; ++k) {
        const Row cs = closure(f.s, false, k), cp = closure(f.p, false, k);
        const Row both = (f.s.at(k) ^ f.p.at(k)) & ((cs & f.p.rel(k)) | (f.s.rel(k) & cp));
        const Row lone = ((f.s.at(k) & cs) | (f.p.at(k) & cp)) & f.alone;
        if (any(both | lone))
            return true;
    }
    if (f.s.rows != f.p.rows) {
        const Side& t = f.taller();
        for (int k = std::max(1, f.n - 1); k <= f.tall - 2; ++k)
            if (any(t.stored(k) & closure(t, true, k)))
                return true;
    }
    return false;
}

int match(Frame& f, const VekError* error, bool narrow, uint8_t kind, int bound, int dx, int dy,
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
    const int sUsed = (sf->width + 31) / 32, pWords = (pf->width + 31) / 32;
    const int sStride = narrow ? 1 : sf->row_words;
    const int words = narrow ? 1 : std::max<int>(sStride, pWords);
    const int rows = std::max(sf->height, pf->height);
    if (words == 0 || rows == 0 || sUsed == 0 || pWords == 0) {
        if (error)
            error->logging(OWNER, vek::SEV_ERROR, CODE_NO_SCRATCH, "Cannot allocate memory.");
        return -1;
    }
    try {
        f.narrow = narrow;
        f.dx = dx;
        f.undisplaced = dx == NO_SHIFT && dy == NO_SHIFT;
        Row outside(size_t(words), 0);
        const int lastBits = sf->width - 32 * (sUsed - 1); // columns in the last used word
        // Columns from width + 1 to the end of the sample's last word; the column right next to
        // the sample is neither inside nor outside.
        if (lastBits + 1 < 32 && sUsed - 1 < words)
            outside[size_t(sUsed - 1)] = ~0u >> (lastBits + 1);
        f.outsideStored = outside;
        f.outside = dx == 0 ? R(outside) : outside;
        f.s.lay_out(sample, sampleRel, sf->height, sStride, sUsed, sf->width, dy == 0 ? 1 : 0, dx == 0, words,
                    outside);
        f.p.lay_out(proto, protoRel, pf->height, pWords, pWords, pf->width, dy == 2 ? 1 : 0, dx == 2, words,
                    Row(size_t(words), 0));
        f.alone = f.s.present ^ f.p.present;
        f.n = std::min(f.s.rows, f.p.rows);
        f.tall = std::max(f.s.rows, f.p.rows);
        bool found = false;
        if (kind == TP_RUNS)
            found = runs(f);
        else if (kind == TP_RELIABLE)
            found = reliable(f);
        else if (kind == TP_STROKES)
            found = narrow ? strokes_narrow(f) : closure_wide(f);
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
    return match(scratch->frame, error, false, kind, bound, dx, dy, sample, sampleReliability, sampleFeat, proto,
                 protoReliability, protoFeat, distance);
}

int tpmatmas_on(tp_scratch* scratch, const VekError* error, uint8_t kind, int bound, int dx, int dy,
                const uint32_t* sample, const uint32_t* sampleReliability, const typ_feat* sampleFeat,
                const uint32_t* proto, const uint32_t* protoReliability, const typ_feat* protoFeat, int* distance)
{
    return match(scratch->frame, error, true, kind, bound, dx, dy, sample, sampleReliability, sampleFeat, proto,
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
