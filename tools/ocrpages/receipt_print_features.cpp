// The receipt-print measures of line pictures, for learning the model that tells receipt print
// from book print: each argument a binary PBM (P4) line picture, one line of output for each, its
// name then the measures apart by tabs (or "-" where the picture holds too little ink to tell).
// With --page X0 PBM [X0 PBM ...] the pictures are one page's lines, each with its left edge in
// the page's pixels, and the one line of output is the page's look as the kit tells it:
// "look L lines N span S receipt-print 0|1".
#include "receipt_print.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace
{

// A P4 file's picture; false where it is not one.
bool read_pbm(const char* path, int& w, int& h, std::vector<uint8_t>& bits)
{
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    if (!(in >> magic) || magic != "P4")
        return false;
    auto number = [&in](int& v) {
        in >> std::ws;
        while (in.peek() == '#') {
            std::string comment;
            std::getline(in, comment);
            in >> std::ws;
        }
        return bool(in >> v);
    };
    if (!number(w) || !number(h) || w <= 0 || h <= 0 || w > 1 << 16 || h > 1 << 14)
        return false;
    in.get();
    bits.resize(size_t((w + 7) / 8) * size_t(h));
    return bool(in.read(reinterpret_cast<char*>(bits.data()), std::streamsize(bits.size())));
}

// The page's look of the line pictures of --page's arguments.
int page_look(int argc, char** argv)
{
    if (argc % 2 != 0) {
        std::fprintf(stderr, "receipt_print_features: --page takes pairs of a left edge and a picture\n");
        return 1;
    }
    std::vector<double> odds;
    std::vector<rereading::PrintLookLine> lines;
    for (int i = 2; i + 1 < argc; i += 2) {
        char* end = nullptr;
        const long x0 = std::strtol(argv[i], &end, 10);
        int w = 0, h = 0;
        std::vector<uint8_t> bits;
        if (end == argv[i] || *end != '\0' || x0 < 0 || x0 > 1 << 16) {
            std::fprintf(stderr, "receipt_print_features: %s is no left edge\n", argv[i]);
            return 1;
        }
        if (!read_pbm(argv[i + 1], w, h, bits)) {
            std::fprintf(stderr, "receipt_print_features: %s is not a binary PBM picture\n", argv[i + 1]);
            return 1;
        }
        rereading::ReceiptPrintFeatures f{};
        if (rereading::receipt_print_features(bits.data(), w, h, (w + 7) / 8, f)) {
            odds.push_back(rereading::receipt_print_log_odds(f));
            lines.push_back({int(x0), int(x0) + w, h});
        }
    }
    const double span = rereading::page_span_in_line_heights(lines);
    std::printf("look %.6f lines %zu span %.6f receipt-print %d\n", rereading::lines_print_look(odds), odds.size(),
                span, rereading::page_is_receipt_print(odds, span) ? 1 : 0);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc > 1 && std::string(argv[1]) == "--page")
        return page_look(argc, argv);
    int status = 0;
    for (int i = 1; i < argc; ++i) {
        int w = 0, h = 0;
        std::vector<uint8_t> bits;
        if (!read_pbm(argv[i], w, h, bits)) {
            std::fprintf(stderr, "receipt_print_features: %s is not a binary PBM picture\n", argv[i]);
            status = 1;
            continue;
        }
        rereading::ReceiptPrintFeatures f{};
        std::printf("%s", argv[i]);
        if (!rereading::receipt_print_features(bits.data(), w, h, (w + 7) / 8, f))
            std::printf("\t-");
        else
            for (double v : f)
                std::printf("\t%.6g", v);
        std::printf("\n");
    }
    return status;
}
