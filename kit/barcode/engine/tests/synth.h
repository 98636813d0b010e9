// Test pages from encoder output: zint's BMP files and qrencode's module text become grey
// pages that are padded, turned, slanted, blurred, noised and thresholded to one bit.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace synth {

struct Gray {
    int w = 0, h = 0;
    std::vector<float> v; // 0 black .. 1 white
    float at(int x, int y) const { return (x < 0 || y < 0 || x >= w || y >= h) ? 1.f : v[size_t(y) * size_t(w) + size_t(x)]; }
};

inline bool read_bmp(const std::string& path, Gray& g)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (b.size() < 54 || b[0] != 'B' || b[1] != 'M')
        return false;
    auto u32 = [&](size_t o) { return uint32_t(b[o]) | uint32_t(b[o + 1]) << 8 | uint32_t(b[o + 2]) << 16 | uint32_t(b[o + 3]) << 24; };
    const uint32_t off = u32(10), hdr = u32(14);
    const int w = int(int32_t(u32(18))), hh = int(int32_t(u32(22)));
    const int bpp = b[28] | b[29] << 8;
    const int h = std::abs(hh);
    if (w <= 0 || h <= 0 || w > 20000 || h > 20000 || (bpp != 1 && bpp != 8 && bpp != 24 && bpp != 32))
        return false;
    const size_t stride = (size_t(w) * size_t(bpp) + 31) / 32 * 4;
    if (off + stride * size_t(h) > b.size())
        return false;
    const size_t pal = 14 + hdr;
    g.w = w, g.h = h;
    g.v.assign(size_t(w) * size_t(h), 1.f);
    for (int y = 0; y < h; ++y) {
        const uint8_t* row = &b[off + stride * size_t(hh > 0 ? h - 1 - y : y)];
        for (int x = 0; x < w; ++x) {
            float lum;
            if (bpp == 1 || bpp == 8) {
                const int idx = bpp == 1 ? (row[x >> 3] >> (7 - (x & 7))) & 1 : row[x];
                const uint8_t* p = &b[pal + size_t(idx) * 4];
                lum = (p[0] + p[1] + p[2]) / 765.f;
            } else {
                const uint8_t* p = &row[size_t(x) * size_t(bpp / 8)];
                lum = (p[0] + p[1] + p[2]) / 765.f;
            }
            g.v[size_t(y) * size_t(w) + size_t(x)] = lum;
        }
    }
    return true;
}

// qrencode -t ASCII -m 0: two characters a module, '#' dark.
inline bool read_qr_ascii(const std::string& text, int ppm, Gray& g)
{
    std::vector<std::string> rows;
    size_t s = 0;
    while (s < text.size()) {
        size_t e = text.find('\n', s);
        if (e == std::string::npos)
            e = text.size();
        if (e > s)
            rows.push_back(text.substr(s, e - s));
        s = e + 1;
    }
    if (rows.empty())
        return false;
    const int n = int(rows.size());
    g.w = g.h = n * ppm;
    g.v.assign(size_t(g.w) * size_t(g.h), 1.f);
    for (int y = 0; y < g.h; ++y)
        for (int x = 0; x < g.w; ++x) {
            const std::string& r = rows[size_t(y / ppm)];
            const size_t c = size_t(2 * (x / ppm));
            g.v[size_t(y) * size_t(g.w) + size_t(x)] = (c < r.size() && r[c] == '#') ? 0.f : 1.f;
        }
    return true;
}

inline Gray pad(const Gray& g, int border)
{
    Gray o;
    o.w = g.w + 2 * border, o.h = g.h + 2 * border;
    o.v.assign(size_t(o.w) * size_t(o.h), 1.f);
    for (int y = 0; y < g.h; ++y)
        for (int x = 0; x < g.w; ++x)
            o.v[size_t(y + border) * size_t(o.w) + size_t(x + border)] = g.at(x, y);
    return o;
}

// Turns by `degrees` (counter-clockwise on the page) onto a canvas that holds it all.
inline Gray rotate(const Gray& g, double degrees)
{
    const int q = int(std::lround(degrees / 90.0));
    if (std::fabs(degrees - 90.0 * q) < 1e-9) {
        Gray o;
        const int k = ((q % 4) + 4) % 4;
        o.w = (k % 2) ? g.h : g.w, o.h = (k % 2) ? g.w : g.h;
        o.v.resize(size_t(o.w) * size_t(o.h));
        for (int y = 0; y < o.h; ++y)
            for (int x = 0; x < o.w; ++x) {
                int sx = x, sy = y;
                if (k == 1)
                    sx = g.w - 1 - y, sy = x;
                else if (k == 2)
                    sx = g.w - 1 - x, sy = g.h - 1 - y;
                else if (k == 3)
                    sx = y, sy = g.h - 1 - x;
                o.v[size_t(y) * size_t(o.w) + size_t(x)] = g.at(sx, sy);
            }
        return o;
    }
    const double a = degrees * M_PI / 180.0, c = std::cos(a), s = std::sin(a);
    Gray o;
    o.w = int(std::ceil(std::fabs(g.w * c) + std::fabs(g.h * s))) + 2;
    o.h = int(std::ceil(std::fabs(g.w * s) + std::fabs(g.h * c))) + 2;
    o.v.resize(size_t(o.w) * size_t(o.h));
    const double cx = g.w / 2.0, cy = g.h / 2.0, ox = o.w / 2.0, oy = o.h / 2.0;
    for (int y = 0; y < o.h; ++y)
        for (int x = 0; x < o.w; ++x) {
            const double dx = x + 0.5 - ox, dy = y + 0.5 - oy;
            const double sx = c * dx - s * dy + cx - 0.5, sy = s * dx + c * dy + cy - 0.5;
            const int x0 = int(std::floor(sx)), y0 = int(std::floor(sy));
            const double fx = sx - x0, fy = sy - y0;
            const double v = (1 - fx) * (1 - fy) * g.at(x0, y0) + fx * (1 - fy) * g.at(x0 + 1, y0) +
                             (1 - fx) * fy * g.at(x0, y0 + 1) + fx * fy * g.at(x0 + 1, y0 + 1);
            o.v[size_t(y) * size_t(o.w) + size_t(x)] = float(v);
        }
    return o;
}

inline Gray blur(const Gray& g, double sigma)
{
    if (sigma <= 0)
        return g;
    const int r = int(std::ceil(3 * sigma));
    std::vector<double> k(size_t(2 * r + 1));
    double sum = 0;
    for (int i = -r; i <= r; ++i)
        sum += k[size_t(i + r)] = std::exp(-i * i / (2 * sigma * sigma));
    for (double& x : k)
        x /= sum;
    Gray t = g, o = g;
    for (int y = 0; y < g.h; ++y)
        for (int x = 0; x < g.w; ++x) {
            double a = 0;
            for (int i = -r; i <= r; ++i)
                a += k[size_t(i + r)] * g.at(x + i, y);
            t.v[size_t(y) * size_t(g.w) + size_t(x)] = float(a);
        }
    for (int y = 0; y < g.h; ++y)
        for (int x = 0; x < g.w; ++x) {
            double a = 0;
            for (int i = -r; i <= r; ++i)
                a += k[size_t(i + r)] * t.at(x, y + i);
            o.v[size_t(y) * size_t(g.w) + size_t(x)] = float(a);
        }
    return o;
}

inline void noise(Gray& g, double sigma, unsigned seed)
{
    std::mt19937 rng(seed);
    std::normal_distribution<double> n(0, sigma);
    for (float& v : g.v)
        v = float(v + n(rng));
}

struct Bits {
    int width = 0, height = 0, stride = 0;
    std::vector<uint8_t> bits;
};

// The corpus conditions in the order a camera page shows them: a quiet margin, then the
// turn, the blur of the optics and the sensor noise.
inline Gray degrade(Gray g, double degrees, double blur_sigma, double noise_sigma, unsigned seed)
{
    g = pad(g, 40);
    if (degrees != 0)
        g = rotate(g, degrees);
    if (blur_sigma > 0)
        g = blur(g, blur_sigma);
    if (noise_sigma > 0)
        noise(g, noise_sigma, seed);
    return g;
}

inline Bits threshold(const Gray& g)
{
    Bits b;
    b.width = g.w, b.height = g.h, b.stride = (g.w + 7) / 8;
    b.bits.assign(size_t(b.stride) * size_t(g.h), 0);
    for (int y = 0; y < g.h; ++y)
        for (int x = 0; x < g.w; ++x)
            if (g.v[size_t(y) * size_t(g.w) + size_t(x)] < 0.5f)
                b.bits[size_t(y) * size_t(b.stride) + size_t(x >> 3)] |= uint8_t(0x80 >> (x & 7));
    return b;
}

inline bool write_pbm(const std::string& path, const Bits& b)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    std::fprintf(f, "P4\n%d %d\n", b.width, b.height);
    std::fwrite(b.bits.data(), 1, b.bits.size(), f);
    return std::fclose(f) == 0;
}

// The same page as 8-bit grey (PGM), for readers that take no one-bit files.
inline bool write_pgm(const std::string& path, const Bits& b)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    std::fprintf(f, "P5\n%d %d\n255\n", b.width, b.height);
    std::vector<uint8_t> row(size_t(b.width));
    for (int y = 0; y < b.height; ++y) {
        for (int x = 0; x < b.width; ++x)
            row[size_t(x)] = ((b.bits[size_t(y) * size_t(b.stride) + size_t(x >> 3)] >> (7 - (x & 7))) & 1) ? 0 : 255;
        std::fwrite(row.data(), 1, row.size(), f);
    }
    return std::fclose(f) == 0;
}

inline std::string run(const std::string& cmd)
{
    std::string out;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p)
        return out;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0)
        out.append(buf, n);
    pclose(p);
    return out;
}

} // namespace synth
