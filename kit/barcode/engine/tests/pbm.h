// Reads a binary PBM (P4) file: its rows are the engine's one-bit page format as they stand.
#pragma once

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

struct PbmImage {
    int width = 0, height = 0, stride = 0;
    std::vector<uint8_t> bits;
};

inline bool read_pbm(const std::string& path, PbmImage& img)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::string magic;
    in >> magic;
    if (magic != "P4")
        return false;
    auto skip = [&] {
        while (in && (in.peek() == '#' || std::isspace(in.peek()))) {
            if (in.peek() == '#')
                in.ignore(1 << 20, '\n');
            else
                in.get();
        }
    };
    skip();
    in >> img.width;
    skip();
    in >> img.height;
    in.get();
    if (!in || img.width <= 0 || img.height <= 0 || img.width > 32767 || img.height > 32767)
        return false;
    img.stride = (img.width + 7) / 8;
    img.bits.resize(size_t(img.stride) * size_t(img.height));
    in.read(reinterpret_cast<char*>(img.bits.data()), std::streamsize(img.bits.size()));
    return bool(in);
}
