// PDF417 high-level decoding: a state machine over the compaction modes (text with its four
// sub-modes, byte, numeric), and the base conversions that unpack byte and numeric groups.
// Extended channel interpretations, reader initialisation and macro blocks are skipped.
#include "eci.h"
#include "pdf417.h"

#include <algorithm>
#include <array>

namespace qbc {

// ---- multi-precision conversions ----

int tobinary(const uint16_t* digits, int count, int base, uint16_t* limbs, int capacity)
{
    if (!digits || count <= 0)
        return 0;
    std::array<uint16_t, kPdf417MaxLimbs> work{};
    int used = 0;
    for (int d = count; d-- > 0;) {
        uint32_t carry = 0;
        for (int k = 0; k < used; ++k) {
            const uint32_t v = uint32_t(work[size_t(k)]) * uint32_t(base) + carry;
            work[size_t(k)] = uint16_t(v & 0xFFFF);
            carry = v >> 16;
        }
        while (carry && used < kPdf417MaxLimbs) {
            work[size_t(used++)] = uint16_t(carry & 0xFFFF);
            carry >>= 16;
        }
        carry = digits[d];
        for (int k = 0; carry && k < used; ++k) {
            const uint32_t v = uint32_t(work[size_t(k)]) + carry;
            work[size_t(k)] = uint16_t(v & 0xFFFF);
            carry = v >> 16;
        }
        while (carry && used < kPdf417MaxLimbs) {
            work[size_t(used++)] = uint16_t(carry & 0xFFFF);
            carry >>= 16;
        }
    }
    if (used == 0)
        used = 1; // the value 0 is one zero limb
    if (limbs && used < capacity)
        for (int k = 0; k < used; ++k)
            limbs[k] = work[size_t(k)];
    return used;
}

int frombinary(const uint16_t* limbs, int count, uint16_t* digits, int capacity, int base)
{
    if (!limbs || count <= 0 || base < 2)
        return 0;
    std::array<uint16_t, kPdf417MaxLimbs> work{};
    int used = count < kPdf417MaxLimbs ? count : kPdf417MaxLimbs;
    for (int k = 0; k < used; ++k)
        work[size_t(k)] = limbs[k];
    while (used > 0 && work[size_t(used - 1)] == 0)
        --used;
    int written = 0;
    while (used > 0) {
        uint32_t rem = 0;
        for (int k = used; k-- > 0;) {
            const uint32_t v = (rem << 16) | work[size_t(k)];
            work[size_t(k)] = uint16_t(v / uint32_t(base));
            rem = v % uint32_t(base);
        }
        while (used > 0 && work[size_t(used - 1)] == 0)
            --used;
        if (written >= capacity)
            break;
        if (digits)
            digits[written] = uint16_t(rem);
        ++written;
    }
    return written;
}

int multiadd(int base, const uint16_t* a, int na, const uint16_t* b, int nb, uint16_t* out, int capacity)
{
    const int n = na > nb ? na : nb;
    uint32_t carry = 0;
    int written = 0;
    for (int i = 0; i < n; ++i) {
        const uint32_t v = (i < na ? a[i] : 0u) + (i < nb ? b[i] : 0u) + carry;
        if (written < capacity)
            out[written++] = uint16_t(v % uint32_t(base));
        carry = v / uint32_t(base);
    }
    while (carry) {
        if (written < capacity)
            out[written++] = uint16_t(carry % uint32_t(base));
        carry /= uint32_t(base);
    }
    return written;
}

int multimultiply(int base, const uint16_t* a, int na, int factor, uint16_t* out, int capacity)
{
    if (na <= 0)
        return 0;
    uint64_t carry = 0;
    int written = 0;
    for (int i = 0; i < na; ++i) {
        const uint64_t v = uint64_t(a[i]) * uint64_t(uint32_t(factor)) + carry;
        if (written < capacity)
            out[written++] = uint16_t(v % uint32_t(base));
        carry = v / uint32_t(base);
    }
    while (carry && written < capacity) {
        out[written++] = uint16_t(carry % uint32_t(base));
        carry /= uint32_t(base);
    }
    return written;
}

int bcmode_decode(const int32_t* codewords, int count, int kind, uint32_t* out, int position)
{
    if (count <= 0)
        return 0;
    if (kind == 6 && count == 5) {
        // c1 x 900^4 + ... + c5: the first codeword is the most significant digit
        uint16_t digits[5];
        for (int k = 0; k < 5; ++k)
            digits[k] = uint16_t(codewords[4 - k]);
        uint16_t limbs[8];
        const int nl = tobinary(digits, 5, 900, limbs, 8);
        uint16_t bytes[12] = {};
        frombinary(limbs, nl, bytes, 12, 256);
        for (int k = 0; k < 6; ++k)
            out[position + k] = bytes[5 - k];
        return 6;
    }
    for (int k = 0; k < count; ++k)
        out[position + k] = uint32_t(codewords[k]);
    return count;
}

namespace {

// Decimal digits of a numeric group (the first codeword most significant), the leading 1 dropped.
int numeric_group(const int32_t* codewords, int count, uint32_t* out, int position)
{
    uint16_t digits[15];
    for (int k = 0; k < count; ++k)
        digits[k] = uint16_t(codewords[count - 1 - k]);
    uint16_t limbs[16];
    const int nl = tobinary(digits, count, 900, limbs, 16);
    if (nl >= 16)
        return 0;
    uint16_t dec[47];
    const int nd = frombinary(limbs, nl, dec, 47, 10);
    if (nd <= 1)
        return 0;
    for (int k = nd - 1; k-- > 0;)
        out[position++] = uint32_t('0' + dec[k]);
    return nd - 1;
}

constexpr uint8_t kFsmModes[29] = {1, 2, 3, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 5, 4,
                                   4, 4, 4, 4, 4, 4, 6, 7, 8, 9, 10, 11, 12, 13};
// Modes of the ECI codewords 925, 926 and 927, and of the second codeword of 926.
constexpr int kEciUserDefined = 10;
constexpr int kEciGeneralFirst = 11;
constexpr int kEciStandard = 12;
constexpr int kEciGeneralSecond = 14;
constexpr int kEciUserBase = 810900;
constexpr int kReaderInitialisation = 921;

enum SubMode : int {
    kAlpha = 10101,
    kAlphaShift = 10102,
    kLower = 10103,
    kMixed = 10104,
    kPunct = 10105,
    kPunctShift = 10106,
    kNone = 0,
};

constexpr uint16_t kAlphaSdec[32] = {'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I', 'J', 'K', 'L', 'M', 'N', 'O', 'P',
                                     'Q', 'R', 'S', 'T', 'U', 'V', 'W', 'X', 'Y', 'Z', ' ', kLower, kMixed,
                                     kPunctShift, 0, 0};
constexpr uint16_t kLowerSdec[32] = {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j', 'k', 'l', 'm', 'n', 'o', 'p',
                                     'q', 'r', 's', 't', 'u', 'v', 'w', 'x', 'y', 'z', ' ', kAlphaShift, kMixed,
                                     kPunctShift, 0, 0};
constexpr uint16_t kMixedSdec[32] = {'0', '1', '2', '3', '4', '5', '6', '7', '8', '9', '&', '\r', '\t', ',', ':', '#',
                                     '-', '.', '$', '/', '+', '%', '*', '=', '^', kPunct, ' ', kLower, kAlpha,
                                     kPunctShift, 0, 0};
constexpr uint16_t kPunctSdec[32] = {';', '<', '>', '@', '[', '\\', ']', '_', '`', '~', '!', '\r', '\t', ',', ':', '\n',
                                     '-', '.', '$', '/', '"', '|', '*', '(', ')', '?', '{', '}', '\'', kAlpha, 0, 0};

const uint16_t* sdec_of(int sub)
{
    switch (sub) {
    case kLower: return kLowerSdec;
    case kMixed: return kMixedSdec;
    case kPunct: return kPunctSdec;
    default: return kAlphaSdec;
    }
}

class Fsm {
public:
    explicit Fsm(uint32_t* out) : out_(out) {}

    int run(const int32_t* cw, int n)
    {
        for (int idx = 1; idx < n; ++idx) {
            const int c = cw[idx];
            if (c >= 900)
                control(c);
            else
                data(c, idx + 1 < n && cw[idx + 1] >= 0 && cw[idx + 1] < 900);
        }
        flush();
        set_eci(-1);
        return count_;
    }
    // Whether an ECI turned bytes into other characters.
    bool recoded() const { return recoded_; }

private:
    // Characters beyond the buffer are dropped: the largest symbols stay well below it.
    void put(uint32_t ch)
    {
        if (count_ < kPdf417MaxChars - 1)
            out_[count_++] = ch;
    }
    void put_group(const int32_t* cws, int count, int kind)
    {
        uint32_t tmp[6];
        const int k = bcmode_decode(cws, count, kind, tmp, 0);
        for (int i = 0; i < k; ++i)
            put(tmp[i]);
    }
    void flush()
    {
        if (nnum_ > 0) {
            uint32_t tmp[45];
            const int k = numeric_group(num_, nnum_, tmp, 0);
            for (int i = 0; i < k; ++i)
                put(tmp[i]);
            nnum_ = 0;
        }
        if (nbyte_ > 0) {
            put_group(bytes_, nbyte_, cls_ == 9 && nbyte_ == 5 ? 6 : 5);
            nbyte_ = 0;
        }
    }
    // The characters written since the last ECI are read in its character set; from here on
    // the new one applies (-1: none).
    void set_eci(int eci)
    {
        flush();
        if (eci_ >= 0 && count_ > eci_from_) {
            const int n = eci_decode(eci_, out_ + eci_from_, count_ - eci_from_);
            recoded_ = recoded_ || n != count_ - eci_from_ ||
                       std::any_of(out_ + eci_from_, out_ + eci_from_ + n, [](uint32_t u) { return u > 0xFF; });
            count_ = eci_from_ + n;
        }
        eci_ = eci;
        eci_from_ = count_;
    }
    void control(int c)
    {
        flush();
        // Reader initialisation only flags the symbol (it stands right after the length
        // descriptor): the data after it is read in the mode in force, as without it.
        if (c == kReaderInitialisation)
            return;
        const int next = c <= 928 ? kFsmModes[c - 900] : 0;
        if (next != 5)
            sub_ = kAlpha;
        if (next == 5)
            return_ = 1;
        else if (next < 10 || next > 12)
            return_ = next;
        cls_ = next;
    }
    void data(int c, bool data_follows)
    {
        if (cls_ != 5)
            pending_ = kNone;
        switch (cls_) {
        case 1:
            text(c / 30, false);
            text(c % 30, true);
            break;
        case 2:
            bytes_[nbyte_++] = c;
            if (nbyte_ == 5) {
                put_group(bytes_, 5, data_follows ? 6 : 5);
                nbyte_ = 0;
            }
            break;
        case 9:
            bytes_[nbyte_++] = c;
            if (nbyte_ == 5) {
                put_group(bytes_, 5, 6);
                nbyte_ = 0;
            }
            break;
        case 3:
            num_[nnum_++] = c;
            if (nnum_ == 15) {
                uint32_t tmp[45];
                const int k = numeric_group(num_, 15, tmp, 0);
                for (int i = 0; i < k; ++i)
                    put(tmp[i]);
                nnum_ = 0;
            }
            break;
        case 5:
            put(uint32_t(c));
            cls_ = return_;
            if (pending_ != kNone)
                sub_ = pending_;
            pending_ = kNone;
            break;
        case kEciUserDefined: // 925: ECI 810900 and above
            set_eci(kEciUserBase + c);
            cls_ = return_;
            break;
        case kEciStandard: // 927: ECI 0 to 899
            set_eci(c);
            cls_ = return_;
            break;
        case kEciGeneralFirst: // 926: ECI 900 to 810899, in two codewords
            eci_high_ = c;
            cls_ = kEciGeneralSecond;
            break;
        case kEciGeneralSecond:
            set_eci((eci_high_ + 1) * 900 + c);
            cls_ = return_;
            break;
        default: break; // reserved, reader initialisation, macro blocks: skipped
        }
    }
    void text(int x, bool second)
    {
        switch (sub_) {
        case kAlphaShift:
            if (x <= 26)
                put(kAlphaSdec[x]);
            sub_ = base_;
            return;
        case kPunctShift:
            if (x <= 28)
                put(kPunctSdec[x]);
            sub_ = base_;
            return;
        default: break;
        }
        const uint16_t v = sdec_of(sub_)[x];
        if (v < kAlpha) {
            put(v);
            return;
        }
        if (v == kPunctShift && second)
            pending_ = sub_; // a byte shift right after keeps this sub-mode
        base_ = sub_;
        sub_ = v;
    }

    uint32_t* out_;
    int count_ = 0;
    int cls_ = 1, return_ = 1;
    int sub_ = kAlpha, base_ = kAlpha, pending_ = kNone;
    int32_t bytes_[5] = {};
    int nbyte_ = 0;
    int32_t num_[15] = {};
    int nnum_ = 0;
    int eci_ = -1, eci_from_ = 0, eci_high_ = 0;
    bool recoded_ = false;
};

} // namespace

int pdf417_fsm(const int32_t* codewords, int n, uint32_t* out, bool* recoded)
{
    if (!codewords || !out || n < 2)
        return 0;
    Fsm fsm(out);
    const int count = fsm.run(codewords, n);
    if (recoded)
        *recoded = fsm.recoded();
    return count;
}

} // namespace qbc
