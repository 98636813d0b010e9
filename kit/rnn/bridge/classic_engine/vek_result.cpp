#include "vek_result.h"

#include "base/basic_exception.h"

#include <algorithm>

namespace ocr
{

namespace
{

// The engine keeps every reading in 32 UTF-16 units, zero-terminated; room to spare.
constexpr size_t kTextUnits = 256;
constexpr int kMaxReadings = 16;

[[noreturn]] void not_implemented() { throw common::KitError("not implemented"); }

size_t units(const std::vector<uint16_t>& buffer)
{
    return size_t(std::find(buffer.begin(), buffer.end(), uint16_t(0)) - buffer.begin());
}

bool all_same(const std::vector<uint16_t>& buffer, size_t n)
{
    for (size_t i = 1; i < n; ++i)
        if (buffer[i] != buffer[0])
            return false;
    return true;
}

} // namespace

OCRResultFromVEK::OCRResultFromVEK(void* engine, const VEK_functions& functions, const ShapesMap& shapes)
    : text_buffer_(kTextUnits, 0)
    , engine_(static_cast<stt_infos*>(engine))
    , functions_(functions)
    , shapes_(shapes)
{
    values_.max_load_factor(1.0);
    first_row_.max_load_factor(1.0);
    construct_rows_from_vek_result();
}

void OCRResultFromVEK::construct_rows_from_vek_result()
{
    if (!functions_.vek_get_table_nrows)
        return;
    for (common::ID<Table> t = get_first_table(get_first_page()); !t.is_null(); t = get_next_table(t)) {
        int n = 0;
        if (functions_.vek_get_table_nrows(engine_, t.id, &n) != 0)
            n = 0;
        int previous = -1;
        for (int j = 0; j < n; ++j) {
            rows_.emplace_back(t.id, j);
            const int index = int(rows_.size()) - 1;
            if (j == 0)
                first_row_.emplace(t.id, index);
            else
                rows_[size_t(previous)].next = index;
            previous = index;
        }
    }
}

int OCRResultFromVEK::type_of(int zone) const
{
    int type = 0;
    if (functions_.vek_get_zone_type && zone >= 0)
        functions_.vek_get_zone_type(engine_, zone, &type);
    return type;
}

int OCRResultFromVEK::next_zone_of_type(int zone, int type) const
{
    // The zone list is the engine's: a zone count bounds the walk even over a damaged list.
    for (int guard = 0; zone >= 0 && type_of(zone) != type && guard < 1 << 16; ++guard)
        zone = walk(functions_.vek_get_zone_next, zone);
    return zone;
}

common::ID<TextZone> OCRResultFromVEK::get_first_text_zone(common::ID<Page>) const
{
    return next_zone_of_type(functions_.vek_get_zone_first ? functions_.vek_get_zone_first(engine_) : -1, ZONE_TEXT);
}
common::ID<TextZone> OCRResultFromVEK::get_next_text_zone(common::ID<TextZone> z) const
{
    return next_zone_of_type(walk(functions_.vek_get_zone_next, z.id), ZONE_TEXT);
}
common::ID<GraphicZone> OCRResultFromVEK::get_first_graphic_zone(common::ID<Page>) const
{
    return next_zone_of_type(functions_.vek_get_zone_first ? functions_.vek_get_zone_first(engine_) : -1, ZONE_GRAPHIC);
}
common::ID<GraphicZone> OCRResultFromVEK::get_next_graphic_zone(common::ID<GraphicZone> z) const
{
    return next_zone_of_type(walk(functions_.vek_get_zone_next, z.id), ZONE_GRAPHIC);
}
common::ID<Table> OCRResultFromVEK::get_first_table(common::ID<Page>) const
{
    return next_zone_of_type(functions_.vek_get_zone_first ? functions_.vek_get_zone_first(engine_) : -1, ZONE_TABLE);
}
common::ID<Table> OCRResultFromVEK::get_next_table(common::ID<Table> z) const
{
    return next_zone_of_type(walk(functions_.vek_get_zone_next, z.id), ZONE_TABLE);
}
common::ID<Zone> OCRResultFromVEK::get_first_zone(common::ID<Page>) const
{
    return functions_.vek_get_zone_first ? std::max(-1, functions_.vek_get_zone_first(engine_)) : -1;
}
common::ID<Zone> OCRResultFromVEK::get_next_zone(common::ID<Zone> z) const
{
    return std::max(-1, walk(functions_.vek_get_zone_next, z.id));
}
int OCRResultFromVEK::get_zone_type(common::ID<Zone> z) const { return type_of(z.id); }

common::ID<Row> OCRResultFromVEK::get_first_row(common::ID<Table> t) const
{
    if (type_of(t.id) != ZONE_TABLE)
        return -1;
    const auto it = first_row_.find(t.id);
    return it == first_row_.end() ? -1 : it->second;
}
common::ID<Row> OCRResultFromVEK::get_next_row(common::ID<Row> r) const
{
    return r.id < 0 || size_t(r.id) >= rows_.size() ? -1 : rows_[size_t(r.id)].next;
}

common::ID<Cell> OCRResultFromVEK::get_first_cell(common::ID<Row> r) const
{
    if (r.id < 0 || size_t(r.id) >= rows_.size() || !functions_.vek_get_cell_rows)
        return -1;
    const VEKRow& row = rows_[size_t(r.id)];
    for (int c = walk(functions_.vek_get_zone_first_child, row.table); c >= 0;
         c = walk(functions_.vek_get_cell_next_in_zone, c)) {
        int first = -1, span = 0;
        functions_.vek_get_cell_rows(engine_, c, &first, &span);
        if (first == row.index)
            return c;
    }
    return -1;
}
common::ID<Cell> OCRResultFromVEK::get_next_cell_in_row(common::ID<Cell> c) const
{
    const int next = walk(functions_.vek_get_cell_next_in_zone, c.id);
    if (next < 0 || !functions_.vek_get_cell_rows)
        return -1;
    int a = -1, b = -1, span = 0;
    functions_.vek_get_cell_rows(engine_, c.id, &a, &span);
    functions_.vek_get_cell_rows(engine_, next, &b, &span);
    return a == b ? next : -1;
}
common::ID<Cell> OCRResultFromVEK::get_next_cell_in_column(common::ID<Cell>) const { not_implemented(); }

common::ID<Line> OCRResultFromVEK::get_first_line(common::ID<Page> page) const
{
    for (common::ID<Zone> z = get_first_zone(page); !z.is_null(); z = get_next_zone(z)) {
        const int type = type_of(z.id);
        if (type == ZONE_TEXT)
            return std::max(-1, walk(functions_.vek_get_zone_first_child, z.id));
        if (type == ZONE_TABLE)
            return std::max(
                -1, walk(functions_.vek_get_cell_first_line, walk(functions_.vek_get_zone_first_child, z.id)));
    }
    return -1;
}
common::ID<Line> OCRResultFromVEK::get_first_line(common::ID<TextZone> z) const
{
    return std::max(-1, walk(functions_.vek_get_zone_first_child, z.id));
}
common::ID<Line> OCRResultFromVEK::get_first_line(common::ID<Cell> c) const
{
    return std::max(-1, walk(functions_.vek_get_cell_first_line, c.id));
}
common::ID<Line> OCRResultFromVEK::get_first_line(common::ID<Row>) const { not_implemented(); }
common::ID<Line> OCRResultFromVEK::get_next_line(common::ID<Line> l) const
{
    return std::max(-1, walk(functions_.vek_get_line_next_in_parent, l.id));
}
common::ID<Line> OCRResultFromVEK::get_next_line_in_cell(common::ID<Line> l) const
{
    return std::max(-1, walk(functions_.vek_get_line_next_in_parent, l.id));
}
common::ID<Line> OCRResultFromVEK::get_next_line_in_row(common::ID<Line>) const { not_implemented(); }
common::ID<Line> OCRResultFromVEK::get_next_line_in_page(common::ID<Line> l) const
{
    return std::max(-1, walk(functions_.vek_get_line_next, l.id));
}
common::ID<Word> OCRResultFromVEK::get_first_word(common::ID<Line> l) const
{
    return std::max(-1, walk(functions_.vek_get_line_first_word, l.id));
}
common::ID<Word> OCRResultFromVEK::get_next_word(common::ID<Word> w) const
{
    return std::max(-1, walk(functions_.vek_get_word_next_in_line, w.id));
}

common::ID<Blob> OCRResultFromVEK::get_first_blob(common::ID<Word> w) const
{
    const int b = walk(functions_.vek_get_word_first_blob, w.id);
    return b >= 0 && walk(functions_.vek_get_blob_nbr_alternatives, b) >= 1 ? VEKId(b, 0, 0).make_blob_id() : -1;
}
common::ID<Blob> OCRResultFromVEK::get_next_blob(common::ID<Blob> blob) const
{
    const int b = walk(functions_.vek_get_blob_next_in_word, VEKId::get_vek_blob_id(blob));
    return b >= 0 && walk(functions_.vek_get_blob_nbr_alternatives, b) >= 1 ? VEKId(b, 0, 0).make_blob_id() : -1;
}

void OCRResultFromVEK::get_cell_rows(common::ID<Cell> c, int& first, int& extent) const
{
    if (c.id >= 0 && functions_.vek_get_cell_rows)
        functions_.vek_get_cell_rows(engine_, c.id, &first, &extent);
}
void OCRResultFromVEK::get_cell_cols(common::ID<Cell> c, int& first, int& extent) const
{
    if (c.id >= 0 && functions_.vek_get_cell_cols)
        functions_.vek_get_cell_cols(engine_, c.id, &first, &extent);
}

bool OCRResultFromVEK::reading_text(int32_t blob, int32_t k, std::vector<uint16_t>& buffer) const
{
    std::fill(buffer.begin(), buffer.end(), uint16_t(0));
    if (blob < 0 || blob > 0xFFFF)
        return false;
    int status = -1;
    if (k == 0) {
        if (functions_.vek_get_blob_solution)
            status = functions_.vek_get_blob_solution(engine_, uint16_t(blob), buffer.data());
    } else if (functions_.vek_read_alternative) {
        uint8_t score = 0;
        status = functions_.vek_read_alternative(
            engine_, uint16_t(blob), uint16_t(engine_alternative(blob, k)), buffer.data(), &score);
    }
    buffer.back() = 0;
    return status >= 0;
}

int OCRResultFromVEK::engine_alternative(int32_t blob, int32_t k) const
{
    if (k <= 0 || !functions_.vek_get_blob_solution || !functions_.vek_read_alternative)
        return 0;
    std::vector<uint16_t> own(kTextUnits, 0), other(kTextUnits, 0);
    functions_.vek_get_blob_solution(engine_, uint16_t(blob), own.data());
    own.back() = 0;
    const size_t n = units(own);
    for (int j = 0; j < k; ++j) {
        std::fill(other.begin(), other.end(), uint16_t(0));
        uint8_t score = 0;
        functions_.vek_read_alternative(engine_, uint16_t(blob), uint16_t(j), other.data(), &score);
        other.back() = 0;
        if (units(other) == n && std::equal(own.begin(), own.begin() + long(n), other.begin()))
            return k;
    }
    return k - 1;
}

const std::wstring& OCRResultFromVEK::get_value(common::ID<Blob> id) const
{
    const auto found = values_.find(id.id);
    if (found != values_.end())
        return *found->second;
    auto value = std::make_shared<std::wstring>();
    values_.emplace(id.id, value);
    const VEKId v(id);
    reading_text(v.blob, v.alternative, text_buffer_);
    const size_t n = units(text_buffer_);
    if (n >= 2 && !all_same(text_buffer_, n)) {
        for (size_t i = 0; i < n; ++i)
            *value += text_buffer_[i] == 1 ? L'l' : wchar_t(text_buffer_[i]);
        return *value;
    }
    const wchar_t c = n ? wchar_t(text_buffer_[0]) : 0;
    const auto forms = shapes_.find(c);
    if (n && forms != shapes_.end() && !forms->second.empty()) {
        // A form index beyond the list reads as the last form.
        const std::wstring& form = forms->second[std::min(size_t(v.form), forms->second.size() - 1)];
        *value = n >= 2 && !form.empty() ? std::wstring(n, form[0]) : form;
    } else {
        for (size_t i = 0; i < n; ++i)
            *value += wchar_t(text_buffer_[i]);
    }
    return *value;
}

int OCRResultFromVEK::nb_shape_forms(int32_t blob, int32_t k) const
{
    std::vector<uint16_t> buffer(kTextUnits, 0);
    reading_text(blob, k, buffer);
    const size_t n = units(buffer);
    if (n >= 2 && !all_same(buffer, n))
        return 1;
    const auto forms = shapes_.find(n ? wchar_t(buffer[0]) : 0);
    return forms == shapes_.end() || forms->second.empty() ? 1 : int(std::min<size_t>(4, forms->second.size()));
}

common::ID<Blob> OCRResultFromVEK::get_next_alternate(common::ID<Blob> id) const
{
    const VEKId v(id);
    if (v.blob < 0)
        return -1;
    if (v.form + 1 < nb_shape_forms(v.blob, v.alternative))
        return VEKId(v.blob, v.alternative, v.form + 1).make_blob_id();
    const int count = functions_.vek_read_nbr_alternatives && v.blob <= 0xFFFF
        ? functions_.vek_read_nbr_alternatives(engine_, uint16_t(v.blob))
        : 0;
    const int m = std::min(kMaxReadings, std::max(0, count));
    return v.alternative + 1 < m ? VEKId(v.blob, v.alternative + 1, 0).make_blob_id() : common::ID<Blob>(-1);
}

common::ID<Blob> OCRResultFromVEK::get_original_blob(common::ID<Blob>) const { not_implemented(); }

double OCRResultFromVEK::get_distance_to_model(common::ID<Blob> id) const
{
    const VEKId v(id);
    if (v.blob < 0 || v.blob > 0xFFFF || !functions_.vek_read_alternative)
        return 0;
    std::vector<uint16_t> buffer(kTextUnits, 0);
    uint8_t score = 0;
    const int alternative = v.alternative == 0 ? 0 : engine_alternative(v.blob, v.alternative);
    if (functions_.vek_read_alternative(engine_, uint16_t(v.blob), uint16_t(alternative), buffer.data(), &score) != 0)
        score = 0;
    if (v.alternative == 0 && v.form == 0)
        return score;
    return score == 255 ? 255.0 : score + 1.0;
}

Box OCRResultFromVEK::rect(Rect f, int id) const
{
    int left = 0, right = 0, top = 0, bottom = 0;
    if (f && id >= 0)
        f(engine_, id, &left, &right, &top, &bottom);
    return Box(right, bottom, left, top);
}

Box OCRResultFromVEK::get_coordinates(common::ID<Page>) const
{
    int height = 0, width = 0;
    if (functions_.vek_get_page_size)
        functions_.vek_get_page_size(engine_, &height, &width);
    return Box(width, height, 0, 0);
}
Box OCRResultFromVEK::get_coordinates(common::ID<TextZone> z) const
{
    return rect(functions_.vek_get_zone_coordinates, z.id);
}
Box OCRResultFromVEK::get_coordinates(common::ID<Line> l) const
{
    return rect(functions_.vek_get_line_coordinates, l.id);
}
Box OCRResultFromVEK::get_coordinates(common::ID<Cell> c) const
{
    return rect(functions_.vek_get_cell_coordinates, c.id);
}
Box OCRResultFromVEK::get_coordinates(common::ID<Row>) const { not_implemented(); }
Box OCRResultFromVEK::get_coordinates(common::ID<Column>) const { not_implemented(); }
Box OCRResultFromVEK::get_coordinates(common::ID<Word> w) const
{
    return rect(functions_.vek_get_word_coordinates, w.id);
}
Box OCRResultFromVEK::get_coordinates(common::ID<Blob> b) const
{
    return rect(functions_.vek_get_blob_coordinates, VEKId::get_vek_blob_id(b));
}
Box OCRResultFromVEK::get_coordinates(common::ID<Zone> z) const
{
    return rect(functions_.vek_get_zone_coordinates, z.id);
}

int OCRResultFromVEK::nb_pixels(common::ID<Blob> b) const
{
    const Box box = get_coordinates(b);
    return int((box.right() - box.left()) * (box.bottom() - box.top()));
}

int OCRResultFromVEK::get_page_orientation() const
{
    int64_t orientation = 0;
    if (functions_.vek_get_orientation)
        functions_.vek_get_orientation(engine_, &orientation);
    return int(orientation);
}

common::ID<Cell> OCRResultFromVEK::get_first_cell_in_table(common::ID<Table> t) const
{
    return std::max(-1, walk(functions_.vek_get_zone_first_child, t.id));
}

} // namespace ocr
