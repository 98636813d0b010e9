// Character samples rendered from font files through FreeType: fonts declared under key names
// ("file name.face index"), faces opened lazily per (name, point size), texts turned into glyph
// indexes and back, single-character look-up with variants and vertical forms, and the
// renderers of glyphs, lines of glyphs and their boxes. One extractor serves one thread at a time.
#pragma once

#include "image/basic_box.h"
#include "image/convolution.h"
#include "image/image.h"
#include "math/Randomizer.h"
#include "text/Languages.h"
#include "text/UnicodeVariants.h"

#include <boost/filesystem/path.hpp>
#include <boost/shared_ptr.hpp>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace common {

using GlyphIndexes = std::vector<uint32_t>;

// A face's substitution tables. The base has none: every call leaves its range untouched.
class GSUB_driver_FaceInfo {
public:
    using iterator = GlyphIndexes::iterator;
    virtual ~GSUB_driver_FaceInfo() = default;
    virtual bool check_table(const std::string& feature) const;
    // Applies the feature to [first, last); `first` back means nothing was done, anything
    // other than first and last is the new end of the range.
    virtual iterator drive_gsub(iterator first, iterator last, const std::string& feature);
    // Replaces character codes by glyph indexes; `first` back means nothing was done.
    virtual iterator drive_cmap(iterator first, iterator last);
};

class GSUB_driver {
public:
    virtual ~GSUB_driver() = default;
    virtual boost::shared_ptr<GSUB_driver_FaceInfo> open_ft_face(FT_Face face) const;
};

// One opened face at one size, with its substitution tables.
class FaceInfo {
public:
    FaceInfo(FT_Library library, const GSUB_driver& driver, const std::pair<boost::filesystem::path, int>& file,
             int point_size, unsigned resolution);
    ~FaceInfo();
    FaceInfo(const FaceInfo&) = delete;
    FaceInfo& operator=(const FaceInfo&) = delete;

    static int get_number_of_faces_in_font_file(FT_Library library, const boost::filesystem::path& file);
    // Readers of the face's 'head', 'post' and 'OS/2' tables; false (and zeros) without the table.
    bool get_ttheader_infos(int16_t& units_per_em, int16_t& x_min, int16_t& y_min, int16_t& x_max,
                            int16_t& y_max) const;
    bool get_ttpostcript_infos(int16_t& italic_angle, int16_t& underline_position,
                               int16_t& underline_thickness) const;
    bool get_ttos2_infos(int16_t& x_height, int16_t& cap_height, int16_t& win_ascent, int16_t& win_descent) const;

    boost::shared_ptr<GSUB_driver_FaceInfo> tables;
    FT_Face face = nullptr;

private:
    void load_face(FT_Library library, const std::pair<boost::filesystem::path, int>& file, int point_size,
                   unsigned resolution);
    void load_tables(const GSUB_driver& driver);
};

class SampleFromFontsExtractor;

struct GlyphsIndexAndOffsetsData {
    GlyphIndexes indexes;                          // in text order
    std::vector<std::pair<int32_t, int32_t>> offsets; // pixel offsets, one per glyph, or empty
};

// Complex-script layout (Thai). The base engine has none and says so.
class GlyphLayoutEngine {
public:
    virtual ~GlyphLayoutEngine() = default;
    virtual GlyphsIndexAndOffsetsData get_glyph_indexes_and_offsets(const std::wstring& text, int point_size,
                                                                    bool use_ligatures,
                                                                    SampleFromFontsExtractor& extractor,
                                                                    const std::wstring& font, Language language,
                                                                    int glyphs_per_space);
    static GlyphLayoutEngine* Instance();
    static GlyphLayoutEngine* sInstance_;
};

class SampleFromFontsExtractor {
public:
    using GlyphsIndexAndOffsets = GlyphsIndexAndOffsetsData;
    using FontKey = std::pair<std::wstring, int>; // font name, point size
    struct FontKeyHash {
        size_t operator()(const FontKey& key) const;
    };
    using Box = BasicBox<double>;
    using Point = BasicCoordinate<double>;
    using Sample = boost::shared_ptr<BasicImage>; // null is the empty result

    SampleFromFontsExtractor();
    ~SampleFromFontsExtractor();
    SampleFromFontsExtractor(const SampleFromFontsExtractor&) = delete;
    SampleFromFontsExtractor& operator=(const SampleFromFontsExtractor&) = delete;

    // An independent extractor with the same declarations, caches of blur matrices and reverse
    // maps, resolution and random state; it opens its own faces.
    boost::shared_ptr<SampleFromFontsExtractor> clone(bool unused = false) const;
    void setResolution(int dpi);
    unsigned getResolution() const { return resolution; }

    std::wstring declare_font(const boost::filesystem::path& file, int face_index);
    std::wstring declare_font(const boost::filesystem::path& file, const std::string& family,
                              const std::string& style);
    static std::string create_unique_key_name(const std::string& file_name, int face_index);
    bool get_and_load_specific_font(FT_Face& face, const boost::filesystem::path& file, const std::wstring* family,
                                    const std::wstring* style);

    FaceInfo& get_or_load_face_info(const std::wstring& font, int point_size);
    FT_Face get_or_load_face(const std::wstring& font, int point_size);
    GSUB_driver_FaceInfo* get_or_load_tables(const std::wstring& font, int point_size);

    GlyphsIndexAndOffsets get_glyph_indexes(const std::wstring& text, int point_size, bool use_ligatures,
                                            const std::wstring& font, Language language, int glyphs_per_space);
    GlyphsIndexAndOffsets get_glyph_indexes_and_offsets_from_hb(const std::wstring& text, int point_size,
                                                                bool use_ligatures, const std::wstring& font,
                                                                Language language, int glyphs_per_space);
    GSUB_driver_FaceInfo::iterator drive_gsub(GSUB_driver_FaceInfo::iterator first,
                                              GSUB_driver_FaceInfo::iterator last, const std::string& feature,
                                              const std::wstring& font);
    const std::unordered_map<uint32_t, wchar_t>& get_or_create_index_to_unicode_map(int point_size,
                                                                                    const std::wstring& font);
    std::wstring get_charcodes(const GlyphIndexes& indexes, int point_size, const std::wstring& font);
    bool is_character_in_font(wchar_t c, FT_Face face) const;

    // Single-character look-up.
    bool check_variants(wchar_t c, int point_size, const std::wstring& font);
    uint32_t get_glyph_index(wchar_t c, int point_size, const std::wstring& font, Language language, bool vertical,
                             bool accept_same_image, bool& rotated);
    uint32_t get_glyph_index(wchar_t c, const std::wstring& font, bool horizontal, bool accept_same_image);

    // Rendering. Images are binary; those made from sizes are at 300 dpi.
    Sample extract_sample_character_from_index(uint32_t index, int point_size, bool bold, double angle,
                                               const std::wstring& font, double blur_sigma, double noise_spread,
                                               double noise_density, bool italic, double darkness);
    Sample extract_sample_character(wchar_t c, int point_size, bool bold, double angle, const std::wstring& font,
                                    double blur_sigma, double noise_spread, double noise_density, bool italic,
                                    double darkness, bool horizontal);
    Sample extract_sample_character(wchar_t c, int point_size, const std::wstring& font, Box& box,
                                    double& horizontal_advance, double& vertical_advance, bool accept_same_image,
                                    bool horizontal, bool bold);
    uint32_t extract_sample_character_metrics(wchar_t c, int point_size, const std::wstring& font, Box& box,
                                              double& horizontal_advance, double& vertical_advance,
                                              bool accept_same_image, bool horizontal);
    Sample extract_sample_character_with_metrics(wchar_t c, int point_size, const std::wstring& font,
                                                 bool accept_same_image);
    Sample extract_sample_characters_from_indices(const GlyphsIndexAndOffsets& glyphs, int point_size, bool bold,
                                                  const std::wstring& font, double blur_sigma, int noise_spread,
                                                  double noise_density, bool italic, double darkness,
                                                  double darkness_count, int extra_spacing, int glyphs_per_space,
                                                  bool underline, Point& start, Point& end, std::vector<Box>& boxes,
                                                  int orientation);
    Sample extract_sample_characters_from_indices_270(const GlyphsIndexAndOffsets& glyphs, int point_size, bool bold,
                                                      const std::wstring& font, double blur_sigma, int noise_spread,
                                                      double noise_density, bool italic, double darkness,
                                                      double darkness_count, int extra_spacing, bool underline,
                                                      Point& start, Point& end);
    // In font coordinates (y up, origin on the baseline); a zero box for no glyph.
    Box extract_minimal_box_from_indices(const GlyphsIndexAndOffsets& glyphs, int point_size,
                                         const std::wstring& font, int extra_spacing, bool use_advance);
    Box extract_minimal_box_from_indices_270(const GlyphsIndexAndOffsets& glyphs, int point_size,
                                             const std::wstring& font, int extra_spacing, bool use_advance);
    std::vector<Box> describe_character_sequence(const GlyphIndexes& indexes, int point_size, bool unused_flag,
                                                 const std::wstring& font, double blur_sigma, double unused1,
                                                 double unused2, bool italic, double unused3, int extra_spacing,
                                                 Point& start, Point& end, int& height, int& width);
    std::pair<Matrix, Matrix>& get_or_create_blur_matrices(double sigma);
    // Exact comparison of the two glyphs drawn at 10 points; two empty drawings are the same.
    bool are_actually_same_image(const std::wstring& font, uint32_t first, uint32_t second);

    Randomizer& random_state() { return randomizer; }

private:
    // A glyph drawn into an owned binary image, with the slot's metrics of its load.
    struct Rendered {
        boost::shared_ptr<BasicImage> image; // null when the bitmap is empty
        int width = 0, rows = 0;
        FT_Glyph_Metrics metrics{};
    };
    Rendered render(FT_Face face, uint32_t index, FT_Matrix matrix);
    Sample blur_step(const Image& image, double sigma);
    void finish_line(Sample& line, const FaceInfo& info, bool underline, const Point& start, const Point& end,
                     bool bold, int noise_spread, double noise_density, double darkness, double darkness_count,
                     double blur_sigma);

    FT_Library library = nullptr;
    boost::shared_ptr<GSUB_driver> gsub_driver;
    std::unordered_map<FontKey, boost::shared_ptr<FaceInfo>, FontKeyHash> faces;
    std::unordered_map<std::wstring, std::pair<boost::filesystem::path, int32_t>> declared_fonts;
    std::unordered_map<double, std::pair<Matrix, Matrix>> blur_matrices;
    unsigned resolution = 300;
    UnicodeVariants variants;
    Randomizer randomizer;
    std::unordered_map<FontKey, std::unordered_map<uint32_t, wchar_t>, FontKeyHash> index_to_unicode_maps;
    bool convert_arabic_presentation_forms = true;
};

} // namespace common
