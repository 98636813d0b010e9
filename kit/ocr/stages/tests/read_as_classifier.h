// What the fuzz targets of the dictionary's readers do with a state that loaded: it is read as the
// classifier reads it (its trees searched, its topology and accent positions scored, characters
// read by every road) and every word-pattern record as the matcher reads it.
#pragma once

#include "nn_charset_restrict.h"
#include "nn_classify.h"
#include "nn_dictionary.h"
#include "nn_topology.h"
#include "vek_logger.h"

#include <algorithm>
#include <string>
#include <vector>

namespace fuzz_read {

// A bar, a ring, an accented ring and a wide dash, 40 rows high, with a grey raster each.
struct Shape {
    int rows, cols;
    std::vector<uint32_t> bits;
    std::vector<uint8_t> grey;
};

inline std::vector<Shape> shapes()
{
    std::vector<Shape> out;
    auto add = [&](int rows, int cols, auto black) {
        Shape s{rows, cols, std::vector<uint32_t>(size_t(rows) + 1, 0), std::vector<uint8_t>(size_t(rows * cols), 255)};
        for (int y = 0; y < rows; ++y)
            for (int x = 0; x < cols; ++x)
                if (black(y, x)) {
                    s.bits[size_t(y)] |= 0x80000000u >> x;
                    s.grey[size_t(y * cols + x)] = uint8_t((x + y) % 3 ? 0 : 128);
                }
        out.push_back(std::move(s));
    };
    add(40, 6, [](int, int x) { return x >= 1 && x <= 4; });
    add(40, 30, [](int y, int x) { return y < 3 || y > 36 || x < 3 || x > 26; });
    add(40, 30, [](int y, int x) { return (y < 4 && x > 10 && x < 16) || (y > 9 && (y < 13 || y > 36 || x < 3 || x > 26)); });
    add(5, 30, [](int, int) { return true; });
    return out;
}

inline void read_as_the_classifier(const VekError& error, stt_nn* loaded)
{
    stt_nn* nn = nn_clone(&error, loaded);
    if (!nn)
        return;
    std::vector<uint8_t> charset(2 * NN_CHARSET_EXTENT, 0);
    std::fill(charset.begin(), charset.begin() + 0x180, 1);
    nn_chset(&error, nn, charset.data());
    for (int16_t options : {int16_t(0), NN_OPTION_ACCENTS, NN_OPTION_SLANT})
        for (const Shape& s : shapes()) {
            stt_oper op;
            op.options = options;
            stt_nnblob blob;
            nnognitm(&error, nn, charset.data(), &op, NN_TARGET_ROWS, NN_TARGET_COLUMNS, s.bits.data(), s.rows, s.cols,
                     &blob);
            ngognitm(&error, nn, charset.data(), &op, NN_TARGET_ROWS, NN_TARGET_COLUMNS, s.grey.data(), s.bits.data(),
                     s.rows, s.cols, &blob);
        }
    const std::u16string texts[] = {u"a", u"b", u"T", u"<<", u"(", u"\u2022", u"\u00E9", u"fi", u"\u279F"};
    for (const auto& t1 : texts)
        for (const auto& t2 : texts) {
            std::vector<uint16_t> a(t1.begin(), t1.end()), b(t2.begin(), t2.end());
            a.push_back(0), b.push_back(0);
            int score = 0;
            vek_nn_topolo(nn, charset.data(), 0, 1, 1, a.data(), b.data(), 30, -3, 2, &score);
            vek_nn_topolo_h(nn, charset.data(), 1, 1, a.data(), b.data(), 30, 22, &score);
            vek_nn_topolo_w(nn, charset.data(), 1, 1, a.data(), b.data(), 12, 20, &score);
            nntopolo_one(nn, 0, 1, a.data(), b.data(), 30, 4, 0, &score);
            nnaspect(nn, charset.data(), a.data(), 300, 1, 30, 14, &score);
            nnaccpos(nn, a[0], 3, 9, 12, &score);
        }
    nn_clone_destroy(nn);
}

// Every word-pattern record the reader let through is read whole, as the matcher reads it: its
// planes to their last column byte, its padded box within the work columns.
inline void read_word_patterns(stt_nn* nn)
{
    unsigned sum = 0;
    for (int k = 0; k < vek_dtw_get_dico_nwpat(nn); ++k) {
        stt_wpat* set = nullptr;
        vek_dtw_get_dico_wpat(nn, k, &set);
        for (int j = 0; set && j < set->nproto; ++j) {
            int width = 0, colbytes = 0, advance = 0, lead = 0;
            const uint8_t *ink = nullptr, *tol = nullptr;
            vek_dtw_get_proto_image(set, j, &width, &colbytes, &ink, &tol);
            vek_dtw_get_proto(set->protos.data(), j, &width, &advance, &lead, &ink, &tol);
            const int padded = std::max(lead, 0) + width + std::max(advance - lead - width, 0);
            if (colbytes != 4 * ((set->height + 31) / 32) || width * colbytes > DTW_WPAT_PLANE ||
                padded * colbytes > DTW_WPAT_PLANE)
                __builtin_trap();
            for (int b = 0; b < width * colbytes; ++b)
                sum += ink[b] ^ tol[b];
        }
    }
    (void)sum;
}

} // namespace fuzz_read
