// The classic engine's result, kept in its environment after recognition or page analysis, seen
// through the kit's result interface. Nothing is copied up front: each query asks the engine's
// walkers through the function table; only table rows (at construction) and reading texts (on
// first request) are kept. A view is valid while the environment holds the result it reads.
#pragma once

#include "result/ocr_result.h"
#include "result/pool.h"
#include "result/vek_functions.h"

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace ocr
{

struct VEKRow {
    int32_t table = -1;
    int32_t next = -1;
    int32_t index = 0;
    VEKRow() = default;
    VEKRow(int32_t t, int32_t i)
        : table(t)
        , index(i)
    {
    }
};

// A blob id taken apart: engine blob index, reading k (0..15), form s (0..3).
struct VEKId {
    int32_t blob = -1;
    int32_t alternative = 0;
    int32_t form = 0;
    VEKId(int32_t b, int32_t k, int32_t s)
        : blob(b)
        , alternative(k)
        , form(s)
    {
    }
    explicit VEKId(common::ID<Blob> id)
        : blob(id.id < 0 ? -1 : id.id >> 6)
        , alternative((id.id >> 2) & 15)
        , form(id.id & 3)
    {
    }
    common::ID<Blob> make_blob_id() const { return blob < 0 ? -1 : blob * 64 + alternative * 4 + form; }
    static int32_t get_vek_blob_id(common::ID<Blob> id) { return id.id < 0 ? -1 : id.id >> 6; }
};

using ShapesMap = std::unordered_map<wchar_t, std::vector<std::wstring>>;

class OCRResultFromVEK : public OCRResult
{
public:
    using OCRResult::get_coordinates;
    using OCRResult::get_first_line;
    using OCRResult::get_local_proba;
    using OCRResult::get_next_alternate;

    OCRResultFromVEK(void* engine, const VEK_functions& functions, const ShapesMap& shapes);

    common::ID<Page> get_first_page() const override { return 1; }
    common::ID<Page> get_next_page(common::ID<Page>) const override { return -1; }
    common::ID<TextZone> get_first_text_zone(common::ID<Page>) const override;
    common::ID<TextZone> get_next_text_zone(common::ID<TextZone>) const override;
    common::ID<GraphicZone> get_first_graphic_zone(common::ID<Page>) const override;
    common::ID<GraphicZone> get_next_graphic_zone(common::ID<GraphicZone>) const override;
    common::ID<Table> get_first_table(common::ID<Page>) const override;
    common::ID<Table> get_next_table(common::ID<Table>) const override;
    common::ID<Zone> get_first_zone(common::ID<Page>) const override;
    common::ID<Zone> get_next_zone(common::ID<Zone>) const override;
    int get_zone_type(common::ID<Zone>) const override;
    common::ID<Row> get_first_row(common::ID<Table>) const override;
    common::ID<Row> get_next_row(common::ID<Row>) const override;
    common::ID<Cell> get_first_cell(common::ID<Row>) const override;
    common::ID<Cell> get_next_cell_in_row(common::ID<Cell>) const override;
    common::ID<Cell> get_next_cell_in_column(common::ID<Cell>) const override;
    common::ID<Line> get_first_line(common::ID<Page>) const override;
    common::ID<Line> get_first_line(common::ID<TextZone>) const override;
    common::ID<Line> get_first_line(common::ID<Cell>) const override;
    common::ID<Line> get_first_line(common::ID<Row>) const override;
    common::ID<Line> get_next_line(common::ID<Line>) const override;
    common::ID<Line> get_next_line_in_cell(common::ID<Line>) const override;
    common::ID<Line> get_next_line_in_row(common::ID<Line>) const override;
    common::ID<Line> get_next_line_in_page(common::ID<Line>) const override;
    common::ID<Line> get_next_alternate(common::ID<Line>) const override { return -1; }
    common::ID<Word> get_first_word(common::ID<Line>) const override;
    common::ID<Word> get_next_word(common::ID<Word>) const override;
    common::ID<Word> get_next_alternate(common::ID<Word>) const override { return -1; }
    common::ID<Blob> get_first_blob(common::ID<Word>) const override;
    void get_cell_rows(common::ID<Cell>, int& first, int& extent) const override;
    void get_cell_cols(common::ID<Cell>, int& first, int& extent) const override;
    common::ID<Blob> get_next_blob(common::ID<Blob>) const override;
    common::ID<Blob> get_next_alternate(common::ID<Blob>) const override;
    common::ID<Blob> get_original_blob(common::ID<Blob>) const override;
    Box get_coordinates(common::ID<Page>) const override;
    Box get_coordinates(common::ID<TextZone>) const override;
    Box get_coordinates(common::ID<Line>) const override;
    Box get_coordinates(common::ID<Cell>) const override;
    Box get_coordinates(common::ID<Row>) const override;
    Box get_coordinates(common::ID<Column>) const override;
    Box get_coordinates(common::ID<Word>) const override;
    Box get_coordinates(common::ID<Blob>) const override;
    Box get_coordinates(common::ID<Zone>) const override;
    const std::wstring& get_value(common::ID<Blob>) const override;
    int get_point_size(common::ID<Blob>) const override { return 140; }
    int get_streching_factor(common::ID<Blob>) const override { return 100; }
    int nb_pixels(common::ID<Blob>) const override;
    double get_local_proba(common::ID<Line>) const override { return 1.0; }
    double get_local_proba(common::ID<Word>) const override { return 1.0; }
    double get_local_proba(common::ID<Blob>) const override { return 0.5; }
    double get_distance_to_model(common::ID<Blob>) const override;
    bool is_bold(common::ID<Blob> b) const override { return flag(functions_.vek_get_blob_bold, b); }
    bool is_italic(common::ID<Blob> b) const override { return flag(functions_.vek_get_blob_italic, b); }
    bool is_subscript(common::ID<Blob> b) const override { return flag(functions_.vek_get_blob_subscript, b); }
    bool is_supercript(common::ID<Blob> b) const override { return flag(functions_.vek_get_blob_supscript, b); }
    bool is_underline(common::ID<Blob> b) const override { return flag(functions_.vek_get_blob_underline, b); }
    bool is_dropcap(common::ID<Blob> b) const override { return flag(functions_.vek_get_blob_dropcap, b); }
    bool is_in_dictionary(common::ID<Word>) const override { return false; }
    FontFamilyValue get_font_family(common::ID<Blob>) const override { return kUnknownFontFamily; }
    TextDirectionValue get_text_direction(common::ID<Blob>) const override { return kLeftToRight; }
    TextDirectionValue get_text_direction(common::ID<TextZone>) const override { return kLeftToRight; }
    int get_page_orientation() const override;
    virtual common::ID<Cell> get_first_cell_in_table(common::ID<Table> table) const;

    // The number of forms reading k of blob b offers.
    int nb_shape_forms(int32_t blob, int32_t k) const;

private:
    using Walk = int (*)(stt_infos*, int);
    int walk(Walk f, int id) const { return f && id >= 0 ? f(engine_, id) : -1; }
    bool flag(Walk f, common::ID<Blob> b) const { return f && b.id >= 0 && f(engine_, VEKId::get_vek_blob_id(b)) != 0; }
    int type_of(int zone) const;
    int next_zone_of_type(int zone, int type) const;
    using Rect = int (*)(stt_infos*, int, int*, int*, int*, int*);
    Box rect(Rect f, int id) const;
    // The reading's text into `buffer`: k = 0 the blob's own, else the engine alternative that
    // reading k stands for; false when the engine gives nothing.
    bool reading_text(int32_t blob, int32_t k, std::vector<uint16_t>& buffer) const;
    int engine_alternative(int32_t blob, int32_t k) const;
    void construct_rows_from_vek_result();

    mutable std::vector<uint16_t> text_buffer_;
    mutable std::unordered_map<int32_t, std::shared_ptr<std::wstring>> values_;
    stt_infos* engine_;
    const VEK_functions& functions_;
    const ShapesMap& shapes_;
    std::vector<VEKRow> rows_;
    std::unordered_map<int32_t, int32_t> first_row_;
};

} // namespace ocr
