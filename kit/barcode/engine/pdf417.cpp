// PDF417: run lines of the zone (rows, or columns for the transposed reading), the symbol's
// bars followed across them and its slope fitted through its start and stop bars, straight
// scan rows at that slope whose codewords vote into the codeword matrix, Reed-Solomon over
// GF(929) with the empty cells as erasures, and the compaction modes into text.
#include "finders.h"
#include "pdf417.h"
#include "runs.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace qbc {

int pdf417_work_level(int depth)
{
    return depth > 107 ? 8 : depth < -11 ? 0 : depth / 12;
}

namespace {

constexpr int kSlopesPerLevel[9] = {1, 2, 3, 3, 4, 5, 6, 7, 8};

// Cumulative run lines: entry k is the position just after run k. Sums stop at 65535 so that
// a line of bad runs still gives a non-decreasing line.
struct CumulativeLines {
    std::vector<uint16_t> data;
    std::vector<const uint16_t*> lines;
    std::vector<int> counts;
    CumulativeLines(const uint16_t* const* runs, const int* counts_in, int line_count)
    {
        size_t total = 0;
        for (int l = 0; l < line_count; ++l)
            total += size_t(std::max(counts_in[l], 0));
        data.resize(total);
        counts.resize(size_t(line_count));
        lines.resize(size_t(line_count));
        size_t at = 0;
        for (int l = 0; l < line_count; ++l) {
            const int n = std::max(counts_in[l], 0);
            int sum = 0;
            for (int k = 0; k < n; ++k) {
                sum = std::min(sum + runs[l][k], 65535);
                data[at + size_t(k)] = uint16_t(sum);
            }
            lines[size_t(l)] = data.data() + at;
            counts[size_t(l)] = n;
            at += size_t(n);
        }
    }
};

// The symbol's geometry from its bars followed across the lines: its slopes, top and bottom.
// False when the lines are too crowded to follow (read.crowded; read.met_symbol when specks
// rather than text or bars crowd them) or hold no structure.
bool pillar_geometry(const CumulativeLines& cum, int line_length, int line_count, Pdf417Geometry& geo,
                     Pdf417Read& read)
{
    PillarTracker tracker(int64_t(line_count) * line_length);
    for (int l = 0; l < line_count; ++l)
        if (!tracker.track_line(l, cum.lines[size_t(l)], cum.counts[size_t(l)])) {
            read.crowded = true;
            // Crowded by specks (a quarter of the structures isolated specks of at most
            // 3 pixels) rather than by text or bars: worth reading again cleaned of specks.
            int specks = 0;
            const int closed = pillar_collection_count(tracker.closed());
            for (int i = 0; i < closed; ++i) {
                const Pillar* p = pillar_collection_at(tracker.closed(), i);
                specks += p && p->area <= 3 && p->parent < 0 && p->first_child < 0;
            }
            read.met_symbol = 4 * specks >= tracker.next_connex();
            return false;
        }
    tracker.finish();
    std::vector<std::unique_ptr<Connex>> connexes;
    if (!build_connexes(tracker, connexes))
        return false;
    symbol_geometry(connexes, geo);
    return true;
}

// Straight scan rows at the slope from 30 lines above the symbol's top to 30 below its bottom;
// lines whose scan row cannot meet the image are left out, as they would read nothing. Each
// row's first line into row_starts. False when there are none.
bool make_scan_rows(const CumulativeLines& cum, const Pdf417Geometry& geo, double slope, int line_length,
                    int line_count, ScanRows& rows, std::vector<int64_t>& row_starts)
{
    int64_t first = clamp_trunc(geo.top + 0.99, 1e12) - 30;
    int64_t last = clamp_trunc(geo.bottom + 0.99, 1e12) + 29;
    if (first > last)
        return false;
    const int64_t reach = clamp_trunc(std::fabs(slope) * line_length, 1e12) + 1;
    first = std::max(first, -reach);
    last = std::min(last, int64_t(line_count) + reach);
    rows.clear();
    row_starts.clear();
    for (int64_t s = first; s <= last; ++s) {
        const size_t at = rows.widths.size();
        rows.widths.resize(at + size_t(line_length));
        const int n = scanrow(cum.lines.data(), cum.counts.data(), int(s), line_length, line_count,
                              rows.widths.data() + at, slope, line_length);
        rows.widths.resize(at + size_t(n));
        rows.starts.push_back(rows.widths.size());
        row_starts.push_back(s);
    }
    return true;
}

// Where the rows that voted lie: positions along the lines (of the rows read whole, or of every
// row when none was), and the lines they cross.
struct VotedExtent {
    int p0 = INT_MAX, p1 = INT_MIN, l0 = INT_MAX, l1 = INT_MIN;
};

VotedExtent vote_rows(const ScanRows& rows, const std::vector<char>& completed, const std::vector<int64_t>& row_starts,
                      double slope, int line_count, VoteMatrix& matrix)
{
    VotedExtent x;
    int any0 = INT_MAX, any1 = INT_MIN; // of every row that voted, completed ones too
    for (size_t r = 0; r < rows.size(); ++r) {
        const uint16_t* w = rows.row(r);
        if (!matrix.vote_row(w, rows.count(r)))
            continue;
        // The extent of the rows that voted: from the first bar to the end of the last one.
        const int W = rows.count(r) & ~1;
        int end = 0;
        for (int k = 0; k < W; ++k)
            end += w[k];
        const int begin = w[0];
        // A completed row's pattern stands where the fit put it: it widens the extent
        // across the lines only.
        if (!completed[r])
            x.p0 = std::min(x.p0, begin), x.p1 = std::max(x.p1, end - 1);
        any0 = std::min(any0, begin), any1 = std::max(any1, end - 1);
        for (int p : {begin, end - 1}) {
            const int64_t l = row_starts[r] + clamp_trunc(p * slope);
            x.l0 = int(std::min<int64_t>(x.l0, std::max<int64_t>(l, 0)));
            x.l1 = int(std::max<int64_t>(x.l1, std::min<int64_t>(l, line_count - 1)));
        }
    }
    if (x.p0 > x.p1)
        x.p0 = any0, x.p1 = any1;
    return x;
}

// The codewords of the matrix, read out by each rule in turn until one corrects and holds a
// length a valid symbol can have, decoded into `chars`: how many, or 0.
int decode_matrix(const VoteMatrix& matrix, const Pdf417Shape& shape, const find_ha_type_slot* slot,
                  std::vector<int32_t>& codewords, std::vector<uint32_t>& chars, Pdf417Read& read)
{
    const int cells = shape.rows * shape.columns;
    const int ec = 1 << (shape.level + 1);
    for (int rule = 0; rule < 4; ++rule) {
        if (ec >= cells)
            continue;
        matrix.read_out(rule, codewords);
        if (do_ecp(codewords.data(), cells, shape.level, slot && slot->relaxed_structural_checks) < 0)
            continue;
        // The length descriptor counts the data codewords: one that reaches into the
        // error correction codewords belongs to no valid symbol.
        const int n = codewords[0];
        if (n > cells - ec)
            continue;
        chars.resize(kPdf417MaxChars);
        const int produced = pdf417_fsm(codewords.data(), n, chars.data(), &read.recoded);
        chars[size_t(produced)] = 0;
        return produced;
    }
    return 0;
}

} // namespace

int pdf417_from_scan_rows(ScanRows& rows, const find_ha_type_slot* slot, Pdf417Read& read,
                          const std::function<void(VoteMatrix&)>& more_votes)
{
    read = Pdf417Read{};
    complete_scan_rows(rows);
    Pdf417Shape shape;
    if (!vote_shape(rows, shape))
        return kRejected;
    read.met_symbol = true;
    VoteMatrix matrix(shape);
    for (size_t r = 0; r < rows.size(); ++r)
        matrix.vote_row(rows.row(r), rows.count(r));
    if (more_votes)
        more_votes(matrix);
    std::vector<int32_t> codewords;
    std::vector<uint32_t> chars;
    const int produced = decode_matrix(matrix, shape, slot, codewords, chars, read);
    if (produced <= 0)
        return kRejected;
    read.chars.assign(chars.begin(), chars.begin() + produced);
    read.text.resize(size_t(produced));
    for (int i = 0; i < produced; ++i)
        read.text[size_t(i)] = char(uint8_t(chars[size_t(i)]));
    return produced;
}

int pdf417_from_runs(find_ha_barcode_handle* handle, find_ha_type_slot* slot, const uint16_t* const* runs,
                     const int* counts, int line_length, int line_count, Pdf417Read& read)
{
    read = Pdf417Read{};
    if (!handle || !runs || !counts || line_length < 1 || line_count < 1)
        return kRejected;
    const int level = std::clamp(int(handle->h.work_level), 0, 8);
    const CumulativeLines cum(runs, counts, line_count);

    Pdf417Geometry geo;
    if (level >= 3) {
        if (!pillar_geometry(cum, line_length, line_count, geo, read))
            return kRejected;
    } else {
        const double d = double(line_count) / (16.0 * line_length);
        geo.slopes = {0, d, -d};
        geo.top = 0;
        geo.bottom = line_count;
    }
    const int tries = std::min(kSlopesPerLevel[level], int(geo.slopes.size()));
    if (tries < 1)
        return kRejected;

    ScanRows rows;
    std::vector<int64_t> row_starts;
    std::vector<char> completed;
    std::vector<int32_t> codewords;
    std::vector<uint32_t> chars;
    for (int t = 0; t < tries; ++t) {
        const double slope = geo.slopes[size_t(t)];
        if (!make_scan_rows(cum, geo, slope, line_length, line_count, rows, row_starts))
            break;
        // Rows whose start or stop pattern is damaged get it where the other rows have it.
        complete_scan_rows(rows, &completed);
        Pdf417Shape shape;
        if (!vote_shape(rows, shape))
            continue;
        read.met_symbol = true;
        VoteMatrix matrix(shape);
        const VotedExtent x = vote_rows(rows, completed, row_starts, slope, line_count, matrix);
        const int produced = decode_matrix(matrix, shape, slot, codewords, chars, read);
        if (produced > 0) {
            read.chars.assign(chars.begin(), chars.begin() + produced);
            read.text.resize(size_t(produced));
            for (int i = 0; i < produced; ++i)
                read.text[size_t(i)] = char(uint8_t(chars[size_t(i)]));
            read.first_position = std::max(x.p0, 0), read.last_position = std::min(x.p1, line_length - 1);
            read.first_line = x.l0, read.last_line = x.l1;
            return produced;
        }
    }
    return kRejected;
}

namespace {

// Run lines of a view: one per row, or for the transposed reading one per column (column
// width - 1 - k is line k, positions going down).
void view_runs(const BitView& view, bool transposed, std::vector<std::vector<uint16_t>>& lines)
{
    if (transposed) {
        pdfc_compute_vruns(view, 0, view.height, 0, view.width, lines);
        return;
    }
    lines.resize(size_t(view.height));
    std::vector<uint16_t> scratch(size_t(view.width) + 1);
    for (int y = 0; y < view.height; ++y) {
        const int n = arunlen(view.pixels + size_t(y) * size_t(view.stride), 0, view.width, scratch.data());
        lines[size_t(y)].assign(scratch.begin(), scratch.begin() + n);
    }
}

} // namespace

void pdf417_majority_lines(std::vector<std::vector<uint16_t>>& lines)
{
    const size_t n = lines.size();
    if (n < 3)
        return;
    std::vector<std::vector<uint16_t>> out(n);
    out.front() = lines.front();
    out.back() = lines.back();
    std::vector<uint16_t> both, either, middle;
    for (size_t l = 1; l + 1 < n; ++l) {
        // majority(a, b, c) = (a and c) or (b and (a or c))
        const auto& a = lines[l - 1];
        const auto& b = lines[l];
        const auto& c = lines[l + 1];
        const size_t cap = a.size() + b.size() + c.size() + 4;
        both.resize(cap), either.resize(cap), middle.resize(cap);
        const int nb = runs_and(a.data(), int(a.size()), c.data(), int(c.size()), both.data());
        const int ne = runs_or(a.data(), int(a.size()), c.data(), int(c.size()), either.data());
        const int nm = runs_and(b.data(), int(b.size()), either.data(), ne, middle.data());
        out[l].resize(size_t(nb + nm + 2));
        out[l].resize(size_t(runs_or(both.data(), nb, middle.data(), nm, out[l].data())));
    }
    lines.swap(out);
}

namespace {

struct OrientedRead {
    Pdf417Read read;
    int orientation = 0;
    int result = kRejected; // characters the caller's capacity takes, 0 when it takes none, or kRejected
    bool reversed = false; // the second reading direction was tried
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0; // box in the view
};

// One symbol of a view, in the other reading direction when the first gives no characters.
// The handle's work level must be the PDF417 one.
void read_oriented(find_ha_barcode_handle* handle, find_ha_type_slot* slot, const BitView& view, bool transposed,
                   int capacity, OrientedRead& out)
{
    std::vector<std::vector<uint16_t>> lines;
    view_runs(view, transposed, lines);
    const int line_length = transposed ? view.height : view.width;
    const int line_count = int(lines.size());
    std::vector<const uint16_t*> ptrs(lines.size());
    std::vector<int> counts(lines.size());
    auto decode = [&] {
        for (size_t i = 0; i < lines.size(); ++i)
            ptrs[i] = lines[i].data(), counts[i] = int(lines[i].size());
        const int n = pdf417_from_runs(handle, slot, ptrs.data(), counts.data(), line_length, line_count, out.read);
        out.result = n <= 0 ? kRejected : capacity < 2 ? 0 : std::min(n, capacity - 1);
    };
    bool reversed_lines = false;
    auto reverse_lines = [&] {
        for (auto& l : lines)
            reverse_runs(l, int(l.size()));
        reversed_lines = !reversed_lines;
    };
    // Both reading directions. Lines too crowded for the bar tracker are as crowded read from
    // their other end (the same structures, mirrored), so that reading is not made.
    auto both_directions = [&] {
        if (reversed_lines)
            reverse_lines();
        out.orientation = transposed ? 270 : 0;
        out.reversed = false;
        slot->orientation_found = out.orientation;
        decode();
        const bool met = out.read.met_symbol;
        if (out.result <= 0) {
            if (!out.read.crowded) {
                reverse_lines();
                decode();
            }
            out.orientation = (out.orientation + 180) % 360;
            slot->orientation_found = out.orientation;
            out.reversed = true;
        }
        return met || out.read.met_symbol;
    };
    // A symbol met but not read: specks (noise at a few pixels per module) break rows into
    // extra widths and cost their votes, or crowd the bar tracker; the lines cleaned of specks
    // are read once more.
    if (both_directions() && out.result <= 0 && line_count >= 3) {
        pdf417_majority_lines(lines);
        both_directions();
    }
    if (out.result < 0)
        return;
    const Pdf417Read& r = out.read;
    int p0 = r.first_position, p1 = r.last_position;
    if (out.reversed)
        std::swap(p0, p1), p0 = line_length - 1 - p0, p1 = line_length - 1 - p1;
    if (transposed) {
        out.x0 = view.width - 1 - r.last_line, out.x1 = view.width - r.first_line;
        out.y0 = p0, out.y1 = p1 + 1;
    } else {
        out.x0 = p0, out.x1 = p1 + 1;
        out.y0 = r.first_line, out.y1 = r.last_line + 1;
    }
}

bool orientation_allowed(const find_ha_type_slot& slot, int orientation)
{
    if (!slot.orientation)
        return true;
    const bool horizontal = orientation < 45 || orientation > 314 || (orientation >= 135 && orientation <= 224);
    return (slot.orientation & (horizontal ? 5 : 10)) != 0;
}

// Runs the PDF417 decoder at its own work level and gives the handle its generic one back.
struct Pdf417Level {
    find_ha_barcode_handle* handle;
    explicit Pdf417Level(find_ha_barcode_handle* h) : handle(h) { h->h.work_level = pdf417_work_level(h->h.work_depth); }
    ~Pdf417Level() { find_ha_barcode_set_work_depth(handle, handle->h.work_depth); }
};

} // namespace

int scan_pdf417(find_ha_barcode_handle* handle, int pdf_slot, const BitView& view, bool horizontal, bool vertical,
                std::vector<LinearResult>& results)
{
    if (!handle || pdf_slot < 0 || pdf_slot >= handle->h.cardinal || view.width <= 0 || view.height <= 0)
        return 0;
    find_ha_type_slot& slot = handle->slots[pdf_slot];
    Pdf417Level level(handle);
    int attempts = 0;
    for (int axis = 0; axis < 2; ++axis) {
        const bool vert = axis == 1;
        if ((vert && !vertical) || (!vert && !horizontal))
            continue;
        if (slot.orientation && !(slot.orientation & (vert ? 10 : 5)))
            continue;
        OrientedRead o;
        ++attempts;
        read_oriented(handle, &slot, view, vert, INT_MAX, o);
        if (o.result <= 0 || !orientation_allowed(slot, o.orientation))
            continue;
        LinearResult r;
        r.slot = pdf_slot;
        r.text = std::move(o.read.text);
        if (o.read.recoded)
            r.units = std::move(o.read.chars);
        r.orientation = o.orientation;
        r.x0 = std::max(0, o.x0), r.y0 = std::max(0, o.y0);
        r.x1 = std::min(view.width, o.x1), r.y1 = std::min(view.height, o.y1);
        r.votes = 1;
        r.vertical = vert;
        r.observed_length = int(r.text.size());
        results.push_back(std::move(r));
        break; // one symbol a search: once read, the other axis is not scanned
    }
    return attempts;
}

} // namespace qbc

using namespace qbc;

namespace {

// Copies characters into the caller's buffer: 32-bit units without a terminator when the
// handle's text unit is 2, else bytes and a 0. Capacity below 2 copies nothing.
int32_t copy_text(const find_ha_barcode_handle* handle, const Pdf417Read& read, void* out, int32_t capacity)
{
    if (capacity < 2) {
        if (handle->h.option != 2 && capacity >= 0)
            static_cast<char*>(out)[0] = 0;
        return 0;
    }
    const std::string& text = read.text;
    const int count = std::min(int(text.size()), capacity - 1);
    if (handle->h.option == 2) {
        auto* units = static_cast<uint32_t*>(out);
        for (int i = 0; i < count; ++i)
            units[i] = read.chars[size_t(i)];
    } else {
        auto* bytes = static_cast<char*>(out);
        for (int i = 0; i < count; ++i)
            bytes[i] = text[size_t(i)];
        bytes[count] = 0;
    }
    return count;
}

find_ha_type_slot* pdf417_slot(find_ha_barcode_handle* handle)
{
    for (int i = 0; i < handle->h.cardinal; ++i)
        if (handle->slots[i].type == kTypePdf417)
            return &handle->slots[i];
    return nullptr;
}

} // namespace

extern "C" int32_t find_ha_pdf417_from_runs(find_ha_barcode_handle* handle, find_ha_type_slot* slot,
                                            const uint16_t* const* runs, const int32_t* counts, int32_t line_length,
                                            int32_t line_count, void* text, int32_t capacity)
{
    if (!handle || !slot || !runs || !counts || !text)
        return kRejected;
    try {
        Pdf417Read read;
        if (pdf417_from_runs(handle, slot, runs, counts, line_length, line_count, read) <= 0)
            return kRejected;
        return copy_text(handle, read, text, capacity);
    } catch (...) {
        return kRejected;
    }
}

extern "C" void find_ha_pdf417_set_work_depth(find_ha_barcode_handle* handle, int32_t depth)
{
    if (!handle)
        return;
    handle->h.work_depth = depth;
    handle->h.work_level = pdf417_work_level(depth);
}

extern "C" int32_t find_ha_pdf417_init_tables(void)
{
    pdf417values_initialize();
    ecp_init_tables();
    return 0;
}

extern "C" int32_t find_ha_oriented_pdf417(find_ha_barcode_handle* handle, find_ha_idescr* descr, void* text,
                                           int32_t capacity, int32_t transposed, int32_t* orientation)
{
    if (!handle)
        return kRejected;
    find_ha_type_slot* slot = pdf417_slot(handle);
    if (!slot) {
        find_ha_barcode_set_work_depth(handle, handle->h.work_depth);
        return kUnsupported;
    }
    if (!descr || !text)
        return kRejected;
    try {
        Pdf417Level level(handle);
        if (descr->width <= 0 || descr->height <= 0 || !descr->pixels || descr->pitch * 8 < descr->width)
            return kRejected;
        const BitView view{descr->pixels, descr->width, descr->height, descr->pitch};
        // The descriptor keeps its width and height: exchanging them would make it describe a
        // buffer the caller does not have to any later reader of the same descriptor.
        // A read whose text the capacity cannot take counts as none: the other direction is tried.
        OrientedRead o;
        read_oriented(handle, slot, view, transposed != 0, capacity, o);
        int32_t result = o.result;
        if (result >= 0)
            result = copy_text(handle, o.read, text, capacity);
        if (orientation && (result > 0 || o.reversed))
            *orientation = o.orientation;
        if (!orientation_allowed(*slot, slot->orientation_found))
            result = kOrientationExcluded;
        return result;
    } catch (...) {
        return kRejected;
    }
}
