// Single-character look-up and the renderers of SampleFromFontsExtractor.
#include "base/Utf8.h"
#include "base/basic_exception.h"
#include "image/degradation.h"
#include "image/drawing.h"
#include "image/font_extractor.h"
#include "image/stroke_filters.h"
#include "text/Arabic.h"
#include "text/Classification.h"

#include <boost/make_shared.hpp>

#include FT_GLYPH_H

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iostream>
#include <memory>
#include <mutex>

namespace common {

namespace {

// Whole pixels of a 26.6 value, truncated toward zero.
long whole(FT_Pos v) { return long(v / 64); }

constexpr FT_Matrix IDENTITY{65536, 0, 0, 65536};
constexpr FT_Matrix ITALIC{65536, 13107, 0, 65536};

void load_glyph(FT_Face face, uint32_t index)
{
    if (const FT_Error error = FT_Load_Glyph(face, index, 0))
        throw common::KitError("error in FT_Load_Glyph, code=" + std::to_string(error));
}

bool in_arabic_block(wchar_t c)
{
    return (c >= 0x0600 && c <= 0x06FF) || (c >= 0x0750 && c <= 0x077F) || (c >= 0x08A0 && c <= 0x08FF) ||
        (c >= 0xFB50 && c <= 0xFDFF) || (c >= 0xFE70 && c <= 0xFEFF);
}

const Language ENGLISH_LANGUAGE{ENGLISH};

// The image readers' bound: a line larger than this comes from broken font metrics.
void check_line_size(double rows, double columns)
{
    if (rows * columns > double(1 << 28))
        throw common::KitError(std::string("error, the text line would be too large to render: ")
            + std::to_string(int64_t(rows)) + " x " + std::to_string(int64_t(columns)) + " pixels");
}

} // namespace

SampleFromFontsExtractor::Rendered SampleFromFontsExtractor::render(FT_Face face, uint32_t index, FT_Matrix matrix)
{
    load_glyph(face, index);
    Rendered out;
    out.metrics = face->glyph->metrics;
    // An outline without points (a space) has no bitmap; recent FreeType would give it one
    // blank pixel, which must not count as ink or as a glyph's size.
    if (face->glyph->format == FT_GLYPH_FORMAT_OUTLINE && face->glyph->outline.n_points == 0)
        return out;
    FT_Glyph glyph = nullptr;
    if (const FT_Error error = FT_Get_Glyph(face->glyph, &glyph))
        throw common::KitError("error in FT_Get_Glyph, code=" + std::to_string(error));
    std::unique_ptr<FT_GlyphRec, void (*)(FT_Glyph)> owner(glyph, &FT_Done_Glyph);
    FT_Glyph_Transform(glyph, &matrix, nullptr);
    if (const FT_Error error = FT_Glyph_To_Bitmap(&glyph, FT_RENDER_MODE_MONO, nullptr, 1))
        std::cout << "error in freetype: " << error << std::endl;
    owner.release();
    owner.reset(glyph);
    if (glyph->format != FT_GLYPH_FORMAT_BITMAP)
        return out;
    const FT_Bitmap& bitmap = reinterpret_cast<FT_BitmapGlyph>(glyph)->bitmap;
    out.width = int(bitmap.width);
    out.rows = int(bitmap.rows);
    if (out.width <= 0 || out.rows <= 0 || bitmap.pixel_mode != FT_PIXEL_MODE_MONO)
        return out;
    // Copied, not wrapped, so the image outlives the glyph.
    out.image = boost::make_shared<BasicImage>(
        ImageSize { out.width, out.rows }, IMAGE_TYPE_BINARY, int(resolution), int(resolution));
    const int pitch = std::abs(bitmap.pitch), bytes = (out.width + 7) / 8;
    for (int y = 0; y < out.rows; ++y) {
        const int source_row = bitmap.pitch >= 0 ? y : out.rows - 1 - y;
        std::memcpy(out.image->get_nth_line(y), bitmap.buffer + size_t(source_row) * size_t(pitch), size_t(bytes));
        if (out.width % 8) // bits past the width are the renderer's padding
            out.image->get_nth_line(y)[bytes - 1] &= mask_n_ones_left[out.width % 8];
    }
    return out;
}

std::pair<Matrix, Matrix>& SampleFromFontsExtractor::get_or_create_blur_matrices(double sigma)
{
    auto it = blur_matrices.find(sigma);
    if (it != blur_matrices.end())
        return it->second;
    auto& entry = blur_matrices[sigma];
    make_2_pass_gaussian_blur_convolution_matrices(entry.first, entry.second, sigma);
    return entry;
}

SampleFromFontsExtractor::Sample SampleFromFontsExtractor::blur_step(const Image& image, double sigma)
{
    const int g = int(2 * sigma + 1);
    const int h = image.height() + 2 * g, w = image.width() + 2 * g;
    BasicImage first({ w, h }, IMAGE_TYPE_GREY, 300, 300), second({ w, h }, IMAGE_TYPE_GREY, 300, 300);
    for (int y = 0; y < h; ++y)
        std::memset(first.get_nth_line(y), 255, size_t(w));
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            first.set_pixel(x + g, y + g, image.get_pixel(x, y) ? 0 : 255);
    const auto& matrices = get_or_create_blur_matrices(sigma);
    apply_convolution(first, second, matrices.first, 255);
    apply_convolution(second, first, matrices.second, 255);
    first.from_grey_to_binary(128);
    auto out = boost::make_shared<BasicImage>(first.copy());
    if (out->nb_black_pixels() == 0)
        return {};
    return out;
}

bool SampleFromFontsExtractor::check_variants(wchar_t c, int point_size, const std::wstring& font)
{
    const std::wstring others = variants.get_variants(c);
    if (others.empty())
        return true;
    FT_Face face = get_or_load_face(font, point_size);
    const FT_UInt own = FT_Get_Char_Index(face, FT_ULong(c));
    if (own == 0)
        return false;
    for (wchar_t v : others)
        if (FT_Get_Char_Index(face, FT_ULong(v)) == own)
            return false;
    return true;
}

uint32_t SampleFromFontsExtractor::get_glyph_index(wchar_t c, int point_size, const std::wstring& font, Language,
                                                   bool vertical, bool accept_same_image, bool& rotated)
{
    rotated = false;
    if (!check_variants(c, point_size, font))
        return 0;
    static std::mutex m;
    static std::unique_ptr<ArabicPresentationFormConverter> conv;
    {
        std::lock_guard lock(m);
        if (!conv)
            conv = std::make_unique<ArabicPresentationFormConverter>();
    }
    std::vector<std::string> features;
    if (convert_arabic_presentation_forms && ArabicPresentationFormConverter::is_arabic_presentation_character_form(c)) {
        const PresentationType type = conv->get_presentation_type(c);
        const std::wstring regular = conv->get_regular_form(c);
        if (regular.size() == 1) {
            c = regular[0];
            static constexpr const char* FEATURES[] = {"isol", "init", "medi", "fina"};
            if (type >= ISOLATED && type <= FINAL)
                features.emplace_back(FEATURES[type]);
        }
    }
    FaceInfo& info = get_or_load_face_info(font, point_size);
    GSUB_driver_FaceInfo& tables = *info.tables;
    GlyphIndexes buffer{uint32_t(c)};
    const auto done = tables.drive_cmap(buffer.begin(), buffer.end());
    const uint32_t index = FT_Get_Char_Index(info.face, FT_ULong(c));
    if (done == buffer.begin())
        buffer[0] = index;
    else if (buffer[0] != index)
        throw common::KitError(
            encode_utf8(L"error in font : " + font + L" problem while retrieving glyph of " + std::wstring(1, c)));
    if (buffer[0] == 0)
        return 0;
    if (vertical) {
        const wchar_t turned = get_equivalent_rotated_presentation_character(c);
        if (turned != c) {
            const uint32_t turned_index = FT_Get_Char_Index(info.face, FT_ULong(turned));
            if (turned_index != 0) {
                rotated = true;
                return turned_index;
            }
        }
        const uint32_t horizontal = buffer[0];
        bool substituted = false;
        for (const char* feature : {"vert", "valt", "vrt2"})
            if (tables.drive_gsub(buffer.begin(), buffer.end(), feature) != buffer.begin()) {
                substituted = true;
                break;
            }
        if (!substituted)
            return 0;
        if (!accept_same_image) {
            if (buffer[0] == horizontal)
                return 0;
            if (are_actually_same_image(font, horizontal, buffer[0]))
                return 0;
        }
        if (is_horizontal_form_of_rotated_presentation_character(c) && buffer[0] != horizontal)
            rotated = true;
    }
    for (const auto& feature : features)
        if (tables.check_table(feature))
            tables.drive_gsub(buffer.begin(), buffer.end(), feature);
    return buffer[0];
}

uint32_t SampleFromFontsExtractor::get_glyph_index(wchar_t c, const std::wstring& font, bool horizontal,
                                                   bool accept_same_image)
{
    static std::mutex m;
    static std::unique_ptr<UnicodeSubstitutions> unisubs;
    {
        std::lock_guard lock(m);
        if (!unisubs)
            unisubs = std::make_unique<UnicodeSubstitutions>();
    }
    bool rotated = false;
    switch (is_multiple_encoding(c)) {
    case 2:
        if (is_rotated_presentation_character(c) && accept_same_image)
            return get_glyph_index(get_equivalent_horizontal_character_from_rotated_presentation_character(c), 10,
                                   font, ENGLISH_LANGUAGE, true, true, rotated);
        return get_glyph_index(c, 10, font, ENGLISH_LANGUAGE, true, false, rotated);
    case 3:
        if (in_arabic_block(c)) {
            if (const uint32_t index = get_glyph_index(c, 10, font, ENGLISH_LANGUAGE, false, accept_same_image, rotated))
                return index;
            for (wchar_t s : unisubs->get_substitutions(c))
                if (const uint32_t index =
                        get_glyph_index(s, 10, font, ENGLISH_LANGUAGE, false, accept_same_image, rotated))
                    return index;
            return 0;
        }
        [[fallthrough]];
    case 0:
    case 1:
        return get_glyph_index(c, 10, font, ENGLISH_LANGUAGE, !horizontal, accept_same_image, rotated);
    default:
        throw common::KitError("unknown type");
    }
}

SampleFromFontsExtractor::Sample SampleFromFontsExtractor::extract_sample_character_from_index(
    uint32_t index, int point_size, bool bold, double angle, const std::wstring& font, double blur_sigma,
    double noise_spread, double noise_density, bool italic, double darkness)
{
    FT_Face face = get_or_load_face(font, point_size);
    if (index == 0)
        return {};
    FT_Matrix matrix = IDENTITY;
    if (angle != 0) {
        matrix.xx = matrix.yy = FT_Fixed(std::cos(angle) * 65536);
        matrix.xy = FT_Fixed(std::sin(angle) * 65536);
        matrix.yx = FT_Fixed(-std::sin(angle) * 65536);
    }
    if (italic)
        matrix.xy = FT_Fixed(double(matrix.xy) + 13107.2);
    Rendered glyph = render(face, index, matrix);
    if (!glyph.image)
        return {};
    if (bold)
        glyph.image->dilate();
    if (noise_density != 0)
        add_noise(*glyph.image, int(noise_spread), noise_density);
    Sample result
        = blur_sigma != 0 ? blur_step(*glyph.image, blur_sigma) : boost::make_shared<BasicImage>(glyph.image->copy());
    if (darkness != 1 && result) {
        const int r1 = randomizer.get_random_value();
        const int r2 = randomizer.get_random_value();
        const double factor = std::abs(darkness - 1) * ((r1 % 100) / 100.0) + std::min(darkness, 1.0);
        result = create_image_ntimes_darker(*result, factor, r2 % 3 + 1);
    }
    return result;
}

SampleFromFontsExtractor::Sample SampleFromFontsExtractor::extract_sample_character(
    wchar_t c, int point_size, bool bold, double angle, const std::wstring& font, double blur_sigma,
    double noise_spread, double noise_density, bool italic, double darkness, bool horizontal)
{
    const uint32_t index = get_glyph_index(c, font, horizontal, false);
    return extract_sample_character_from_index(index, point_size, bold, angle, font, blur_sigma, noise_spread,
                                               noise_density, italic, darkness);
}

uint32_t SampleFromFontsExtractor::extract_sample_character_metrics(wchar_t c, int point_size,
                                                                    const std::wstring& font, Box& box,
                                                                    double& horizontal_advance,
                                                                    double& vertical_advance, bool accept_same_image,
                                                                    bool horizontal)
{
    const uint32_t index = get_glyph_index(c, font, horizontal, accept_same_image);
    if (index == 0)
        return 0;
    FT_Face face = get_or_load_face(font, point_size);
    load_glyph(face, index);
    const FT_Glyph_Metrics& m = face->glyph->metrics;
    const double k = 1.0 / 64;
    if (horizontal)
        box = Box((m.horiBearingX + m.width) * k, m.horiBearingY * k, m.horiBearingX * k,
                  (m.horiBearingY - m.height) * k);
    else
        box = Box((m.vertBearingX + m.width) * k, (m.vertBearingY + m.height) * k, m.vertBearingX * k,
                  m.vertBearingY * k);
    horizontal_advance = m.horiAdvance * k;
    vertical_advance = m.vertAdvance * k;
    return index;
}

SampleFromFontsExtractor::Sample SampleFromFontsExtractor::extract_sample_character(
    wchar_t c, int point_size, const std::wstring& font, Box& box, double& horizontal_advance,
    double& vertical_advance, bool accept_same_image, bool horizontal, bool bold)
{
    const uint32_t index = extract_sample_character_metrics(c, point_size, font, box, horizontal_advance,
                                                            vertical_advance, accept_same_image, horizontal);
    if (index == 0)
        return {};
    return extract_sample_character_from_index(index, point_size, bold, 0, font, 0, 0, 0, false, 1);
}

SampleFromFontsExtractor::Sample SampleFromFontsExtractor::extract_sample_character_with_metrics(
    wchar_t c, int point_size, const std::wstring& font, bool accept_same_image)
{
    const uint32_t index = get_glyph_index(c, font, true, accept_same_image);
    if (index == 0)
        return {};
    FT_Face face = get_or_load_face(font, point_size);
    load_glyph(face, index);
    const FT_Glyph_Metrics m = face->glyph->metrics;
    const double bx = m.horiBearingX / 64.0, by = m.horiBearingY / 64.0, w = m.width / 64.0, h = m.height / 64.0;
    Sample sample = extract_sample_character_from_index(index, point_size, false, 0, font, 0, 0, 0, false, 1);
    if (!sample)
        return {};
    const double top = std::max(by, 0.0), left = std::min(bx, 0.0), bottom = std::min(by - h, 0.0),
                 right = std::max(bx + w, 0.0);
    const double H = top - bottom, W = right - left;
    check_line_size(H + 1, W + 1);
    auto out = boost::make_shared<BasicImage>(ImageSize { int(W + 1), int(H + 1) }, IMAGE_TYPE_BINARY, 300, 300);
    out->add(*sample, Point(bx - left, top - by));
    draw_segment(*out, Point(-left, 0), Point(-left, H), 1);
    draw_segment(*out, Point(0, top), Point(W, top), 1);
    return out;
}

SampleFromFontsExtractor::Box SampleFromFontsExtractor::extract_minimal_box_from_indices(
    const GlyphsIndexAndOffsets& glyphs, int point_size, const std::wstring& font, int extra_spacing,
    bool use_advance)
{
    FT_Face face = get_or_load_face(font, point_size);
    const size_t n = glyphs.indexes.size();
    if (n == 0)
        return Box();
    const auto& offsets = glyphs.offsets;
    const FT_Glyph_Metrics& m = face->glyph->metrics;
    const long e = extra_spacing;

    load_glyph(face, glyphs.indexes[0]);
    long left = whole(m.horiBearingX), pen = whole(m.horiAdvance) + e, top = whole(m.horiBearingY),
         bottom = whole(m.horiBearingY - m.height);
    long right = use_advance ? pen : pen + whole(m.width + m.horiBearingX);
    if (!offsets.empty()) {
        left += offsets[0].first;
        right += offsets[0].first;
        top += offsets[0].second;
        bottom += offsets[0].second;
    }
    if (n == 1) {
        right = use_advance ? std::max(right, whole(m.horiBearingX + m.width)) : whole(m.horiBearingX + m.width);
        return Box(double(right), double(top), double(left), double(bottom));
    }
    bool all_without_advance = true;
    for (size_t i = 1; i + 1 < n; ++i) {
        load_glyph(face, glyphs.indexes[i]);
        const bool has_offset = i < offsets.size();
        const long ox = has_offset ? offsets[i].first : 0, oy = has_offset ? offsets[i].second : 0;
        if (m.horiAdvance > 0)
            pen += e + whole(m.horiAdvance);
        top = std::max(top, whole(m.horiBearingY) + oy);
        bottom = std::min(bottom, whole(m.horiBearingY - m.height) + oy);
        if (m.horiAdvance != 0)
            all_without_advance = false;
        if (all_without_advance && has_offset)
            left = std::min(left, ox + pen + whole(m.horiBearingX));
    }
    load_glyph(face, glyphs.indexes[n - 1]);
    const bool has_offset = offsets.size() == n;
    const long ox = has_offset ? offsets[n - 1].first : 0, oy = has_offset ? offsets[n - 1].second : 0;
    if (has_offset) {
        if (m.horiAdvance != 0)
            all_without_advance = false;
        if (all_without_advance)
            left = std::min(left, ox + pen + whole(m.horiBearingX));
    }
    const long edge = (use_advance ? pen + whole(m.horiAdvance) : pen + whole(m.horiBearingX + m.width)) + ox;
    right = std::max(right, edge);
    top = std::max(top, whole(m.horiBearingY) + oy);
    bottom = std::min(bottom, whole(m.horiBearingY - m.height) + oy);
    return Box(double(right), double(top), double(left), double(bottom));
}

SampleFromFontsExtractor::Box SampleFromFontsExtractor::extract_minimal_box_from_indices_270(
    const GlyphsIndexAndOffsets& glyphs, int point_size, const std::wstring& font, int, bool)
{
    FT_Face face = get_or_load_face(font, point_size);
    if (glyphs.indexes.empty())
        return Box();
    load_glyph(face, glyphs.indexes[0]);
    const FT_Size_Metrics& s = face->size->metrics;
    return Box(double(long(glyphs.indexes.size()) * whole(s.height)), double(whole(s.max_advance)), 0, 0);
}

void SampleFromFontsExtractor::finish_line(Sample& line, const FaceInfo& info, bool underline, const Point& start,
                                           const Point& end, bool bold, int noise_spread, double noise_density,
                                           double darkness, double darkness_count, double blur_sigma)
{
    FT_Face face = info.face;
    if (underline) {
        const long thickness = whole(FT_MulFix(face->underline_thickness, face->size->metrics.y_scale));
        const long down = -whole(FT_MulFix(face->underline_position, face->size->metrics.y_scale));
        draw_segment(*line, Point(start.x, start.y + down), Point(end.x, end.y + down), 1, int(thickness));
    }
    if (bold)
        line->dilate();
    if (noise_density != 0)
        add_noise(*line, noise_spread, noise_density);
    if (darkness != 1)
        line = create_image_ntimes_darker(*line, darkness, int(darkness_count));
    if (blur_sigma != 0)
        line = blur_step(*line, blur_sigma);
}

SampleFromFontsExtractor::Sample SampleFromFontsExtractor::extract_sample_characters_from_indices(
    const GlyphsIndexAndOffsets& glyphs, int point_size, bool bold, const std::wstring& font, double blur_sigma,
    int noise_spread, double noise_density, bool italic, double darkness, double darkness_count, int extra_spacing,
    int glyphs_per_space, bool underline, Point& start, Point& end, std::vector<Box>& boxes, int orientation)
{
    if (orientation == 1 || orientation == 3)
        return extract_sample_characters_from_indices_270(glyphs, point_size, bold, font, blur_sigma, noise_spread,
                                                          noise_density, italic, darkness, darkness_count,
                                                          extra_spacing, underline, start, end);
    FaceInfo& info = get_or_load_face_info(font, point_size);
    FT_Face face = info.face;
    if (glyphs.indexes.empty())
        return {};
    Box box = extract_minimal_box_from_indices(glyphs, point_size, font, extra_spacing, true);
    if (italic) {
        const auto m = get_glyph_indexes(L"M", point_size, false, font, ENGLISH_LANGUAGE, 1);
        const Box mbox = extract_minimal_box_from_indices(m, point_size, font, extra_spacing, true);
        box.max_corner.x += (mbox.max_corner.x - mbox.min_corner.x) / 2;
    }
    if (underline) {
        const long u = whole(FT_MulFix(face->underline_position, face->size->metrics.y_scale)) -
            whole(FT_MulFix(face->underline_thickness, face->size->metrics.y_scale));
        box.min_corner.y = std::min(box.min_corner.y, double(u));
    }
    const double height = box.max_corner.y - box.min_corner.y, width = box.max_corner.x - box.min_corner.x;
    if (height <= 0 || width <= 0)
        return {};
    const bool overhang = box.min_corner.x < 0;
    check_line_size(height, overhang ? width : box.max_corner.x);
    Sample line = boost::make_shared<BasicImage>(
        ImageSize { overhang ? int(width) : int(box.max_corner.x), int(height) }, IMAGE_TYPE_BINARY, 300, 300);
    const double baseline = box.max_corner.y;
    start = Point(0, baseline);
    long pen = overhang ? long(-box.min_corner.x) : 0;
    boxes.clear();
    int spaces = 0;
    bool rotated = false;
    const uint32_t space = get_glyph_index(L' ', point_size, font, ENGLISH_LANGUAGE, false, true, rotated);
    size_t next_offset = 0;
    const FT_Glyph_Metrics& m = face->glyph->metrics;
    for (size_t i = 0; i < glyphs.indexes.size(); ++i) {
        const uint32_t index = glyphs.indexes[i];
        const bool is_space = index == space;
        std::pair<int32_t, int32_t> offset(0, 0);
        if (!is_space && next_offset < glyphs.offsets.size())
            offset = glyphs.offsets[next_offset++];
        if (i > 0) {
            FT_Vector kerning{0, 0};
            if (FT_Get_Kerning(face, glyphs.indexes[i - 1], index, FT_KERNING_DEFAULT, &kerning) == 0)
                pen += whole(kerning.x);
        }
        Rendered glyph = render(face, index, italic ? ITALIC : IDENTITY);
        if (is_space) {
            // One row high, on the last row above the baseline.
            Box own(double(pen + whole(m.horiAdvance) + extra_spacing), baseline, double(pen), baseline - 1);
            if (spaces > 0 && !boxes.empty()) {
                Box& last = boxes.back();
                last = Box(std::max(last.max_corner.x, own.max_corner.x), std::max(last.max_corner.y, own.max_corner.y),
                           std::min(last.min_corner.x, own.min_corner.x), std::min(last.min_corner.y, own.min_corner.y));
            } else {
                boxes.push_back(own);
                spaces = glyphs_per_space;
            }
            --spaces;
        } else {
            const Point at(double(offset.first + pen + whole(glyph.metrics.horiBearingX)),
                           double(offset.second) + baseline +
                               double(whole(glyph.metrics.height - 64 * FT_Pos(glyph.rows) - glyph.metrics.horiBearingY)));
            Box own;
            if (glyph.image) {
                line->add(*glyph.image, at);
                if (glyph.image->minimal_box_surround_black_pixels(own)) {
                    own = Box(own.max_corner.x + int(at.x), own.max_corner.y + int(at.y), own.min_corner.x + int(at.x),
                              own.min_corner.y + int(at.y));
                    boxes.push_back(own);
                    pen += whole(glyph.metrics.horiAdvance) + extra_spacing;
                    continue;
                }
            }
            const Point p(int(at.x) + glyph.width / 2, int(at.y) + glyph.rows / 2);
            boxes.push_back(Box(p.x, p.y, p.x, p.y));
        }
        pen += whole(glyph.metrics.horiAdvance) + extra_spacing;
    }
    end = Point(double(pen), baseline);
    if (!boxes.empty())
        boxes.back().max_corner.x = std::min(boxes.back().max_corner.x, double(line->width() - 1));
    finish_line(line, info, underline, start, end, bold, noise_spread, noise_density, darkness, darkness_count,
                blur_sigma);
    return line;
}

SampleFromFontsExtractor::Sample SampleFromFontsExtractor::extract_sample_characters_from_indices_270(
    const GlyphsIndexAndOffsets& glyphs, int point_size, bool bold, const std::wstring& font, double blur_sigma,
    int noise_spread, double noise_density, bool, double darkness, double darkness_count, int extra_spacing,
    bool underline, Point& start, Point& end)
{
    FaceInfo& info = get_or_load_face_info(font, point_size);
    FT_Face face = info.face;
    if (glyphs.indexes.empty())
        return {};
    load_glyph(face, glyphs.indexes[0]);
    const FT_Size_Metrics& s = face->size->metrics;
    const long W = long(glyphs.indexes.size()) * whole(s.height);
    long h = 0;
    if (underline) {
        const long u = whole(FT_MulFix(face->underline_position, s.y_scale)) -
            whole(FT_MulFix(face->underline_thickness, s.y_scale));
        h = u < 0 ? u : 0;
    }
    const long H = whole(s.max_advance) - h;
    if (W <= 0 || H <= 0)
        return {};
    check_line_size(double(H), double(W));
    Sample line = boost::make_shared<BasicImage>(ImageSize { int(W), int(H) }, IMAGE_TYPE_BINARY, 300, 300);
    start = Point(0, double(whole(s.max_advance)));
    const double mid = double(H) / 2;
    long pen = 0;
    const FT_Matrix quarter{0, -65535, 65535, 0};
    for (uint32_t index : glyphs.indexes) {
        Rendered glyph = render(face, index, quarter);
        if (glyph.image) {
            line->add(*glyph.image, Point(double(pen), mid - double(long(glyph.metrics.width / 128))));
            pen += whole(s.height) + extra_spacing;
        } else {
            pen += whole(glyph.metrics.height);
        }
    }
    end = Point(double(pen), double(whole(s.max_advance)));
    finish_line(line, info, underline, start, end, bold, noise_spread, noise_density, darkness, darkness_count,
                blur_sigma);
    return line;
}

std::vector<SampleFromFontsExtractor::Box> SampleFromFontsExtractor::describe_character_sequence(
    const GlyphIndexes& indexes, int point_size, bool, const std::wstring& font, double blur_sigma, double, double,
    bool italic, double, int extra_spacing, Point& start, Point& end, int& height, int& width)
{
    FT_Face face = get_or_load_face(font, point_size);
    std::vector<Box> boxes;
    if (indexes.empty())
        return boxes;
    const FT_Glyph_Metrics& m = face->glyph->metrics;
    long sum = 0, left = 0, right = 0, top = 0, bottom = 0;
    for (uint32_t index : indexes) {
        load_glyph(face, index);
        right = std::max(right, whole(m.width) + sum + whole(m.horiBearingX));
        left = std::min(left, whole(m.horiBearingX) + sum);
        top = std::max(top, whole(m.horiBearingY));
        bottom = std::min(bottom, whole(m.horiBearingY) - whole(m.height));
        sum += extra_spacing + whole(m.horiAdvance);
    }
    height = int(top - bottom);
    width = int(right - left);
    start = Point(double(-left), double(top));
    long pen = -left;
    for (uint32_t index : indexes) {
        Rendered glyph = render(face, index, italic ? ITALIC : IDENTITY);
        const long x0 = pen + whole(glyph.metrics.horiBearingX);
        const long y0 = top + whole(glyph.metrics.height - 64 * FT_Pos(glyph.rows) - glyph.metrics.horiBearingY);
        const long advance = whole(glyph.metrics.horiAdvance);
        const long w = glyph.width != 0 ? glyph.width : advance;
        if (glyph.rows > 0)
            boxes.push_back(Box(double(x0 + w), double(y0 + glyph.rows), double(x0), double(y0)));
        else
            boxes.push_back(Box(double(x0 + w), double(y0), double(x0), double(y0 - advance)));
        pen += advance + extra_spacing;
    }
    end = Point(double(pen), double(top));
    if (blur_sigma != 0) {
        const int g = int(2 * blur_sigma + 1);
        for (auto& b : boxes)
            b = Box(b.max_corner.x + g, b.max_corner.y + g, b.min_corner.x + g, b.min_corner.y + g);
        height += 2 * g;
        width += 2 * g;
    }
    return boxes;
}

bool SampleFromFontsExtractor::are_actually_same_image(const std::wstring& font, uint32_t first, uint32_t second)
{
    const Sample a = extract_sample_character_from_index(first, 10, false, 0, font, 0, 0, 0, false, 1);
    const Sample b = extract_sample_character_from_index(second, 10, false, 0, font, 0, 0, 0, false, 1);
    if (!a || !b)
        return !a && !b;
    return *a == *b;
}

} // namespace common
