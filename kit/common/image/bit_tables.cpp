#include "image/image.h"

namespace common {

namespace {

constexpr std::array<uint8_t, 8> make_one_at()
{
    std::array<uint8_t, 8> t{};
    for (int n = 0; n < 8; ++n)
        t[n] = uint8_t(0x80 >> n);
    return t;
}
constexpr std::array<uint8_t, 8> make_zero_at()
{
    std::array<uint8_t, 8> t{};
    for (int n = 0; n < 8; ++n)
        t[n] = uint8_t(~(0x80 >> n));
    return t;
}
constexpr std::array<uint8_t, 256> make_popcount()
{
    std::array<uint8_t, 256> t{};
    for (int n = 0; n < 256; ++n)
        for (int b = 0; b < 8; ++b)
            t[n] += (n >> b) & 1;
    return t;
}
constexpr std::array<uint8_t, 9> make_mask(bool zeros, bool left)
{
    std::array<uint8_t, 9> t{};
    for (int n = 0; n < 9; ++n) {
        uint8_t v = left ? uint8_t(0xFF >> n) : uint8_t((0xFF << n) & 0xFF);
        t[n] = zeros ? v : uint8_t(~v);
    }
    return t;
}
constexpr std::array<std::array<uint8_t, 8>, 256> make_expand()
{
    std::array<std::array<uint8_t, 8>, 256> t{};
    for (int n = 0; n < 256; ++n)
        for (int b = 0; b < 8; ++b)
            t[n][b] = ((n >> (7 - b)) & 1) ? 0 : 255;
    return t;
}
constexpr std::array<int32_t, 256> make_first(bool black, bool first)
{
    std::array<int32_t, 256> t{};
    for (int n = 0; n < 256; ++n) {
        int v = black ? n : (~n & 0xFF);
        t[n] = -1;
        for (int b = 0; b < 8; ++b) {
            int bit = first ? b : 7 - b;
            if ((v >> (7 - bit)) & 1) {
                t[n] = bit;
                break;
            }
        }
    }
    return t;
}

} // namespace

const std::array<uint8_t, 8> one_at_nth_position_in_byte = make_one_at();
const std::array<uint8_t, 8> zero_at_nth_position_in_byte = make_zero_at();
const std::array<uint8_t, 256> nb_black_pixels_one_byte = make_popcount();
const std::array<uint8_t, 9> mask_n_zeros_left = make_mask(true, true);
const std::array<uint8_t, 9> mask_n_zeros_right = make_mask(true, false);
const std::array<uint8_t, 9> mask_n_ones_left = make_mask(false, true);
const std::array<uint8_t, 9> mask_n_ones_right = make_mask(false, false);
const std::array<std::array<uint8_t, 8>, 256> convert_black_and_white_to_gray = make_expand();
const std::array<int32_t, 256> index_first_black_bit = make_first(true, true);
const std::array<int32_t, 256> index_last_black_bit = make_first(true, false);
const std::array<int32_t, 256> index_first_white_bit = make_first(false, true);

} // namespace common
