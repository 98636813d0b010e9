// The in-memory recognition result: one page kept as six pools of plain records (zones, rows,
// cells, lines, words, blobs) that point at each other by index.
#pragma once

#include "base/basic_exception.h"
#include "image/image.h"
#include "result/ocr_result.h"
#include "result/pool.h"
#include "text/CharacterSet.h"
#include "text/Enums.h"
#include "text/Languages.h"

#include <map>

#include <iosfwd>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace ocr {

// Engines a blob can come from.
enum EngineName : int32_t {
    ENGINE_CLASSIC = 0,
    ENGINE_TEMPLATE = 1,
    ENGINE_ASIAN = 2,
    ENGINE_FIXED_PITCH = 3,
    ENGINE_RNN = 4,
    ENGINE_UNKNOWN = 5,
};

struct BasicZone;
struct BasicRow;
struct BasicCell;
struct BasicLine;
struct BasicWord;
struct BasicBlob;

struct ZoneTypeTag {
    using type = OCRResult::ZoneTypeEnum;
};
using ZoneType = enums::Enum<ZoneTypeTag, std::string>;

// Zone type names in both directions; an unknown name or value is refused.
const char* zone_type_name(int32_t zone_type);
int32_t zone_type_from_name(const std::string& name);
const std::vector<int32_t>& zone_type_values();

struct BasicZone {
    Box coordinates;
    std::shared_ptr<common::Polygon> polygonal_boundary;
    TextDirectionValue text_direction = kLeftToRight;
    common::ID<BasicLine> first_line;
    common::ID<BasicRow> first_row;
    common::ID<BasicZone> next_zone;
    int32_t zone_type = OCRResult::ZONE_TEXT;

    BasicZone() = default;
    BasicZone(common::ID<BasicZone> next, common::ID<BasicLine> line, common::ID<BasicRow> row, const Box& box,
              TextDirectionValue direction, int32_t type);
    BasicZone(common::ID<BasicZone> next, common::ID<BasicLine> line, common::ID<BasicRow> row, const Box& box,
              std::shared_ptr<common::Polygon> boundary, TextDirectionValue direction, int32_t type);
};

struct BasicRow {
    common::ID<BasicCell> first_cell;
    common::ID<BasicLine> first_line;
    common::ID<BasicRow> next_row;

    BasicRow() = default;
    BasicRow(common::ID<BasicRow> next, common::ID<BasicCell> cell) : first_cell(cell), next_row(next) {}
};

struct BasicCell {
    Box coordinates;
    common::ID<BasicLine> first_line;
    common::ID<BasicCell> next_cell;
    int32_t start_row = 0;
    int32_t start_col = 0;
    int32_t row_span = 1;
    int32_t col_span = 1;

    BasicCell() = default;
    BasicCell(common::ID<BasicCell> next, common::ID<BasicLine> line, const Box& box, int32_t row, int32_t col,
              int32_t rows, int32_t cols)
        : coordinates(box), first_line(line), next_cell(next), start_row(row), start_col(col), row_span(rows),
          col_span(cols)
    {
    }
};

struct BasicLine {
    common::ID<BasicLine> next_line;
    common::ID<BasicLine> next_line_in_row;
    common::ID<BasicLine> next_line_in_page;
    common::ID<BasicWord> first_word;
    double global_proba = 0;
    Box coordinates;
    std::shared_ptr<common::BasicImage> line_image;
    bool last_character_terminates_a_word = false;
    bool dropcap = false;

    BasicLine() = default;
    BasicLine(common::ID<BasicLine> next, common::ID<BasicWord> word, double proba, const Box& box,
              bool terminates, bool is_dropcap, std::shared_ptr<common::BasicImage> image)
        : next_line(next), first_word(word), global_proba(proba), coordinates(box), line_image(std::move(image)),
          last_character_terminates_a_word(terminates), dropcap(is_dropcap)
    {
    }
};

struct BasicWord {
    common::ID<BasicWord> next_word;
    common::ID<BasicBlob> first_blob;
    common::ID<BasicWord> first_alternate;
    double local_proba = 0;
    double global_proba = 0;
    Box coordinates;
    bool in_dictionary = false;
    bool can_have_following_space = true;

    BasicWord() = default;
    BasicWord(common::ID<BasicWord> next, common::ID<BasicBlob> blob, common::ID<BasicWord> alternate, double local,
              double global, const Box& box, bool dictionary, bool following_space)
        : next_word(next), first_blob(blob), first_alternate(alternate), local_proba(local), global_proba(global),
          coordinates(box), in_dictionary(dictionary), can_have_following_space(following_space)
    {
    }
};

struct BasicBlob {
    common::ID<BasicBlob> next_blob;
    common::ID<BasicBlob> first_alternate;
    common::ID<BasicBlob> original_blob;
    double global_proba = 0;
    double local_proba = 0;
    double distance_to_model = 0;
    std::wstring value;
    Box coordinates;
    FontFamilyValue font_family = kUnknownFontFamily;
    bool bold = false;
    bool italic = false;
    int32_t font_size = 110;
    int32_t stretch = 100;
    int32_t nb_pixels = 0;
    bool is_side_to_side_half_width = false;
    bool is_rotated = false;
    bool is_dropcap = false;
    EngineName engine_that_recognized_blob = ENGINE_UNKNOWN;
    bool is_best_candidate_current_engine = false;
    std::vector<EngineName> engines_with_same_best_solution;
    TextDirectionValue text_direction = kLeftToRight;

    BasicBlob() = default;
    BasicBlob(common::ID<BasicBlob> next, common::ID<BasicBlob> alternate, common::ID<BasicBlob> original,
              double local, double global, double distance, std::wstring text, const Box& box, int32_t size,
              int32_t stretching, int32_t pixels, EngineName engine, bool best);
    BasicBlob(common::ID<BasicBlob> next, common::ID<BasicBlob> alternate, common::ID<BasicBlob> original,
              double local, double global, double distance, std::wstring text, const Box& box, int32_t size,
              int32_t stretching, int32_t pixels, EngineName engine, bool best, TextDirectionValue direction);
    BasicBlob(common::ID<BasicBlob> next, common::ID<BasicBlob> alternate, common::ID<BasicBlob> original,
              double local, double global, double distance, std::wstring text, const Box& box, int32_t size,
              int32_t stretching, int32_t pixels, bool half_width, bool rotated, bool is_drop, EngineName engine,
              bool best);
};

// The result of reading one character: the character's blob and its alternates.
class SingleBlobResult {
public:
    virtual ~SingleBlobResult() = default;
    virtual common::ID<Blob> get_blob() const = 0;
    virtual common::ID<Blob> get_next_alternate(common::ID<Blob>) const = 0;
    virtual Box get_coordinates(common::ID<Blob>) const = 0;
    virtual std::wstring get_value(common::ID<Blob>) const = 0;
    virtual int get_point_size(common::ID<Blob>) const = 0;
    virtual double get_local_proba(common::ID<Blob>) const = 0;
    virtual double get_distance_to_model(common::ID<Blob>) const = 0;
    virtual FontFamilyValue get_font_family(common::ID<Blob>) const = 0;
    virtual bool is_bold(common::ID<Blob>) const = 0;
    virtual bool is_italic(common::ID<Blob>) const = 0;
    virtual bool is_dropcap(common::ID<Blob>) const = 0;

    // The local probability of the first alternate whose text is `text`; 0 when none is.
    double find_local_proba(const std::wstring& text) const;
};

// The alternates as a table of value, proba and dist, after a "blob:" line.
std::ostream& operator<<(std::ostream& out, const SingleBlobResult& result);

// Key of the pruning walk: a blob as reached from one predecessor within one word.
struct BlobAndPreviousBlob {
    common::ID<Blob> blob;
    common::ID<Blob> previous_blob;
    common::ID<Word> word;
    bool operator==(const BlobAndPreviousBlob& o) const
    {
        return blob == o.blob && previous_blob == o.previous_blob && word == o.word;
    }
};

struct BlobAndPreviousBlobHash {
    size_t operator()(const BlobAndPreviousBlob& k) const noexcept
    {
        return static_cast<uint32_t>(k.blob.id) + 65599u * static_cast<uint32_t>(k.previous_blob.id) +
               8261505u * static_cast<uint32_t>(k.word.id);
    }
};

bool sortBasicCellByColId(const BasicCell& a, const BasicCell& b);

class BasicOCRResult : public OCRResult {
public:
    using OCRResult::get_value;

    BasicOCRResult() = default;
    explicit BasicOCRResult(const OCRResult& source);
    BasicOCRResult(const BasicOCRResult& source) : BasicOCRResult(static_cast<const OCRResult&>(source)) {}
    explicit BasicOCRResult(const SingleBlobResult& source);
    BasicOCRResult& operator=(const BasicOCRResult&) = delete;
    ~BasicOCRResult() override = default;

    // Navigation.
    common::ID<Page> get_first_page() const override { return 0; }
    common::ID<Page> get_next_page(common::ID<Page>) const override { return -1; }
    common::ID<TextZone> get_first_text_zone(common::ID<Page>) const override;
    common::ID<TextZone> get_next_text_zone(common::ID<TextZone>) const override;
    common::ID<GraphicZone> get_first_graphic_zone(common::ID<Page>) const override;
    common::ID<GraphicZone> get_next_graphic_zone(common::ID<GraphicZone>) const override;
    common::ID<Table> get_first_table(common::ID<Page>) const override;
    common::ID<Table> get_next_table(common::ID<Table>) const override;
    common::ID<Zone> get_first_zone(common::ID<Page>) const override { return common::ID<Zone>(first_zone); }
    common::ID<Zone> get_next_zone(common::ID<Zone>) const override;
    int get_zone_type(common::ID<Zone>) const override;
    common::ID<Row> get_first_row(common::ID<Table>) const override;
    common::ID<Row> get_next_row(common::ID<Row>) const override;
    common::ID<Cell> get_first_cell(common::ID<Row>) const override;
    common::ID<Cell> get_next_cell_in_row(common::ID<Cell>) const override;
    common::ID<Cell> get_next_cell_in_column(common::ID<Cell>) const override { return -1; }
    common::ID<Line> get_first_line(common::ID<Page>) const override;
    common::ID<Line> get_first_line(common::ID<TextZone>) const override;
    common::ID<Line> get_first_line(common::ID<Cell>) const override;
    common::ID<Line> get_first_line(common::ID<Row>) const override;
    common::ID<Line> get_next_line(common::ID<Line>) const override;
    common::ID<Line> get_next_line_in_cell(common::ID<Line> line) const override { return get_next_line(line); }
    common::ID<Line> get_next_line_in_row(common::ID<Line>) const override;
    common::ID<Line> get_next_line_in_page(common::ID<Line>) const override;
    common::ID<Line> get_next_alternate(common::ID<Line>) const override { return -1; }
    common::ID<Word> get_first_word(common::ID<Line>) const override;
    common::ID<Word> get_next_word(common::ID<Word>) const override;
    common::ID<Word> get_next_alternate(common::ID<Word>) const override;
    common::ID<Blob> get_first_blob(common::ID<Word>) const override;
    void get_cell_rows(common::ID<Cell>, int& first, int& extent) const override;
    void get_cell_cols(common::ID<Cell>, int& first, int& extent) const override;
    common::ID<Blob> get_next_blob(common::ID<Blob>) const override;
    common::ID<Blob> get_next_alternate(common::ID<Blob>) const override;
    common::ID<Blob> get_original_blob(common::ID<Blob>) const override;

    // Geometry.
    Box get_coordinates(common::ID<Page>) const override { return bounding_box; }
    Box get_coordinates(common::ID<TextZone>) const override;
    Box get_coordinates(common::ID<Line>) const override;
    Box get_coordinates(common::ID<Cell>) const override;
    Box get_coordinates(common::ID<Row>) const override;
    Box get_coordinates(common::ID<Column>) const override { return {}; }
    Box get_coordinates(common::ID<Word>) const override;
    Box get_coordinates(common::ID<Blob>) const override;
    Box get_coordinates(common::ID<Zone>) const override;
    Box get_global_coordinates(common::ID<Page> id) const override { return global(get_coordinates(id)); }
    Box get_global_coordinates(common::ID<TextZone> id) const override { return global(get_coordinates(id)); }
    Box get_global_coordinates(common::ID<Line> id) const override { return global(get_coordinates(id)); }
    Box get_global_coordinates(common::ID<Cell> id) const override { return global(get_coordinates(id)); }
    Box get_global_coordinates(common::ID<Row> id) const override { return global(get_coordinates(id)); }
    Box get_global_coordinates(common::ID<Column> id) const override { return global(get_coordinates(id)); }
    Box get_global_coordinates(common::ID<Word> id) const override { return global(get_coordinates(id)); }
    Box get_global_coordinates(common::ID<Blob> id) const override { return global(get_coordinates(id)); }
    void set_page_bounding_box(const Box& box) override { bounding_box = box; }
    std::shared_ptr<common::Polygon> get_zone_boundary(const common::ID<Zone>&) const override;

    // Values and attributes.
    const std::wstring& get_value(common::ID<Blob>) const override;
    int get_point_size(common::ID<Blob> b) const override { return blob(b).font_size; }
    int get_streching_factor(common::ID<Blob> b) const override { return blob(b).stretch; }
    int nb_pixels(common::ID<Blob> b) const override { return blob(b).nb_pixels; }
    double get_local_proba(common::ID<Line>) const override { return 1.0; }
    double get_local_proba(common::ID<Word> w) const override { return word(w).local_proba; }
    double get_local_proba(common::ID<Blob> b) const override { return blob(b).local_proba; }
    double get_global_proba(common::ID<Line> l) const override { return line(l).global_proba; }
    double get_global_proba(common::ID<Word> w) const override { return word(w).global_proba; }
    double get_global_proba(common::ID<Blob> b) const override { return blob(b).global_proba; }
    double get_distance_to_model(common::ID<Blob> b) const override { return blob(b).distance_to_model; }
    bool is_bold(common::ID<Blob>) const override;
    bool is_italic(common::ID<Blob>) const override;
    bool is_subscript(common::ID<Blob>) const override { return false; }
    bool is_supercript(common::ID<Blob>) const override { return false; }
    bool is_underline(common::ID<Blob>) const override { return false; }
    bool is_dropcap(common::ID<Blob> b) const override { return blob(b).is_dropcap; }
    bool is_in_dictionary(common::ID<Word> w) const override { return word(w).in_dictionary; }
    bool is_rotated(common::ID<Blob> b) const override { return blob(b).is_rotated; }
    bool is_side_to_side_half_width(common::ID<Blob> b) const override { return blob(b).is_side_to_side_half_width; }
    // Blob accessors refuse the null identifier with "Invalid blob"; the null zone reads as left to right.
    FontFamilyValue get_font_family(common::ID<Blob> b) const override;
    TextDirectionValue get_text_direction(common::ID<Blob> b) const override;
    TextDirectionValue get_text_direction(common::ID<TextZone>) const override;
    void set_text_direction(common::ID<Blob> b, TextDirectionValue direction);
    void set_text_direction(common::ID<TextZone> z, TextDirectionValue direction);
    int get_nbr_of_zones() const override;
    // False when the word may not be followed by a space, else the interface's rule.
    bool word_is_followed_by_space(common::ID<Word> w) const;
    bool last_word_continues_on_next_line(const common::ID<Line>& l) const override
    {
        return line(l).last_character_terminates_a_word;
    }
    using OCRResult::last_word_continues_on_next_line;
    std::string name() const override { return "BasicOcrResult"; }

    virtual void set_consistency_flag(bool value) { check_consistency_flag = value; }

    // Own accessors and setters.
    bool is_dropcap(common::ID<Line> l) const { return line(l).dropcap; }
    bool can_have_following_space(common::ID<Word> w) const { return word(w).can_have_following_space; }
    void set_can_have_following_space(common::ID<Word> w, bool value) { word(w).can_have_following_space = value; }
    void set_last_word_continues_on_next_line(const common::ID<Line>& l, bool value)
    {
        line(l).last_character_terminates_a_word = value;
    }
    void set_coordinates(common::ID<Line> l, const Box& box) { line(l).coordinates = box; }
    void set_coordinates(common::ID<Word> w, const Box& box) { word(w).coordinates = box; }
    void set_point_size(common::ID<Blob> b, int value) { blob(b).font_size = value; }
    void set_streching_factor(common::ID<Blob> b, int value) { blob(b).stretch = value; }
    void set_global_proba(common::ID<Line> l, double value) { line(l).global_proba = value; }
    void set_global_proba(common::ID<Word> w, double value) { word(w).global_proba = value; }
    void set_global_proba(common::ID<Blob> b, double value) { blob(b).global_proba = value; }
    void set_local_proba(common::ID<Blob> b, double value) { blob(b).local_proba = value; }
    void set_value(common::ID<Blob> b, std::wstring value) { blob(b).value = std::move(value); }
    void set_rotated(common::ID<Blob> b, bool value) { blob(b).is_rotated = value; }
    void set_side_to_side_half_width(common::ID<Blob> b, bool value) { blob(b).is_side_to_side_half_width = value; }
    void set_dropcap(common::ID<Blob> b, bool value) { blob(b).is_dropcap = value; }
    EngineName get_engine_that_recognized_blob(common::ID<Blob> b) const { return blob(b).engine_that_recognized_blob; }
    bool is_best_candidate_current_engine(common::ID<Blob> b) const { return blob(b).is_best_candidate_current_engine; }
    const std::vector<EngineName>& get_list_engines_that_have_same_best_solution(common::ID<Blob> b) const
    {
        return blob(b).engines_with_same_best_solution;
    }
    void add_engine_that_have_current_value_as_best_solution(common::ID<Blob> b, EngineName engine)
    {
        blob(b).engines_with_same_best_solution.push_back(engine);
    }

    void set_next_line(const common::ID<Line>& l, const common::ID<Line>& next) { line(l).next_line = next.id; }
    void set_next_cell(const common::ID<Cell>& c, const common::ID<Cell>& next) { cell(c).next_cell = next.id; }
    void set_next_row(const common::ID<Row>& r, const common::ID<Row>& next) { row(r).next_row = next.id; }
    void set_first_line(const common::ID<TextZone>& z, const common::ID<Line>& l) { zone(z.id).first_line = l.id; }
    void set_first_word(const common::ID<Line>& l, const common::ID<Word>& w) { line(l).first_word = w.id; }
    void set_next_word(const common::ID<Word>& w, const common::ID<Word>& next) { word(w).next_word = next.id; }
    void set_first_blob(const common::ID<Word>& w, const common::ID<Blob>& b) { word(w).first_blob = b.id; }
    void set_next_blob(const common::ID<Blob>& b, const common::ID<Blob>& next) { blob(b).next_blob = next.id; }
    void set_next_alternate(const common::ID<Blob>& b, const common::ID<Blob>& next)
    {
        blob(b).first_alternate = next.id;
    }
    void set_next_line_in_page(const common::ID<Line>& l, const common::ID<Line>& next)
    {
        line(l).next_line_in_page = next.id;
    }
    void set_next_line_in_row(const common::ID<Line>& l, const common::ID<Line>& next)
    {
        line(l).next_line_in_row = next.id;
    }
    void set_first_line_in_row(const common::ID<Row>& r, const common::ID<Line>& l) { row(r).first_line = l.id; }

    // Copying from another result.
    common::ID<BasicZone> copy_zone(const common::ID<Zone>& zone, const OCRResult& source);
    common::ID<BasicZone> copy_textzone(const common::ID<TextZone>& zone, const OCRResult& source,
                                        common::ID<BasicZone> next);
    common::ID<BasicZone> copy_table(const common::ID<Table>& table, const OCRResult& source,
                                     common::ID<BasicZone> next);
    common::ID<BasicRow> copy_row(const common::ID<Row>& row, const OCRResult& source);
    common::ID<BasicCell> copy_cell(const common::ID<Cell>& cell, const OCRResult& source);
    common::ID<BasicLine> copy_line(const common::ID<Line>& line, const OCRResult& source);
    common::ID<BasicWord> copy_word(const common::ID<Word>& word, const OCRResult& source);
    common::ID<BasicBlob> get_or_copy_blob(const common::ID<Blob>& blob, const OCRResult& source,
                                           std::unordered_map<common::ID<Blob>, common::ID<BasicBlob>>& copied);
    common::ID<BasicBlob> copy_blob(const common::ID<Blob>& blob, const SingleBlobResult& source);

    // Links rebuilt after a copy or by engines that build results record by record.
    void set_next_line_in_page_links(common::ID<BasicZone> first);
    void table_set_next_line_in_row_links(common::ID<BasicZone> table);
    void table_set_first_line_in_rows(common::ID<BasicZone> table);
    int get_nbr_of_lines_in_cell(const BasicCell& cell) const;
    int get_nbr_of_lines_in_cell(common::ID<Cell> cell) const { return get_nbr_of_lines_in_cell(this->cell(cell)); }
    std::shared_ptr<common::BasicImage> get_binarized_image_with_line_removal(const common::ID<Line>& line) const;

    // ---- editing: character normalization and alternate ordering ----------------------------
    void normalize_presentation_to_regular_all_blobs();
    void combine_diacritical_marks(common::Language language, const common::CharacterSet& charset);
    void combine_diacritical_marks(common::Language language, const common::ID<Line>& line,
                                   const common::CharacterSet& charset);
    void sort_alternates();
    void sort_alternates_recursively(common::ID<Line> line);
    void sort_alternates_recursively(common::ID<Word> word);
    void sort_alternates_recursively(common::ID<Word> word,
                                     std::unordered_map<common::ID<Word>, common::ID<Word>>& sorted_heads);
    void sort_alternates_recursively(common::ID<Blob> blob,
                                     std::unordered_map<common::ID<Blob>, common::ID<Blob>>& sorted_heads);
    // Sorts an alternate chain by decreasing probability (stable); head receives the new head.
    template <class T>
    void merge_sort_alternates(common::ID<T>& head);
    template <class T>
    void merge(common::ID<T>& out, common::ID<T> a, common::ID<T> b);

    // ---- editing: word and line merging ---------------------------------------------------------
    common::ID<Word> insert_one_line(const OCRResult& other, const common::ID<Line>& line,
                                     const common::ID<Word>& previous_word, const common::ID<Word>& following_word,
                                     const common::ID<Blob>& last_kept_blob, const common::ID<Blob>& first_kept_blob,
                                     const common::BasicCoordinate<double>& offset, bool exchange_x_y);
    void recompute_bounding_box(common::ID<Word> word);
    void recompute_bounding_box(common::ID<Line> line);
    void remove_alternates_out_of_box(common::ID<Word> word);
    common::ID<Word> get_following_word_if_not_null(common::ID<Word> word) const;
    common::ID<Word> merge_words(common::ID<Word> first, common::ID<Word> second);
    void merge_words_without_space();
    void merge_next_words_without_space(common::ID<Word> word);
    void merge_words_if_needed();
    bool has_only_one_char_per_line(common::ID<TextZone> zone) const;
    bool merge_all_lines(common::ID<TextZone> zone);
    bool merge_all_lines_forward(common::ID<TextZone> zone);
    bool merge_all_lines_backwards(common::ID<TextZone> zone);
    void merge_lines_if_only_one_char_per_line();
    void merge_dropcap_lines_to_following_line(common::ID<TextZone> zone);

    // ---- editing: alternate-graph pruning -------------------------------------------------------
    using BlobOwners = std::unordered_map<common::ID<Blob>, common::ID<Word>>;
    using WordOverlaps = std::map<common::ID<Word>, common::ID<Word>>;
    using BlobSet = std::unordered_set<common::ID<Blob>>;
    void get_list_words_per_blobs(common::ID<Blob> blob, common::ID<Word> word, BlobOwners& owners,
                                  WordOverlaps& overlaps) const;
    bool check_blob_doesnt_belongs_to_other_words_recursive(common::ID<Blob> blob, common::ID<Word> word,
                                                            BlobOwners& owners) const;
    bool check_that_blobs_belong_to_only_one_word(common::ID<Line> line) const;
    void get_blobs_reachable_from_starting_point(common::ID<Blob> blob, BlobSet& reachable) const;
    void remove_all_paths_to_blobs_recursive(const BlobSet& targets, common::ID<Blob> blob, BlobSet& visited);
    void remove_all_paths_to_blob_and_blobs_reachable_from_blob(common::ID<Blob> blob, common::ID<Word> word);
    void set_engines_that_have_blob_as_best_solution();
    void set_engines_that_have_blob_as_best_solution(BlobSet& visited, common::ID<Blob> blob, bool head);
    void prune_graph();
    void prune_graph(std::unordered_set<BlobAndPreviousBlob, BlobAndPreviousBlobHash>& visited,
                     common::ID<Word> word, common::ID<Blob> previous, common::ID<Blob> blob, bool head);

    common::Pool<BasicZone> zones;
    common::Pool<BasicRow> rows;
    common::Pool<BasicCell> cells;
    common::Pool<BasicLine> lines;
    common::Pool<BasicWord> words;
    common::Pool<BasicBlob> blobs;
    common::ID<BasicZone> first_zone;
    Box bounding_box;
    bool check_consistency_flag = false;

private:
    Box global(Box box) const;
    BasicZone& zone(int32_t id) { return zones[id]; }
    const BasicZone& zone(int32_t id) const { return zones[id]; }
    BasicRow& row(common::ID<Row> id) { return rows[id.id]; }
    const BasicRow& row(common::ID<Row> id) const { return rows[id.id]; }
    BasicCell& cell(common::ID<Cell> id) { return cells[id.id]; }
    const BasicCell& cell(common::ID<Cell> id) const { return cells[id.id]; }
    BasicLine& line(common::ID<Line> id) { return lines[id.id]; }
    const BasicLine& line(common::ID<Line> id) const { return lines[id.id]; }
    BasicWord& word(common::ID<Word> id) { return words[id.id]; }
    const BasicWord& word(common::ID<Word> id) const { return words[id.id]; }
    BasicBlob& blob(common::ID<Blob> id) { return blobs[id.id]; }
    const BasicBlob& blob(common::ID<Blob> id) const { return blobs[id.id]; }

    // Lines of a cell, at most as many as the pool holds (a cycle cannot loop for ever).
    std::vector<common::ID<BasicLine>> cell_lines(const BasicCell& cell) const;
    std::vector<common::ID<BasicRow>> table_rows(common::ID<BasicZone> table) const;
    std::vector<common::ID<BasicCell>> row_cells(common::ID<BasicRow> row, bool from_second) const;

    // Walks of the editing operations: every line of every text zone of every page, then (when
    // asked) every line of every table cell. Each chain is bounded by its pool, so a cycle ends.
    template <class F>
    void for_each_line(bool with_table_cells, F&& visit);
    std::vector<common::ID<Word>> word_chain(common::ID<Line> line) const;
    std::vector<common::ID<Line>> line_chain(common::ID<TextZone> zone) const;
    int32_t& alternate_link(common::ID<Word> w) { return word(w).first_alternate.id; }
    int32_t& alternate_link(common::ID<Blob> b) { return blob(b).first_alternate.id; }
    int32_t& next_link(common::ID<Word> w) { return word(w).next_word.id; }
    int32_t& next_link(common::ID<Blob> b) { return blob(b).next_blob.id; }
    size_t pool_size(common::ID<Word>) const { return words.size(); }
    size_t pool_size(common::ID<Blob>) const { return blobs.size(); }
    template <class T>
    bool comes_before(common::ID<T> a, common::ID<T> b) const;
    template <class T>
    void visit_sorted_graph(common::ID<T> start, std::unordered_map<common::ID<T>, common::ID<T>>& sorted_heads);

    // Guards of the copy against cycles in the source's word and blob graphs.
    std::unordered_set<int64_t> chains_in_copy_;
    size_t copy_depth_ = 0;
};

template <class F>
void BasicOCRResult::for_each_line(bool with_table_cells, F&& visit)
{
    // Each walk reads its next link after the visit, which may have edited the chain.
    const size_t bound = zones.size() + rows.size() + cells.size() + lines.size() + 1;
    size_t steps = 0;
    const auto step = [&] {
        if (++steps > 4 * bound)
            throw common::KitError("cyclic chain in result");
    };
    for (common::ID<Page> page = get_first_page(); !page.is_null(); page = get_next_page(page)) {
        for (common::ID<TextZone> z = get_first_text_zone(page); !z.is_null(); z = get_next_text_zone(z)) {
            step();
            for (common::ID<Line> l = get_first_line(z); !l.is_null(); l = get_next_line(l)) {
                step();
                visit(l);
            }
        }
        if (!with_table_cells)
            continue;
        for (common::ID<Table> t = get_first_table(page); !t.is_null(); t = get_next_table(t))
            for (common::ID<Row> r = get_first_row(t); !r.is_null(); r = get_next_row(r))
                for (common::ID<Cell> c = get_first_cell(r); !c.is_null(); c = get_next_cell_in_row(c))
                    for (common::ID<Line> l = get_first_line(c); !l.is_null(); l = get_next_line_in_cell(l)) {
                        step();
                        visit(l);
                    }
    }
}

} // namespace ocr

namespace enums {
extern const pair<ocr::OCRResult::ZoneTypeEnum, char> zoneTypeStringsArray[4];
void init(boost::shared_ptr<EnumToString<ocr::ZoneType, std::string>>& target);
} // namespace enums
