// The fixed-pitch reader on rendered coded lines: an OCR dictionary holding the prototypes of an
// OCR font at a pitch (made by the resource builder's writer), a per-line context over it, and
// lines of that font printed, turned, bent and soiled the way a scanned field is.
#pragma once

#include "base/Utf8.h"
#include "fixed_pitch_font.h"
#include "fixedpitch.h"
#include "nn_dictionary.h"
#include "vek_logger.h"
#include "vek_run_records.h"
#include "al_library.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace zuktest
{

struct MemoryFile {
    std::vector<uint8_t> bytes;
    size_t pos = 0;
};

inline void* memOpen(const char* name) { return const_cast<char*>(name); }
inline int memClose(void*) { return 0; }
inline int memRead(void* h, void* out, int n)
{
    auto* f = static_cast<MemoryFile*>(h);
    const size_t k = std::min(size_t(n), f->bytes.size() - f->pos);
    std::memcpy(out, f->bytes.data() + f->pos, k);
    f->pos += k;
    return int(k);
}

// The dictionary of one font at one pitch, loaded through the engine's container reader.
class Dictionary
{
public:
    Dictionary(const char* fontPath, int pitch)
        : font_(fontPath, pitch)
    {
        file_.bytes = resgen::container({ resgen::readerSection(resgen::readerPrototypes(font_)) });
        nn_ = nn_init(nullptr, reinterpret_cast<const char*>(&file_), memOpen, memClose, memRead);
    }
    ~Dictionary() { nn_exit(nn_); }
    Dictionary(const Dictionary&) = delete;
    Dictionary& operator=(const Dictionary&) = delete;
    stt_nn* nn() const { return nn_; }
    const resgen::FixedPitchFont& font() const { return font_; }

private:
    resgen::FixedPitchFont font_;
    MemoryFile file_;
    stt_nn* nn_ = nullptr;
};

struct Distortion {
    double skewDegrees = 0; // turned counter-clockwise
    double warpRows = 0; // amplitude of a vertical bend along the line
    double noise = 0; // standard deviation of grey noise
    double contrast = 1; // 1: black ink on white paper
};

// The line on a page with room around it, turned and bent about its centre.
inline resgen::GreyImage print(
    const resgen::FixedPitchFont& font, const std::u16string& text, const Distortion& d, unsigned seed = 1)
{
    const resgen::GreyImage flat = font.line(text, 40);
    resgen::GreyImage out = flat;
    const double a = d.skewDegrees * M_PI / 180, c = std::cos(a), s = std::sin(a);
    const double cx = flat.width / 2.0, cy = flat.height / 2.0;
    std::mt19937 random(seed);
    std::normal_distribution<double> noise(0, d.noise > 0 ? d.noise : 1);
    for (int y = 0; y < out.height; ++y)
        for (int x = 0; x < out.width; ++x) {
            // Where this pixel comes from on the flat line.
            const double bend = d.warpRows * std::sin(2 * M_PI * x / out.width);
            const double dx = x - cx, dy = y - bend - cy;
            const double sx = cx + c * dx - s * dy, sy = cy + s * dx + c * dy;
            double v = 255;
            const int x0 = int(std::floor(sx)), y0 = int(std::floor(sy));
            if (x0 >= 0 && y0 >= 0 && x0 + 1 < flat.width && y0 + 1 < flat.height) {
                const double fx = sx - x0, fy = sy - y0;
                v = (1 - fx) * (1 - fy) * flat.at(x0, y0) + fx * (1 - fy) * flat.at(x0 + 1, y0)
                    + (1 - fx) * fy * flat.at(x0, y0 + 1) + fx * fy * flat.at(x0 + 1, y0 + 1);
            }
            v = 255 - (255 - v) * d.contrast;
            if (d.noise > 0)
                v += noise(random);
            out.pixels[size_t(y) * size_t(out.width) + size_t(x)] = uint8_t(std::clamp(v, 0.0, 255.0));
        }
    return out;
}

struct Result {
    int status = -1; // -1: no line
    int pitch = 0;
    std::u16string text;
    std::u16string alternatives; // each blob's alternatives, blobs separated by "|"
    int code = 0; // the reader's answer
};

inline std::string utf8(const std::u16string& s) { return common::encode_utf8(std::wstring(s.begin(), s.end())); }

// Reads the image as one field of the type.
inline Result read(const Dictionary& dictionary, int fieldType, const resgen::GreyImage& image)
{
    std::unique_ptr<stt_al, void (*)(stt_al*)> library(alshinit(nullptr), [](stt_al* s) { alshquit(nullptr, s); });
    stt_segocr context;
    context.classifier = dictionary.nn();
    context.shapes = library.get();
    context.pen_mode = fieldType + 1;
    stt_param param;
    param.context = &context;
    ZoneList zones;
    LineList lines;
    BlobList blobs;
    CellList cells;
    const int z = zones.insert(-2);
    Result r;
    r.code = vek_zuk_chars(nullptr, &param, image.pixels.data(), image.height, image.width, image.width, &zones[z],
        &cells, &lines, &blobs);
    if (zones[z].nb_lines != 1)
        return r;
    const line& l = lines[zones[z].first_child];
    r.status = l.dubious;
    r.pitch = l.pitch;
    for (int b = l.first_box; b >= 0; b = blobs[b].next_in_line) {
        r.text.push_back(char16_t(blobs[b].alternatives[0]));
        for (int k = 0; k < blobs[b].nb_alternatives; ++k)
            r.alternatives.push_back(char16_t(blobs[b].alternatives[2 * k]));
        r.alternatives.push_back(u'|');
    }
    return r;
}

} // namespace zuktest
