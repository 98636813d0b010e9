#include "mq_decoder.h"

#include "jbig2_parts.h"

namespace jbig2test {

MqDecoder::MqDecoder(std::vector<uint8_t> data) : data_(std::move(data))
{
    c_ = uint32_t(byteAt(0)) << 16;
    byteIn();
    c_ <<= 7;
    ct_ -= 7;
    a_ = 0x8000;
}

void MqDecoder::byteIn()
{
    if (byteAt(bp_) == 0xFF) {
        if (byteAt(bp_ + 1) > 0x8F) {
            c_ += 0xFF00;
            ct_ = 8;
        } else {
            ++bp_;
            c_ += uint32_t(byteAt(bp_)) << 9;
            ct_ = 7;
        }
    } else {
        ++bp_;
        c_ += uint32_t(byteAt(bp_)) << 8;
        ct_ = 8;
    }
}

int MqDecoder::decode(uint8_t& cx)
{
    const jbig2_ctbl_entry& e = ctbl[cx];
    const uint32_t qe = e.qe;
    const int mps = cx >= 46;
    int d;
    a_ -= qe;
    if ((c_ >> 16) < qe) {
        if (a_ < qe) {
            a_ = qe;
            d = mps;
            cx = e.next_mps;
        } else {
            a_ = qe;
            d = 1 - mps;
            cx = e.next_lps;
        }
    } else {
        c_ -= qe << 16;
        if (a_ & 0x8000)
            return mps;
        if (a_ < qe) {
            d = 1 - mps;
            cx = e.next_lps;
        } else {
            d = mps;
            cx = e.next_mps;
        }
    }
    do {
        if (ct_ == 0)
            byteIn();
        a_ <<= 1;
        c_ <<= 1;
        --ct_;
    } while (!(a_ & 0x8000));
    return d;
}

std::optional<int32_t> MqDecoder::decodeInt(std::vector<uint8_t>& cx)
{
    uint32_t prev = 1;
    auto bit = [&]() {
        const int d = decode(cx[prev]);
        prev = prev < 256 ? (prev << 1) | uint32_t(d) : (((prev << 1) | uint32_t(d)) & 511) | 256;
        return d;
    };
    auto bits = [&](int n) {
        uint32_t v = 0;
        for (int i = 0; i < n; ++i)
            v = (v << 1) | uint32_t(bit());
        return v;
    };
    const int s = bit();
    int64_t v;
    if (!bit())
        v = bits(2);
    else if (!bit())
        v = bits(4) + 4;
    else if (!bit())
        v = bits(6) + 20;
    else if (!bit())
        v = bits(8) + 84;
    else if (!bit())
        v = bits(12) + 340;
    else
        v = int64_t(bits(32)) + 4436;
    if (s && v == 0)
        return std::nullopt;
    return int32_t(s ? -v : v);
}

uint32_t MqDecoder::decodeIaid(std::vector<uint8_t>& cx, uint32_t code_length)
{
    uint32_t prev = 1;
    for (uint32_t i = 0; i < code_length; ++i)
        prev = (prev << 1) | uint32_t(decode(cx[prev]));
    return prev - (uint32_t(1) << code_length);
}

std::vector<uint8_t> MqDecoder::decodeGeneric(std::vector<uint8_t>& cx, uint32_t w, uint32_t h)
{
    std::vector<uint8_t> px(size_t(w) * h, 0);
    auto at = [&](int64_t x, int64_t y) -> uint32_t {
        return x < 0 || y < 0 || x >= int64_t(w) ? 0 : px[size_t(y) * w + size_t(x)];
    };
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            uint32_t c = 0;
            for (int dx = -2; dx <= 2; ++dx)
                c = (c << 1) | at(int64_t(x) + dx, int64_t(y) - 2);
            for (int dx = -3; dx <= 3; ++dx)
                c = (c << 1) | at(int64_t(x) + dx, int64_t(y) - 1);
            for (int dx = -4; dx <= -1; ++dx)
                c = (c << 1) | at(int64_t(x) + dx, y);
            px[size_t(y) * w + x] = uint8_t(decode(cx[c]));
        }
    return px;
}

} // namespace jbig2test
