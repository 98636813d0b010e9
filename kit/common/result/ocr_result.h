// The recognition result interface every engine hands out. A result is navigated only through
// typed identifiers; the base assembles plain text for every level of the page, decides the
// spacing between words, gathers font statistics, checks the word and blob graphs and dumps text.
#pragma once

#include "image/basic_box.h"
#include "result/id.h"
#include "result/polygon.h"
#include "text/Bidi.h"
#include "text/FontFamilies.h"
#include "text/FontStatistics.h"

#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace ocr {

// Stored values of the text layer's enumerations: 2 left to right, 0 right to left; 33 unknown.
using TextDirectionValue = int32_t;
constexpr TextDirectionValue kLeftToRight = common::LEFT_TO_RIGTH;
constexpr TextDirectionValue kRightToLeft = common::RIGHT_TO_LEFT;
using FontFamilyValue = int32_t;
constexpr FontFamilyValue kUnknownFontFamily = common::enums_def::FF_UNKNOWN_FONT_FAMILY;

// Identifier kinds of the interface.
struct Page {};
struct TextZone {};
struct GraphicZone {};
struct Table {};
struct Zone {};
struct Row {};
struct Cell {};
struct Column {};
struct Line {};
struct Word {};
struct Blob {};

using Box = common::BasicBox<double>;
using BlobTextList = std::vector<std::pair<std::wstring, Box>>;

class OCRResult {
public:
    enum ZoneTypeEnum : int32_t { ZONE_TEXT = 0, ZONE_GRAPHIC = 1, ZONE_TABLE = 2, ZONE_BARCODE = 3 };
    enum KindOfNode { MAIN_NODE = 0, ALTERNATE_NODE = 1, ALTERNATE_CONTINUATION_NODE = 2 };

    using WordMap = std::unordered_map<common::ID<Word>, KindOfNode>;
    using BlobMap = std::unordered_map<common::ID<Blob>, KindOfNode>;

    virtual ~OCRResult() = default;

    virtual common::ID<Page> get_first_page() const = 0;
    virtual common::ID<Page> get_next_page(common::ID<Page>) const = 0;
    virtual common::ID<TextZone> get_first_text_zone(common::ID<Page>) const = 0;
    virtual common::ID<TextZone> get_next_text_zone(common::ID<TextZone>) const = 0;
    virtual common::ID<GraphicZone> get_first_graphic_zone(common::ID<Page>) const = 0;
    virtual common::ID<GraphicZone> get_next_graphic_zone(common::ID<GraphicZone>) const = 0;
    virtual common::ID<Table> get_first_table(common::ID<Page>) const = 0;
    virtual common::ID<Table> get_next_table(common::ID<Table>) const = 0;
    virtual common::ID<Zone> get_first_zone(common::ID<Page>) const = 0;
    virtual common::ID<Zone> get_next_zone(common::ID<Zone>) const = 0;
    virtual int get_zone_type(common::ID<Zone>) const = 0;
    virtual common::ID<Row> get_first_row(common::ID<Table>) const = 0;
    virtual common::ID<Row> get_next_row(common::ID<Row>) const = 0;
    virtual common::ID<Cell> get_first_cell(common::ID<Row>) const = 0;
    virtual common::ID<Cell> get_next_cell_in_row(common::ID<Cell>) const = 0;
    virtual common::ID<Cell> get_next_cell_in_column(common::ID<Cell>) const = 0;
    virtual common::ID<Line> get_first_line(common::ID<Page>) const = 0;
    virtual common::ID<Line> get_first_line(common::ID<TextZone>) const = 0;
    virtual common::ID<Line> get_first_line(common::ID<Cell>) const = 0;
    virtual common::ID<Line> get_first_line(common::ID<Row>) const = 0;
    virtual common::ID<Line> get_next_line(common::ID<Line>) const = 0;
    virtual common::ID<Line> get_next_line_in_cell(common::ID<Line>) const = 0;
    virtual common::ID<Line> get_next_line_in_row(common::ID<Line>) const = 0;
    virtual common::ID<Line> get_next_line_in_page(common::ID<Line>) const = 0;
    virtual common::ID<Line> get_next_alternate(common::ID<Line>) const = 0;
    virtual common::ID<Word> get_first_word(common::ID<Line>) const = 0;
    virtual common::ID<Word> get_next_word(common::ID<Word>) const = 0;
    virtual common::ID<Word> get_next_alternate(common::ID<Word>) const = 0;
    virtual common::ID<Blob> get_first_blob(common::ID<Word>) const = 0;
    virtual void get_cell_rows(common::ID<Cell>, int& first, int& extent) const = 0;
    virtual void get_cell_cols(common::ID<Cell>, int& first, int& extent) const = 0;
    virtual common::ID<Blob> get_next_blob(common::ID<Blob>) const = 0;
    virtual common::ID<Blob> get_next_alternate(common::ID<Blob>) const = 0;
    virtual common::ID<Blob> get_original_blob(common::ID<Blob>) const = 0;
    virtual Box get_coordinates(common::ID<Page>) const = 0;
    virtual Box get_coordinates(common::ID<TextZone>) const = 0;
    virtual Box get_coordinates(common::ID<Line>) const = 0;
    virtual Box get_coordinates(common::ID<Cell>) const = 0;
    virtual Box get_coordinates(common::ID<Row>) const = 0;
    virtual Box get_coordinates(common::ID<Column>) const = 0;
    virtual Box get_coordinates(common::ID<Word>) const = 0;
    virtual Box get_coordinates(common::ID<Blob>) const = 0;
    virtual Box get_coordinates(common::ID<Zone>) const = 0;
    virtual Box get_global_coordinates(common::ID<Page>) const;
    virtual Box get_global_coordinates(common::ID<TextZone>) const;
    virtual Box get_global_coordinates(common::ID<Line>) const;
    virtual Box get_global_coordinates(common::ID<Cell>) const;
    virtual Box get_global_coordinates(common::ID<Row>) const;
    virtual Box get_global_coordinates(common::ID<Column>) const;
    virtual Box get_global_coordinates(common::ID<Word>) const;
    virtual Box get_global_coordinates(common::ID<Blob>) const;
    virtual void set_page_bounding_box(const Box&);
    virtual std::shared_ptr<common::Polygon> get_zone_boundary(const common::ID<Zone>&) const;
    virtual const std::wstring& get_value(common::ID<Blob>) const = 0;
    virtual int get_point_size(common::ID<Blob>) const = 0;
    virtual int get_streching_factor(common::ID<Blob>) const = 0;
    virtual common::FontInstancesMap get_fonts() const;
    virtual common::FontsInLines get_fonts_in_lines(const common::FontInstancesMap&, common::ID<TextZone>) const;
    virtual int nb_pixels(common::ID<Blob>) const = 0;
    virtual double get_local_proba(common::ID<Line>) const = 0;
    virtual double get_local_proba(common::ID<Word>) const = 0;
    virtual double get_local_proba(common::ID<Blob>) const = 0;
    virtual double get_global_proba(common::ID<Line> id) const { return get_local_proba(id); }
    virtual double get_global_proba(common::ID<Word> id) const { return get_local_proba(id); }
    virtual double get_global_proba(common::ID<Blob> id) const { return get_local_proba(id); }
    virtual double get_distance_to_model(common::ID<Blob>) const;
    virtual bool is_bold(common::ID<Blob>) const = 0;
    virtual bool is_italic(common::ID<Blob>) const = 0;
    virtual bool is_subscript(common::ID<Blob>) const = 0;
    virtual bool is_supercript(common::ID<Blob>) const = 0;
    virtual bool is_underline(common::ID<Blob>) const = 0;
    virtual bool is_dropcap(common::ID<Blob>) const = 0;
    virtual bool is_in_dictionary(common::ID<Word>) const = 0;
    virtual bool is_rotated(common::ID<Blob>) const { return false; }
    virtual bool is_side_to_side_half_width(common::ID<Blob>) const { return false; }
    virtual FontFamilyValue get_font_family(common::ID<Blob>) const = 0;
    virtual TextDirectionValue get_text_direction(common::ID<Blob>) const = 0;
    virtual TextDirectionValue get_text_direction(common::ID<TextZone>) const = 0;
    virtual bool last_word_continues_on_next_line(const common::ID<Line>&) const { return false; }
    virtual bool last_word_continues_on_next_line(const common::ID<Row>&) const { return false; }
    virtual std::string name() const { return "OCRResult"; }
    virtual int get_page_orientation() const { return 0; }
    virtual void set_current_image_path(const std::filesystem::path&) {}
    virtual std::string get_type(const common::ID<Line>&) const { return {}; }
    virtual std::string get_type(const common::ID<Row>&) const { return {}; }
    virtual std::string get_type(const common::ID<Zone>&) const { return {}; }
    virtual std::string get_global_type() const { return {}; }
    virtual int get_nbr_of_zones() const { return 0; }

    // Plain text of each level, main chains only.
    std::wstring get_value(common::ID<Page>) const;
    std::wstring get_value(common::ID<Zone>) const;
    std::wstring get_value(common::ID<TextZone>) const;
    std::wstring get_value(common::ID<Table>) const;
    std::wstring get_value(common::ID<Line>) const;
    std::wstring get_value(common::ID<Row>) const;
    std::wstring get_value(common::ID<Cell>) const;
    std::wstring get_value(common::ID<Word>) const;
    void get_value(common::ID<Line>, BlobTextList& out) const;
    void get_value(common::ID<Row>, BlobTextList& out) const;

    bool put_space_between_words(wchar_t previous, wchar_t next) const;
    bool word_is_followed_by_space(common::ID<Word> word) const;
    void set_filter_spaces_between_asian_chars(bool value) { filter_spaces_between_asian_chars_ = value; }
    bool get_filter_spaces_between_asian_chars() const { return filter_spaces_between_asian_chars_; }

    // Well-formedness of the word and blob graphs; they answer and change nothing.
    bool check_consistency() const;
    bool check_line_consistency_recursive(const common::ID<Line>& line) const;
    bool check_line_consistency_recursive(const common::ID<Word>& word, WordMap& words, BlobMap& all_blobs) const;
    bool check_word_consistency(const common::ID<Word>& word) const;
    bool check_word_consistency_recursive(const common::ID<Blob>& blob, BlobMap& blobs, BlobMap& all_blobs) const;
    bool check_alternates_consistency() const;

    // The first page's text as UTF-8, optionally with a font header wherever the font changes.
    static void print_all_lines(std::ostream& out, const OCRResult* result, bool with_fonts);

    static constexpr size_t kMaxBlobsInWordText = 1001;

private:
    bool check_word_blobs(const common::ID<Word>& word, BlobMap& all_blobs) const;

    bool filter_spaces_between_asian_chars_ = false;
};

} // namespace ocr
