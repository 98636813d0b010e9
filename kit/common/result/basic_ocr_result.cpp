#include "result/basic_ocr_result.h"
#include "base/basic_exception.h"

#include <boost/make_shared.hpp>

#include <algorithm>
#include <map>
#include <mutex>

namespace ocr {

using common::ID;

namespace {


// Chains copied recursively: beyond this depth the source is refused rather than the stack overrun.
constexpr size_t kMaxCopyDepth = 2000;

struct DepthGuard {
    size_t& depth;
    explicit DepthGuard(size_t& d) : depth(d)
    {
        if (++depth > kMaxCopyDepth) {
            --depth;
            throw common::KitError("result chain too long to copy");
        }
    }
    ~DepthGuard() { --depth; }
};

// A record met again while its own chain is being copied is a cycle.
struct ChainGuard {
    std::unordered_set<int64_t>& active;
    int64_t key;
    ChainGuard(std::unordered_set<int64_t>& set, char kind, int32_t id)
        : active(set), key((static_cast<int64_t>(kind) << 32) | static_cast<uint32_t>(id))
    {
        if (!active.insert(key).second)
            throw common::KitError("cyclic chain in result");
    }
    ~ChainGuard() { active.erase(key); }
};

// The records of a chain being copied: all active while the chain is walked, each released once
// its copy is built (from the end), as a recursive copy would release them.
struct ChainKeys {
    std::unordered_set<int64_t>& active;
    char kind;
    std::vector<int64_t> keys;
    ChainKeys(std::unordered_set<int64_t>& set, char k) : active(set), kind(k) {}
    ChainKeys(const ChainKeys&) = delete;
    ChainKeys& operator=(const ChainKeys&) = delete;
    void push(int32_t id)
    {
        const int64_t key = (static_cast<int64_t>(kind) << 32) | static_cast<uint32_t>(id);
        if (!active.insert(key).second)
            throw common::KitError("cyclic chain in result");
        keys.push_back(key);
    }
    void pop()
    {
        active.erase(keys.back());
        keys.pop_back();
    }
    ~ChainKeys()
    {
        for (int64_t key : keys)
            active.erase(key);
    }
};

} // namespace

const char* zone_type_name(int32_t zone_type)
{
    for (const auto& [value, name] : enums::zoneTypeStringsArray)
        if (value == zone_type)
            return name;
    throw common::KitError("unknown zone type");
}

int32_t zone_type_from_name(const std::string& name)
{
    for (const auto& [value, text] : enums::zoneTypeStringsArray)
        if (name == text)
            return value;
    throw common::KitError("unknown zone type name");
}

const std::vector<int32_t>& zone_type_values()
{
    static const std::vector<int32_t> values = [] {
        std::vector<int32_t> v;
        for (const auto& entry : enums::zoneTypeStringsArray)
            v.push_back(entry.first);
        std::sort(v.begin(), v.end());
        return v;
    }();
    return values;
}

BasicZone::BasicZone(ID<BasicZone> next, ID<BasicLine> line, ID<BasicRow> row, const Box& box,
                     TextDirectionValue direction, int32_t type)
    : coordinates(box), text_direction(direction), first_line(line), first_row(row), next_zone(next), zone_type(type)
{
}

BasicZone::BasicZone(ID<BasicZone> next, ID<BasicLine> line, ID<BasicRow> row, const Box& box,
                     std::shared_ptr<common::Polygon> boundary, TextDirectionValue direction, int32_t type)
    : coordinates(box), polygonal_boundary(std::move(boundary)), text_direction(direction), first_line(line),
      first_row(row), next_zone(next), zone_type(type)
{
}

BasicBlob::BasicBlob(ID<BasicBlob> next, ID<BasicBlob> alternate, ID<BasicBlob> original, double local,
                     double global, double distance, std::wstring text, const Box& box, int32_t size,
                     int32_t stretching, int32_t pixels, EngineName engine, bool best)
    : next_blob(next), first_alternate(alternate), original_blob(original), global_proba(global),
      local_proba(local), distance_to_model(distance), value(std::move(text)), coordinates(box), font_size(size),
      stretch(stretching), nb_pixels(pixels), engine_that_recognized_blob(engine),
      is_best_candidate_current_engine(best)
{
}

BasicBlob::BasicBlob(ID<BasicBlob> next, ID<BasicBlob> alternate, ID<BasicBlob> original, double local,
                     double global, double distance, std::wstring text, const Box& box, int32_t size,
                     int32_t stretching, int32_t pixels, EngineName engine, bool best, TextDirectionValue direction)
    : BasicBlob(next, alternate, original, local, global, distance, std::move(text), box, size, stretching, pixels,
                engine, best)
{
    text_direction = direction;
}

BasicBlob::BasicBlob(ID<BasicBlob> next, ID<BasicBlob> alternate, ID<BasicBlob> original, double local,
                     double global, double distance, std::wstring text, const Box& box, int32_t size,
                     int32_t stretching, int32_t pixels, bool half_width, bool rotated, bool is_drop,
                     EngineName engine, bool best)
    : BasicBlob(next, alternate, original, local, global, distance, std::move(text), box, size, stretching, pixels,
                engine, best)
{
    is_side_to_side_half_width = half_width;
    is_rotated = rotated;
    is_dropcap = is_drop;
}

bool sortBasicCellByColId(const BasicCell& a, const BasicCell& b) { return a.start_col < b.start_col; }

// ---- navigation ----------------------------------------------------------------------------

ID<TextZone> BasicOCRResult::get_first_text_zone(ID<Page> page) const
{
    const ID<Zone> z = get_first_zone(page);
    if (!z.is_null() && get_zone_type(z) != ZONE_TEXT)
        return get_next_text_zone(ID<TextZone>(z));
    return ID<TextZone>(z);
}

ID<TextZone> BasicOCRResult::get_next_text_zone(ID<TextZone> zone) const
{
    ID<Zone> z = get_next_zone(ID<Zone>(zone));
    // A walk over every zone at most once: a cycle of non-text zones ends instead of looping.
    for (size_t n = 0; !z.is_null() && get_zone_type(z) != ZONE_TEXT; ++n) {
        if (n > zones.size())
            return -1;
        z = get_next_zone(z);
    }
    return ID<TextZone>(z);
}

ID<GraphicZone> BasicOCRResult::get_first_graphic_zone(ID<Page> page) const
{
    const ID<Zone> z = get_first_zone(page);
    if (!z.is_null() && get_zone_type(z) != ZONE_GRAPHIC)
        return get_next_graphic_zone(ID<GraphicZone>(z));
    return ID<GraphicZone>(z);
}

ID<GraphicZone> BasicOCRResult::get_next_graphic_zone(ID<GraphicZone> zone) const
{
    ID<Zone> z = get_next_zone(ID<Zone>(zone));
    for (size_t n = 0; !z.is_null() && get_zone_type(z) != ZONE_GRAPHIC; ++n) {
        if (n > zones.size())
            return -1;
        z = get_next_zone(z);
    }
    return ID<GraphicZone>(z);
}

ID<Table> BasicOCRResult::get_first_table(ID<Page> page) const
{
    const ID<Zone> z = get_first_zone(page);
    if (!z.is_null() && get_zone_type(z) != ZONE_TABLE)
        return get_next_table(ID<Table>(z));
    return ID<Table>(z);
}

ID<Table> BasicOCRResult::get_next_table(ID<Table> zone) const
{
    ID<Zone> z = get_next_zone(ID<Zone>(zone));
    for (size_t n = 0; !z.is_null() && get_zone_type(z) != ZONE_TABLE; ++n) {
        if (n > zones.size())
            return -1;
        z = get_next_zone(z);
    }
    return ID<Table>(z);
}

ID<Zone> BasicOCRResult::get_next_zone(ID<Zone> z) const { return ID<Zone>(zone(z.id).next_zone); }
int BasicOCRResult::get_zone_type(ID<Zone> z) const { return zone(z.id).zone_type; }

ID<Row> BasicOCRResult::get_first_row(ID<Table> t) const
{
    return t.is_null() ? ID<Row>() : ID<Row>(zone(t.id).first_row);
}
ID<Row> BasicOCRResult::get_next_row(ID<Row> r) const { return ID<Row>(row(r).next_row); }
ID<Cell> BasicOCRResult::get_first_cell(ID<Row> r) const
{
    return r.is_null() ? ID<Cell>() : ID<Cell>(row(r).first_cell);
}
ID<Cell> BasicOCRResult::get_next_cell_in_row(ID<Cell> c) const { return ID<Cell>(cell(c).next_cell); }

ID<Line> BasicOCRResult::get_first_line(ID<Page> page) const
{
    if (page.is_null())
        return -1;
    size_t n = 0;
    for (ID<Zone> z = get_first_zone(page); !z.is_null() && n <= zones.size(); z = get_next_zone(z), ++n) {
        const int type = get_zone_type(z);
        if (type == ZONE_TEXT)
            return get_first_line(ID<TextZone>(z));
        if (type == ZONE_TABLE) {
            const ID<Row> r = get_first_row(ID<Table>(z));
            return r.is_null() ? ID<Line>() : get_first_line(r);
        }
    }
    return -1;
}

ID<Line> BasicOCRResult::get_first_line(ID<TextZone> z) const
{
    return z.is_null() ? ID<Line>() : ID<Line>(zone(z.id).first_line);
}
ID<Line> BasicOCRResult::get_first_line(ID<Cell> c) const
{
    return c.is_null() ? ID<Line>() : ID<Line>(cell(c).first_line);
}
ID<Line> BasicOCRResult::get_first_line(ID<Row> r) const
{
    return r.is_null() ? ID<Line>() : ID<Line>(row(r).first_line);
}
ID<Line> BasicOCRResult::get_next_line(ID<Line> l) const { return ID<Line>(line(l).next_line); }
ID<Line> BasicOCRResult::get_next_line_in_row(ID<Line> l) const { return ID<Line>(line(l).next_line_in_row); }
ID<Line> BasicOCRResult::get_next_line_in_page(ID<Line> l) const { return ID<Line>(line(l).next_line_in_page); }
ID<Word> BasicOCRResult::get_first_word(ID<Line> l) const { return ID<Word>(line(l).first_word); }
ID<Word> BasicOCRResult::get_next_word(ID<Word> w) const { return ID<Word>(word(w).next_word); }
ID<Word> BasicOCRResult::get_next_alternate(ID<Word> w) const { return ID<Word>(word(w).first_alternate); }
ID<Blob> BasicOCRResult::get_first_blob(ID<Word> w) const { return ID<Blob>(word(w).first_blob); }
ID<Blob> BasicOCRResult::get_next_blob(ID<Blob> b) const { return ID<Blob>(blob(b).next_blob); }
ID<Blob> BasicOCRResult::get_next_alternate(ID<Blob> b) const { return ID<Blob>(blob(b).first_alternate); }
ID<Blob> BasicOCRResult::get_original_blob(ID<Blob> b) const { return ID<Blob>(blob(b).original_blob); }

void BasicOCRResult::get_cell_rows(ID<Cell> c, int& first, int& extent) const
{
    if (c.is_null())
        return;
    first = cell(c).start_row;
    extent = cell(c).row_span;
}

void BasicOCRResult::get_cell_cols(ID<Cell> c, int& first, int& extent) const
{
    if (c.is_null())
        return;
    first = cell(c).start_col;
    extent = cell(c).col_span;
}

// ---- geometry and attributes ---------------------------------------------------------------

Box BasicOCRResult::get_coordinates(ID<TextZone> z) const { return z.is_null() ? Box() : zone(z.id).coordinates; }
Box BasicOCRResult::get_coordinates(ID<Zone> z) const { return z.is_null() ? Box() : zone(z.id).coordinates; }
Box BasicOCRResult::get_coordinates(ID<Line> l) const { return l.is_null() ? Box() : line(l).coordinates; }
Box BasicOCRResult::get_coordinates(ID<Cell> c) const { return c.is_null() ? Box() : cell(c).coordinates; }
Box BasicOCRResult::get_coordinates(ID<Word> w) const { return word(w).coordinates; }
Box BasicOCRResult::get_coordinates(ID<Blob> b) const { return blob(b).coordinates; }

Box BasicOCRResult::get_coordinates(ID<Row> r) const
{
    Box box;
    bool first = true;
    size_t n = 0;
    for (ID<Line> l = get_first_line(r); !l.is_null() && n <= lines.size(); l = get_next_line_in_row(l), ++n) {
        const Box& b = line(l).coordinates;
        if (first) {
            box = b;
            first = false;
            continue;
        }
        box.right() = std::max(box.right(), b.right());
        box.bottom() = std::max(box.bottom(), b.bottom());
        box.left() = std::min(box.left(), b.left());
        box.top() = std::min(box.top(), b.top());
    }
    return box;
}

Box BasicOCRResult::global(Box box) const
{
    box.right() -= bounding_box.left();
    box.left() -= bounding_box.left();
    box.bottom() -= bounding_box.top();
    box.top() -= bounding_box.top();
    return box;
}

std::shared_ptr<common::Polygon> BasicOCRResult::get_zone_boundary(const ID<Zone>& z) const
{
    return zone(z.id).polygonal_boundary;
}

const std::wstring& BasicOCRResult::get_value(ID<Blob> b) const { return blob(b).value; }

bool BasicOCRResult::is_bold(ID<Blob> b) const
{
    if (b.is_null())
        throw common::KitError("Invalid blob");
    return blob(b).bold;
}

bool BasicOCRResult::is_italic(ID<Blob> b) const
{
    if (b.is_null())
        throw common::KitError("Invalid blob");
    return blob(b).italic;
}

std::shared_ptr<common::BasicImage> BasicOCRResult::get_binarized_image_with_line_removal(const ID<Line>& l) const
{
    return l.is_null() ? nullptr : line(l).line_image;
}

// ---- copying -------------------------------------------------------------------------------

BasicOCRResult::BasicOCRResult(const OCRResult& source)
{
    const ID<Page> page = source.get_first_page();
    bounding_box = source.get_coordinates(page);
    const ID<Zone> z = source.get_first_zone(page);
    if (!z.is_null()) {
        first_zone = copy_zone(z, source);
        set_next_line_in_page_links(first_zone);
    }
}

ID<BasicZone> BasicOCRResult::copy_zone(const ID<Zone>& z, const OCRResult& source)
{
    if (z.is_null())
        return -1;
    ChainGuard chain(chains_in_copy_, 'z', z.id);
    DepthGuard guard(copy_depth_);
    const ID<BasicZone> next = copy_zone(source.get_next_zone(z), source);
    const int type = source.get_zone_type(z);
    switch (type) {
    case ZONE_TEXT:
        return copy_textzone(ID<TextZone>(z), source, next);
    case ZONE_TABLE:
        return copy_table(ID<Table>(z), source, next);
    case ZONE_GRAPHIC:
    case ZONE_BARCODE:
        return zones.add(BasicZone(next, -1, -1, source.get_coordinates(ID<TextZone>(z)),
                                   source.get_zone_boundary(z), kLeftToRight, type));
    default:
        throw common::KitError("unknown zone type");
    }
}

ID<BasicZone> BasicOCRResult::copy_textzone(const ID<TextZone>& z, const OCRResult& source, ID<BasicZone> next)
{
    if (z.is_null())
        return -1;
    const ID<BasicLine> first = copy_line(source.get_first_line(z), source);
    return zones.add(BasicZone(next, first, -1, source.get_coordinates(z), source.get_zone_boundary(ID<Zone>(z)),
                               source.get_text_direction(z), ZONE_TEXT));
}

ID<BasicZone> BasicOCRResult::copy_table(const ID<Table>& t, const OCRResult& source, ID<BasicZone> next)
{
    if (t.is_null())
        return -1;
    const ID<BasicRow> first = copy_row(source.get_first_row(t), source);
    const ID<BasicZone> table =
        zones.add(BasicZone(next, -1, first, source.get_coordinates(ID<TextZone>(t)),
                            source.get_zone_boundary(ID<Zone>(t)), source.get_text_direction(ID<TextZone>(t)),
                            ZONE_TABLE));
    table_set_next_line_in_row_links(table);
    table_set_first_line_in_rows(table);
    return table;
}

ID<BasicRow> BasicOCRResult::copy_row(const ID<Row>& r, const OCRResult& source)
{
    if (r.is_null())
        return -1;
    ChainGuard chain(chains_in_copy_, 'r', r.id);
    DepthGuard guard(copy_depth_);
    const ID<BasicRow> next = copy_row(source.get_next_row(r), source);
    const ID<BasicCell> first = copy_cell(source.get_first_cell(r), source);
    return rows.add(BasicRow(next, first));
}

ID<BasicCell> BasicOCRResult::copy_cell(const ID<Cell>& c, const OCRResult& source)
{
    if (c.is_null())
        return -1;
    ChainGuard chain(chains_in_copy_, 'c', c.id);
    DepthGuard guard(copy_depth_);
    const ID<BasicCell> next = copy_cell(source.get_next_cell_in_row(c), source);
    const ID<BasicLine> first = copy_line(source.get_first_line(c), source);
    int start_row = 0, row_span = 1, start_col = 0, col_span = 1;
    source.get_cell_rows(c, start_row, row_span);
    source.get_cell_cols(c, start_col, col_span);
    return cells.add(BasicCell(next, first, source.get_coordinates(c), start_row, start_col, row_span, col_span));
}

// Chains along next links are copied from their end without recursion, so that long lines and
// words cannot exhaust the stack; only alternates recurse.
ID<BasicLine> BasicOCRResult::copy_line(const ID<Line>& l, const OCRResult& source)
{
    std::vector<ID<Line>> chain;
    std::unordered_set<int32_t> seen;
    for (ID<Line> s = l; !s.is_null(); s = source.get_next_line(s)) {
        if (!seen.insert(s.id).second)
            throw common::KitError("cyclic chain in result");
        chain.push_back(s);
    }
    const auto* basic = dynamic_cast<const BasicOCRResult*>(&source);
    ID<BasicLine> next;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        const ID<BasicWord> word = copy_word(source.get_first_word(*it), source);
        std::shared_ptr<common::BasicImage> image;
        if (basic)
            image = basic->lines[it->id].line_image;
        next = lines.add(BasicLine(next, word, source.get_global_proba(*it), source.get_coordinates(*it),
                                   source.last_word_continues_on_next_line(*it), false, image));
    }
    return next;
}

ID<BasicWord> BasicOCRResult::copy_word(const ID<Word>& w, const OCRResult& source)
{
    // Words reached along two paths are copied twice; a word met again on its own path is a cycle.
    std::vector<ID<Word>> chain;
    ChainKeys keys(chains_in_copy_, 'w');
    for (ID<Word> s = w; !s.is_null(); s = source.get_next_word(s)) {
        keys.push(s.id);
        chain.push_back(s);
    }
    DepthGuard depth(copy_depth_);
    ID<BasicWord> next;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        const ID<BasicWord> alternate = copy_word(source.get_next_alternate(*it), source);
        std::unordered_map<ID<Blob>, ID<BasicBlob>> copied;
        const ID<BasicBlob> first = get_or_copy_blob(source.get_first_blob(*it), source, copied);
        next = words.add(BasicWord(next, first, alternate, source.get_local_proba(*it),
                                   source.get_global_proba(*it), source.get_coordinates(*it),
                                   source.is_in_dictionary(*it), true));
        keys.pop();
    }
    return next;
}

ID<BasicBlob> BasicOCRResult::get_or_copy_blob(const ID<Blob>& b, const OCRResult& source,
                                               std::unordered_map<ID<Blob>, ID<BasicBlob>>& copied)
{
    // The chain up to the first blob already copied (or the end), then built from its end.
    std::vector<ID<Blob>> chain;
    ChainKeys keys(chains_in_copy_, 'b');
    ID<Blob> s = b;
    for (; !s.is_null() && !copied.count(s); s = source.get_next_blob(s)) {
        keys.push(s.id);
        chain.push_back(s);
    }
    ID<BasicBlob> next = s.is_null() ? ID<BasicBlob>() : copied.at(s);
    DepthGuard depth(copy_depth_);
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        const ID<BasicBlob> alternate = get_or_copy_blob(source.get_next_alternate(*it), source, copied);
        // An alternate's own continuation may have reached this blob already.
        if (auto found = copied.find(*it); found != copied.end()) {
            next = found->second;
            keys.pop();
            continue;
        }
        BasicBlob record(next, alternate, next, source.get_local_proba(*it), source.get_global_proba(*it),
                         source.get_distance_to_model(*it), source.get_value(*it), source.get_coordinates(*it),
                         source.get_point_size(*it), source.get_streching_factor(*it), source.nb_pixels(*it),
                         ENGINE_UNKNOWN, false);
        record.font_family = source.get_font_family(*it);
        record.bold = source.is_bold(*it);
        record.italic = source.is_italic(*it);
        next = blobs.add(record);
        copied[*it] = next;
        keys.pop();
    }
    return next;
}

BasicOCRResult::BasicOCRResult(const SingleBlobResult& source)
{
    const ID<Blob> b = source.get_blob();
    if (b.is_null())
        return;
    const ID<BasicBlob> blob_id = copy_blob(b, source);
    const Box box = source.get_coordinates(b);
    const ID<BasicWord> word_id = words.add(BasicWord(-1, blob_id, -1, 1.0, 1.0, box, false, true));
    const ID<BasicLine> line_id = lines.add(BasicLine(-1, word_id, 1.0, box, false, source.is_dropcap(b), nullptr));
    first_zone = zones.add(BasicZone(-1, line_id, -1, box, std::make_shared<common::PolygonFromVekSides>(box),
                                     kLeftToRight, ZONE_TEXT));
}

ID<BasicBlob> BasicOCRResult::copy_blob(const ID<Blob>& b, const SingleBlobResult& source)
{
    if (b.is_null())
        return -1;
    ChainGuard chain(chains_in_copy_, 's', b.id);
    DepthGuard guard(copy_depth_);
    const ID<BasicBlob> alternate = copy_blob(source.get_next_alternate(b), source);
    const Box box = source.get_coordinates(b);
    const double local = source.get_local_proba(b);
    BasicBlob record(-1, alternate, -1, local, local, source.get_distance_to_model(b), source.get_value(b), box,
                     source.get_point_size(b), 100,
                     static_cast<int32_t>((box.right() - box.left()) * (box.bottom() - box.top())), ENGINE_UNKNOWN,
                     false);
    record.font_family = source.get_font_family(b);
    record.bold = source.is_bold(b);
    record.italic = source.is_italic(b);
    return blobs.add(record);
}

// ---- link builders -------------------------------------------------------------------------

std::vector<ID<BasicLine>> BasicOCRResult::cell_lines(const BasicCell& c) const
{
    std::vector<ID<BasicLine>> out;
    for (ID<BasicLine> l = c.first_line; !l.is_null() && out.size() <= lines.size(); l = lines[l].next_line)
        out.push_back(l);
    return out;
}

std::vector<ID<BasicRow>> BasicOCRResult::table_rows(ID<BasicZone> table) const
{
    std::vector<ID<BasicRow>> out;
    for (ID<BasicRow> r = zones[table].first_row; !r.is_null() && out.size() <= rows.size(); r = rows[r].next_row)
        out.push_back(r);
    return out;
}

std::vector<ID<BasicCell>> BasicOCRResult::row_cells(ID<BasicRow> r, bool from_second) const
{
    std::vector<ID<BasicCell>> out;
    for (ID<BasicCell> c = rows[r].first_cell; !c.is_null() && out.size() <= cells.size(); c = cells[c].next_cell)
        out.push_back(c);
    if (from_second && !out.empty())
        out.erase(out.begin());
    return out;
}

int BasicOCRResult::get_nbr_of_lines_in_cell(const BasicCell& c) const
{
    return static_cast<int>(cell_lines(c).size());
}

void BasicOCRResult::set_next_line_in_page_links(ID<BasicZone> first)
{
    ID<BasicLine> prev;
    auto visit = [&](ID<BasicLine> l) {
        if (!prev.is_null())
            lines[prev].next_line_in_page = l;
        prev = l;
    };
    size_t n = 0;
    for (ID<BasicZone> z = first; !z.is_null() && n <= zones.size(); z = zones[z].next_zone, ++n) {
        const BasicZone& zone = zones[z];
        if (zone.zone_type == ZONE_TEXT) {
            size_t k = 0;
            for (ID<BasicLine> l = zone.first_line; !l.is_null() && k <= lines.size(); l = lines[l].next_line, ++k)
                visit(l);
        } else if (zone.zone_type == ZONE_TABLE) {
            for (ID<BasicRow> r : table_rows(z))
                for (ID<BasicCell> c : row_cells(r, false))
                    for (ID<BasicLine> l : cell_lines(cells[c]))
                        visit(l);
        }
    }
}

void BasicOCRResult::table_set_first_line_in_rows(ID<BasicZone> table)
{
    const std::vector<ID<BasicRow>> table_row_list = table_rows(table);
    std::vector<ID<BasicCell>> all_cells;
    for (ID<BasicRow> r : table_row_list)
        for (ID<BasicCell> c : row_cells(r, false))
            all_cells.push_back(c);
    size_t index = 0;
    int32_t k = 0;
    while (index < table_row_list.size()) {
        std::vector<ID<BasicCell>> candidates;
        for (ID<BasicCell> c : all_cells) {
            const BasicCell& cell = cells[c];
            if (!cell.first_line.is_null() && cell.start_row <= k && k < cell.start_row + cell.row_span)
                candidates.push_back(c);
        }
        if (candidates.empty()) {
            ++index;
            ++k;
            continue;
        }
        std::stable_sort(candidates.begin(), candidates.end(),
                         [&](ID<BasicCell> a, ID<BasicCell> b) { return sortBasicCellByColId(cells[a], cells[b]); });
        const BasicCell chosen = cells[candidates.front()];
        const std::vector<ID<BasicLine>> chosen_lines = cell_lines(chosen);
        if (chosen.start_col == 0 && chosen.row_span == static_cast<int32_t>(chosen_lines.size())) {
            for (int32_t i = 0; i < chosen.row_span && index < table_row_list.size(); ++i, ++index)
                rows[table_row_list[index]].first_line = chosen_lines[static_cast<size_t>(i)];
            k += chosen.row_span;
        } else {
            const int64_t i = static_cast<int64_t>(k) - chosen.start_row;
            if (i >= 0 && i < chosen.row_span && i < static_cast<int64_t>(chosen_lines.size()))
                rows[table_row_list[index]].first_line = chosen_lines[static_cast<size_t>(i)];
            ++index;
            ++k;
        }
    }
}

void BasicOCRResult::table_set_next_line_in_row_links(ID<BasicZone> table)
{
    const std::vector<ID<BasicRow>> table_row_list = table_rows(table);
    // Every cell of the table is a candidate, the first one listed in a row included: a row whose
    // list starts after a cell spanning down from above still has its text read across.
    std::vector<ID<BasicCell>> later_cells;
    for (ID<BasicRow> r : table_row_list)
        for (ID<BasicCell> c : row_cells(r, false))
            later_cells.push_back(c);
    for (ID<BasicRow> r : table_row_list)
        for (ID<BasicCell> c : row_cells(r, false)) {
            const BasicCell cell = cells[c];
            if (cell.row_span <= 0)
                continue;
            const std::vector<ID<BasicLine>> cell_line_list = cell_lines(cell);
            for (size_t i = 0; i < cell_line_list.size() && static_cast<int64_t>(i) < cell.row_span; ++i) {
                const int64_t j = static_cast<int64_t>(cell.start_row) + static_cast<int64_t>(i);
                ID<BasicCell> best;
                for (ID<BasicCell> a : later_cells) {
                    if (a == c)
                        continue;
                    const BasicCell& other = cells[a];
                    if (other.start_row <= j && j < static_cast<int64_t>(other.start_row) + other.row_span &&
                        static_cast<int64_t>(other.start_col) >=
                            static_cast<int64_t>(cell.start_col) + cell.col_span &&
                        (best.is_null() || other.start_col < cells[best].start_col))
                        best = a;
                }
                if (best.is_null())
                    continue;
                const BasicCell& next_cell = cells[best];
                const int64_t n = j - next_cell.start_row;
                const std::vector<ID<BasicLine>> next_lines = cell_lines(next_cell);
                if (n >= 0 && n < next_cell.row_span && n < static_cast<int64_t>(next_lines.size()))
                    lines[cell_line_list[i]].next_line_in_row = next_lines[static_cast<size_t>(n)];
            }
        }
}

} // namespace ocr

namespace enums {

const pair<ocr::OCRResult::ZoneTypeEnum, char> zoneTypeStringsArray[4] = {
    {ocr::OCRResult::ZONE_TEXT, "ZONE_TEXT"},
    {ocr::OCRResult::ZONE_GRAPHIC, "ZONE_GRAPHIC"},
    {ocr::OCRResult::ZONE_TABLE, "ZONE_TABLE"},
    {ocr::OCRResult::ZONE_BARCODE, "ZONE_BARCODE"},
};

void init(boost::shared_ptr<EnumToString<ocr::ZoneType, std::string>>& target)
{
    auto table = boost::make_shared<EnumToString<ocr::ZoneType, std::string>>();
    table->populate(std::begin(zoneTypeStringsArray), std::end(zoneTypeStringsArray));
    target = table;
}

} // namespace enums
