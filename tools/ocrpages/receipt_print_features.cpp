// The receipt-print measures of line pictures, for learning the model that tells receipt print
// from book print: each argument a binary PBM (P4) line picture, one line of output for each, its
// name then the measures apart by tabs (or "-" where the picture holds too little ink to tell).
#include "receipt_print.h"

#include <cstdio>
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

} // namespace

int main(int argc, char** argv)
{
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
