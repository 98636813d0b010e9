// Paragraphs of the text zones. The zones' formatted edges take the characters' side bearings;
// right-to-left zones are mirrored and vertical zones turned a quarter so that every rule reads
// left to right; tab stops and leaders are found; the lines are then grouped twice, into
// paragraph frames (against each line's own frame) and into paragraphs (against the zone's
// edges) inside them; each group gets a style (alignment, margins, indent, line height, space
// before, fonts, colours, tab stops, list fields) shared with groups of like look; headings are
// marked and consecutive list items chained into lists. The geometry is given back afterwards.
#include "fo_parag.h"

#include "nn_classes.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdlib>
#include <map>
#include <set>

namespace fo {

namespace {

constexpr int kTolerance = 12; // pixels, whatever the resolution
constexpr int16_t kLeft = 1, kRight = 2, kJustified = 3, kCentred = 4;
constexpr int16_t kTypeHeading = 1, kTypeListItem = 2;
constexpr int16_t kListBulleted = 1, kListNumbered = 2;
constexpr int CODE_PASS = 1617, CODE_FRAME_LISTS = 1618, CODE_PARAG_LISTS = 1619, CODE_LIST_LINK = 1620,
              CODE_HEADINGS = 1621, CODE_TABS = 1632, CODE_TAB_SORT = 1634;
constexpr uint16_t kFullStop = '.', kIdeographicStop = 0x3002;

// ---- Paragraph passes -------------------------------------------------------------------------

// A paragraph (or frame) while it is measured: its lines, its style values and working fields.
struct Description {
    int zone = -1;
    std::vector<int> lines;
    stt_pstyle style;
    int left_indent = 0, right_gap = 0, top = 0, bottom = 0, first_offset = 0, centre = 0;
    int16_t list_number = 0;
    int record = -1;
};

class Paragraphs {
public:
    Paragraphs(Page& p, VekFormatPools& pools) : p_(p), pools_(pools) {}
    int run();

private:
    // Geometry.
    vek_rect formatted(int z) const
    {
        const stt_zone& zone = p_.zones[z];
        return {int16_t(zone.rect.x0 + zone.new_delta[0]), int16_t(zone.rect.x1 + zone.new_delta[1]),
                int16_t(zone.rect.y0 + zone.new_delta[2]), int16_t(zone.rect.y1 + zone.new_delta[3])};
    }
    void formatted_edges();
    void mirror(bool withPools);
    void rotate(bool back);
    // Passes.
    int pass(int level);
    int style_pass(int level, ParagPool& pool);
    // The steps of a pass's ends, over one zone's lines in order, and its grouping.
    bool line_rule_ends(const std::vector<int>& lines, size_t i) const;
    void end_at_broken_alignment(const std::vector<int>& lines);
    void end_by_room_of_runs(const std::vector<int>& lines);
    void end_before_widening_gaps(const std::vector<int>& lines);
    void end_tabbed_lines(const std::vector<int>& lines);
    void group_lines();
    // The steps of a style pass, over the running pass's descriptions.
    int two_column_tabs();
    int align(Description& d);
    void take_first_line_tabs(Description& d);
    void measure_left_alignment(Description& d);
    void measure_right_alignment_and_centring(Description& d, bool tabs);
    void centre_lone_lines();
    void set_margins_and_line_heights();
    void set_space_above_zones();
    void narrow_margins_of_short_lines();
    int choose_fonts_and_colours(int body);
    int make_records(int level, ParagPool& pool);
    int share_styles(int level, ParagPool& pool);
    int mark_headings(int body, ParagPool& pool);
    int link_lists(int level, ParagPool& pool);

    // Per-level line helpers.
    bool ended(int l) const { return level_ ? p_.lines[l].fendpar : p_.lines[l].endpar; }
    void end(int l)
    {
        if (level_)
            p_.lines[l].fendpar = 1;
        p_.lines[l].endpar = 1;
    }
    int left_limit(int l) const { return level_ ? p_.lines[l].frame_left : formatted(zone_of_[size_t(l)]).x0; }
    int right_limit(int l) const { return level_ ? p_.lines[l].frame_right : formatted(zone_of_[size_t(l)]).x1; }
    int indent(int l) const { return p_.lines[l].rect.x0 - left_limit(l); }
    int room(int l) const { return right_limit(l) - p_.lines[l].rect.x1; }
    int height(int l) const
    {
        const line& ln = p_.lines[l];
        return ln.height > 0 ? ln.height : ln.rect.y1 - ln.rect.y0;
    }
    int next_line(int l) const { return next_[size_t(l)]; }
    int previous_line(int l) const { return previous_[size_t(l)]; }
    bool has_words(int l) const { return p_.words.get(p_.lines[l].leftmost_word()) != nullptr; }
    uint16_t first_char(int l) const;
    bool tabbed_word(int w) const { return p_.words[w].first_partab >= 0 || p_.words[w].nb_partabs > 0; }
    int eop(int l, int reference, int room) const;
    int capital(int l) const;
    bool ends_sentence(int l) const;
    ListItem item_of(int l) const
    {
        return list_item(p_, p_.zones[zone_of_[size_t(l)]].text_direction == 2, l, previous_[size_t(l)], next_[size_t(l)]);
    }
    int tab_sort(int l);

    Page& p_;
    VekFormatPools& pools_;
    int level_ = 0;
    std::vector<int> zones_;                 // text zones with lines
    std::vector<std::vector<int>> zone_lines_; // by position in zones_
    std::vector<int> zone_of_, next_, previous_; // by line index
    std::vector<int> fparag_of_, next_in_fparag_;
    std::vector<int> desc_of_;               // by line index, for the running pass
    std::vector<Description> descs_;
};

uint16_t Paragraphs::first_char(int l) const
{
    const line& ln = p_.lines[l];
    if (!p_.words.get(ln.leftmost_word()))
        return 0;
    const auto blobs = first_subword_blobs(p_, ln.leftmost_word());
    return blobs.empty() ? 0 : text_of(p_.blobs[blobs.front()])[0];
}

// Whether the next line's first word would have fitted into the room left at the end of the line.
int Paragraphs::eop(int l, int reference, int roomOf) const
{
    const int n = next_line(l);
    if (n < 0 || reference >= roomOf)
        return 0;
    const int w = p_.lines[n].leftmost_word();
    if (!p_.words.get(w))
        return 0;
    const word& W = p_.words[w];
    const int free = roomOf - reference;
    if (line_is_asian(p_, n)) {
        const auto blobs = first_subword_blobs(p_, w);
        const int width = blobs.empty() ? W.rect.x1 - W.rect.x0 : p_.blobs[blobs.front()].rect.x1 - p_.blobs[blobs.front()].rect.x0;
        return 3 * width / 2 < free ? 1 : 0;
    }
    int font = -1;
    if (size_t(w) < p_.word_subwords.size() && !p_.word_subwords[size_t(w)].empty())
        font = p_.subwords[size_t(p_.word_subwords[size_t(w)].front())].font;
    const int space = std::max(0, vek_fo_font_swm(p_, pools_.fonts, font, u" "));
    return space + (W.rect.x1 - W.rect.x0) < free ? 1 : 0;
}

int Paragraphs::capital(int l) const
{
    const line& ln = p_.lines[l];
    if (!p_.words.get(ln.leftmost_word()))
        return 0;
    const auto blobs = first_subword_blobs(p_, ln.leftmost_word());
    if (blobs.empty() || !text_of(p_.blobs[blobs.front()])[0])
        return 0;
    const uint16_t* t = text_of(p_.blobs[blobs.front()]);
    uint16_t c = t[0];
    if (c == '"') {
        if (t[1]) {
            c = t[1];
        } else if (blobs.size() > 1) {
            c = text_of(p_.blobs[blobs[1]])[0];
            if (!c)
                return 0;
        }
    }
    if (c >= 0x5D0 && c <= 0x5F2)
        return 1;
    if (line_is_asian(p_, l))
        return 1;
    const uint16_t one[2] = {c, 0};
    return vek_nn_is_capital(one);
}

bool Paragraphs::ends_sentence(int l) const
{
    const int w = p_.lines[l].rightmost_word();
    if (!p_.words.get(w))
        return false;
    const auto blobs = word_blobs(p_, w);
    if (blobs.empty())
        return false;
    const uint16_t* t = text_of(p_.blobs[blobs.back()]);
    const int n = text_length(t);
    if (n == 0)
        return false;
    uint16_t c = t[n - 1];
    if (c == '"') {
        if (n >= 2) {
            c = t[n - 2];
        } else {
            if (blobs.size() < 2)
                return false;
            const uint16_t* u = text_of(p_.blobs[blobs[blobs.size() - 2]]);
            const int m = text_length(u);
            if (m == 0)
                return false;
            c = u[m - 1];
        }
    }
    return c == '!' || c == kFullStop || c == ':' || c == '?' || c == kIdeographicStop;
}

// A right-to-left line with tab stops reads its words segment by segment.
int Paragraphs::tab_sort(int l)
{
    line& ln = p_.lines[l];
    const auto display = line_words(p_, l);
    std::vector<int> logical;
    for (int w = ln.first_word; p_.words.get(w); w = p_.words[w].next_in_line) {
        logical.push_back(w);
        if (logical.size() > display.size())
            return fail(p_.error, CODE_TAB_SORT);
    }
    if (logical.size() != display.size())
        return fail(p_.error, CODE_TAB_SORT);
    std::map<int, int> tabsBefore;
    int k = 0;
    for (int w : display) {
        k += tabbed_word(w) ? 1 : 0;
        tabsBefore[w] = k;
    }
    std::vector<std::array<int, 3>> keys;
    for (size_t i = 0; i < logical.size(); ++i)
        keys.push_back({tabsBefore[logical[i]], int(i), logical[i]});
    std::sort(keys.begin(), keys.end());
    ln.first_word = keys.empty() ? -1 : keys.front()[2];
    for (size_t i = 0; i < keys.size(); ++i)
        p_.words[keys[i][2]].next_in_line = i + 1 < keys.size() ? keys[i + 1][2] : -1;
    return 0;
}

// The side bearings widen the zone's edges, the tallest ascender raises its top.
void Paragraphs::formatted_edges()
{
    for (size_t i = 0; i < zones_.size(); ++i) {
        stt_zone& zone = p_.zones[zones_[i]];
        if (zone.text_direction == 1)
            continue;
        const auto& lines = zone_lines_[i];
        const int A = std::max(0, vek_fo_font_line_ascent(p_, pools_.fonts, lines.front()));
        const int T = zone.text_distance[2];
        zone.new_delta[2] = int16_t(zone.new_delta[2] - std::min(A, T));
        if (zone.rect.y0 + zone.new_delta[2] < 0)
            zone.new_delta[2] = int16_t(-zone.rect.y0);
        int left = zone.rect.x0 + zone.new_delta[0], right = zone.rect.x1 + zone.new_delta[1];
        for (int l : lines) {
            if (!has_words(l))
                continue;
            int a = 0, b = 0;
            if (vek_fo_font_line_wmetric(p_, pools_.fonts, l, &a, &b) < 0)
                continue;
            const line& ln = p_.lines[l];
            left = std::min(left, std::max(0, ln.rect.x0 - a));
            right = std::max(right, std::min<int>(p_.in->width, ln.rect.x1 + b));
        }
        zone.new_delta[0] = int16_t(left - zone.rect.x0);
        zone.new_delta[1] = int16_t(right - zone.rect.x1);
    }
}

// Right-to-left zones reflected across the page's width, so that their rules read left to right;
// its own inverse. With the pools, the styles, tab stops, frames, paragraphs and lists of those
// zones are reflected too.
void Paragraphs::mirror(bool withPools)
{
    const int W = p_.in->width;
    auto flip = [W](vek_rect& r) {
        const int16_t x0 = r.x0;
        r.x0 = int16_t(W - r.x1), r.x1 = int16_t(W - x0);
    };
    for (size_t i = 0; i < zones_.size(); ++i) {
        stt_zone& zone = p_.zones[zones_[i]];
        if (zone.text_direction != 2)
            continue;
        flip(zone.rect);
        std::swap(zone.new_delta[0], zone.new_delta[1]);
        zone.new_delta[0] = int16_t(-zone.new_delta[0]), zone.new_delta[1] = int16_t(-zone.new_delta[1]);
        for (int l : zone_lines_[i]) {
            line& ln = p_.lines[l];
            flip(ln.rect);
            const int16_t fl = ln.frame_left;
            ln.frame_left = int16_t(W - ln.frame_right), ln.frame_right = int16_t(W - fl);
            const auto words = line_words(p_, l);
            std::swap(ln.first_box, ln.last_box);
            for (int w : words) {
                word& wd = p_.words[w];
                flip(wd.rect);
                std::swap(wd.right_in_line, wd.left_in_line);
                const auto blobs = word_blobs(p_, w);
                std::swap(wd.leftmost_blob, wd.rightmost_blob);
                for (int b : blobs) {
                    flip(p_.blobs[b].rect);
                    std::swap(p_.blobs[b].right_in_word, p_.blobs[b].left_in_word);
                }
                if (size_t(w) < p_.word_subwords.size()) {
                    auto& subs = p_.word_subwords[size_t(w)];
                    std::reverse(subs.begin(), subs.end());
                    for (int s : subs) {
                        flip(p_.subwords[size_t(s)].rect);
                        std::reverse(p_.subwords[size_t(s)].blobs.begin(), p_.subwords[size_t(s)].blobs.end());
                    }
                }
            }
        }
    }
    if (!withPools)
        return;
    std::set<int> rtlLines;
    for (size_t i = 0; i < zones_.size(); ++i)
        if (p_.zones[zones_[i]].text_direction == 2)
            rtlLines.insert(zone_lines_[i].begin(), zone_lines_[i].end());
    for (int s : members(pools_.pstyles)) {
        stt_pstyle& st = pools_.pstyles[s];
        if (st.orientation != 2)
            continue;
        std::swap(st.margin_left, st.margin_right);
        if (st.text_align == kLeft || st.text_align == kRight)
            st.text_align = int16_t(3 - st.text_align);
    }
    // Each stop once, whichever styles or words name it.
    for (int t : members(pools_.partabs)) {
        stt_partab& tab = pools_.partabs[t];
        if (!rtlLines.count(tab.line))
            continue;
        const int16_t left = tab.left;
        tab.left = int16_t(W - tab.right), tab.right = int16_t(W - left);
        std::swap(tab.padding_left, tab.padding_right);
        tab.value = int16_t(W - tab.value);
        if (tab.align == kLeft || tab.align == kRight)
            tab.align = int16_t(3 - tab.align);
    }
    for (ParagPool* pool : {&pools_.fparags, &pools_.parags})
        for (int q : members(*pool)) {
            const stt_pstyle* st = pools_.pstyles.get((*pool)[q].pstyle);
            if (st && st->orientation == 2)
                flip((*pool)[q].rect);
        }
    for (int l : members(pools_.lists))
        if (pools_.lists[l].orientation == 2)
            flip(pools_.lists[l].rect);
}

// Vertical zones turned a quarter into horizontal form (columns become rows, the rightmost
// first), or back.
void Paragraphs::rotate(bool back)
{
    const int W = p_.in->width;
    auto turn = [W, back](vek_rect& r) {
        const vek_rect o = r;
        if (!back)
            r = {o.y0, o.y1, int16_t(W - o.x1), int16_t(W - o.x0)};
        else
            r = {int16_t(W - o.y1), int16_t(W - o.y0), o.x0, o.x1};
    };
    for (size_t i = 0; i < zones_.size(); ++i) {
        stt_zone& zone = p_.zones[zones_[i]];
        if (zone.text_direction != 1)
            continue;
        turn(zone.rect);
        for (int l : zone_lines_[i]) {
            line& ln = p_.lines[l];
            turn(ln.rect);
            ln.origin_y = int16_t(W - ln.origin_y);
            ln.frame_left = int16_t(zone.rect.x0 + zone.new_delta[0]);
            ln.frame_right = int16_t(zone.rect.x1 + zone.new_delta[1]);
            for (int w : line_words(p_, l)) {
                turn(p_.words[w].rect);
                for (int b : word_blobs(p_, w))
                    turn(p_.blobs[b].rect);
                if (size_t(w) < p_.word_subwords.size())
                    for (int s : p_.word_subwords[size_t(w)])
                        turn(p_.subwords[size_t(s)].rect);
            }
        }
    }
    if (!back)
        return;
    for (int s : members(pools_.pstyles)) {
        stt_pstyle& st = pools_.pstyles[s];
        if (st.orientation != 1)
            continue;
        const stt_pstyle o = st;
        st.margin_top = o.margin_left, st.margin_bottom = o.margin_right;
        st.margin_left = o.margin_bottom, st.margin_right = o.margin_top;
    }
    for (ParagPool* pool : {&pools_.fparags, &pools_.parags})
        for (int q : members(*pool)) {
            const stt_pstyle* st = pools_.pstyles.get((*pool)[q].pstyle);
            if (st && st->orientation == 1)
                turn((*pool)[q].rect);
        }
    for (int l : members(pools_.lists))
        if (pools_.lists[l].orientation == 1)
            turn(pools_.lists[l].rect);
}

// Line rules: whether line i of a zone ends its paragraph; the first rule that fires ends it.
bool Paragraphs::line_rule_ends(const std::vector<int>& lines, size_t i) const
{
    const size_t n = lines.size();
    const int L = lines[i], N = lines[i + 1];
    bool stop = item_of(N).type != 0;
    if (!stop && level_ == 0) {
        const line &a = p_.lines[L], &b = p_.lines[N];
        stop = b.frame_left > a.frame_left + 128 || b.frame_right < a.frame_right - 128;
    }
    if (!stop)
        stop = eop(L, room(N), room(L)) == 1;
    if (!stop && std::abs(indent(L) - indent(N)) >= 13) {
        auto edge = [&](int l) { return level_ ? indent(l) : p_.lines[l].rect.x0; };
        if (has_words(L) && ends_sentence(L) && capital(N))
            stop = true;
        const int P = previous_line(L);
        if (!stop && P >= 0 && !ended(P)) {
            const int Q = previous_line(P);
            stop = std::abs(edge(L) - edge(P)) <= 12 && Q >= 0 && std::abs(edge(P) - edge(Q)) < 13;
        }
        if (!stop && i + 4 < n) {
            const int A = lines[i + 2], B = lines[i + 3], C = lines[i + 4];
            stop = std::abs(edge(N) - edge(A)) > 12 && std::abs(edge(B) - edge(A)) <= 12
                && std::abs(edge(C) - edge(B)) <= 12;
        }
    }
    if (!stop && has_words(L) && first_char(L) == '-') {
        const int P = previous_line(L);
        stop = (P >= 0 && has_words(P) && first_char(P) == '-') || (has_words(N) && first_char(N) == '-');
    }
    if (!stop) {
        const int a = height(L), b = height(N);
        stop = 3 * std::min(a, b) < 2 * std::max(a, b);
    }
    if (!stop && has_words(N)) {
        const auto blobs = first_subword_blobs(p_, p_.lines[N].leftmost_word());
        stop = !blobs.empty() && (p_.blobs[blobs.front()].style & BLOB_DROPCAP);
    }
    return stop;
}

// A line that breaks a run of aligned lines ends the paragraph before it.
void Paragraphs::end_at_broken_alignment(const std::vector<int>& lines)
{
    for (size_t i = 1, counter = 0; i < lines.size(); ++i) {
        const int l = lines[i];
        if (std::abs(indent(l) - indent(lines[i - 1])) < 12) {
            ++counter;
        } else if (counter > 1) {
            end(l);
            counter = 0;
            continue;
        }
        if (ended(l))
            counter = 0;
    }
}

// Room refinement within each run of lines up to its end: the room of the run's fullest line
// is the reference.
void Paragraphs::end_by_room_of_runs(const std::vector<int>& lines)
{
    const size_t n = lines.size();
    for (size_t i = 0; i < n;) {
        size_t j = i;
        while (j + 1 < n && !ended(lines[j]))
            ++j;
        int R = INT_MAX;
        for (size_t k = i; k <= j; ++k)
            R = std::min(R, room(lines[k]));
        for (size_t k = i; k <= j; ++k)
            if (!ended(lines[k]) && eop(lines[k], R, room(lines[k])) == 1)
                end(lines[k]);
        i = j + 1;
    }
}

// Line gaps: a widening gap ends the line before it.
void Paragraphs::end_before_widening_gaps(const std::vector<int>& lines)
{
    const size_t n = lines.size();
    for (size_t i = 0; i < n; ++i) {
        line& ln = p_.lines[lines[i]];
        ln.gap = i == 0 ? 0 : int16_t(std::max(1, ln.origin_y - p_.lines[lines[i - 1]].origin_y));
    }
    if (n > 2)
        for (size_t i = 1; i + 1 < n; ++i)
            if (p_.lines[lines[i + 1]].gap > p_.lines[lines[i]].gap + 8)
                end(lines[i]);
}

// Tabbed lines stand alone unless the lines below align under one of their tabs.
void Paragraphs::end_tabbed_lines(const std::vector<int>& lines)
{
    const size_t n = lines.size();
    for (size_t i = 0; i < n; ++i) {
        const int l = lines[i];
        if (p_.lines[l].endpar || !has_words(l))
            continue;
        const auto words = line_words(p_, l);
        size_t first = words.size();
        for (size_t k = 0; k < words.size(); ++k)
            if (tabbed_word(words[k])) {
                first = k;
                break;
            }
        if (first == words.size())
            continue;
        p_.lines[l].endpar = p_.lines[l].fendpar = 1;
        for (size_t k = first + 1; k + 1 < words.size(); ++k) {
            if (!tabbed_word(words[k]))
                continue;
            p_.lines[l].endpar = p_.lines[l].fendpar = 0;
            const int x = p_.words[words[k]].rect.x0;
            bool aligned = true;
            for (size_t m = i + 1; m < n; ++m) {
                if (std::abs(p_.lines[lines[m]].rect.x0 - x) > 12) {
                    aligned = false;
                    break;
                }
                if (p_.lines[lines[m]].endpar)
                    break;
            }
            if (aligned)
                break;
            p_.lines[l].endpar = p_.lines[l].fendpar = 1;
        }
    }
}

// Grouping: each run of lines up to an end is one description, its lines chained.
void Paragraphs::group_lines()
{
    descs_.clear();
    std::fill(desc_of_.begin(), desc_of_.end(), -1);
    for (size_t zi = 0; zi < zones_.size(); ++zi) {
        const auto& lines = zone_lines_[zi];
        for (size_t i = 0; i < lines.size(); ++i) {
            const int l = lines[i];
            if (i == 0 || ended(lines[i - 1])) {
                Description d;
                d.zone = zones_[zi];
                d.style.orientation = p_.zones[zones_[zi]].text_direction;
                const ListItem item = item_of(l);
                d.style.list_type = item.type, d.style.list_style = item.style, d.style.bullet = item.bullet;
                d.style.number_post = item.post;
                d.list_number = item.number;
                d.style.font = d.style.font_drop = -1;
                d.style.fcolor = 0, d.style.bcolor = 1;
                d.style.flow = 0;
                descs_.push_back(std::move(d));
            } else {
                const int previous = descs_.back().lines.back();
                if (level_)
                    next_in_fparag_[size_t(previous)] = l;
                else
                    p_.lines[previous].next_in_parag = l;
            }
            descs_.back().lines.push_back(l);
            desc_of_[size_t(l)] = int(descs_.size()) - 1;
        }
    }
}

// The ends of one level's groups, then the groups themselves with their styles.
int Paragraphs::pass(int level)
{
    level_ = level;
    for (int l : members(p_.lines)) {
        if (level)
            next_in_fparag_[size_t(l)] = -1;
        else
            p_.lines[l].next_in_parag = -1;
    }
    for (size_t zi = 0; zi < zones_.size(); ++zi) {
        const auto& lines = zone_lines_[zi];
        for (size_t i = 0; i + 1 < lines.size(); ++i)
            if (!ended(lines[i]) && line_rule_ends(lines, i))
                end(lines[i]);
        end_at_broken_alignment(lines);
        end_by_room_of_runs(lines);
        end_before_widening_gaps(lines);
        end_tabbed_lines(lines);
    }
    group_lines();
    return style_pass(level, level ? pools_.fparags : pools_.parags);
}

int Paragraphs::style_pass(int level, ParagPool& pool)
{
    const int body = vek_fo_font_body(pools_.fonts);
    if (const int failed = two_column_tabs())
        return failed;
    for (Description& d : descs_)
        if (const int failed = align(d))
            return failed;
    centre_lone_lines();
    set_margins_and_line_heights();
    set_space_above_zones();
    narrow_margins_of_short_lines();
    if (const int failed = choose_fonts_and_colours(body))
        return failed;
    // Records, then styles shared between groups of like look.
    if (const int failed = make_records(level, pool))
        return failed;
    if (const int failed = share_styles(level, pool))
        return failed;
    return mark_headings(body, pool);
}

// Two-column paragraphs: a first word set apart from a text whose lines all start under it
// gets a tab stop for each column. 0, or -1 when a threshold or a tab stop fails.
int Paragraphs::two_column_tabs()
{
    for (Description& d : descs_) {
        const int first = d.lines.front();
        const auto words = line_words(p_, first);
        if (d.lines.size() < 2 || d.style.list_type || words.size() < 2)
            continue;
        if (std::any_of(words.begin(), words.end(), [&](int w) { return tabbed_word(w); }))
            continue;
        // A failing threshold fails the pass.
        int G = 0;
        if (vek_fo_tabul_word_psize(p_, pools_.fonts, words[0], &G) < 0)
            return -1;
        const word &a = p_.words[words[0]], &b = p_.words[words[1]];
        if (b.rect.x0 - a.rect.x1 <= G)
            continue;
        bool under = true;
        for (size_t k = 1; k < d.lines.size(); ++k)
            under &= std::abs(p_.lines[d.lines[k]].rect.x0 - b.rect.x0) <= 12;
        if (!under)
            continue;
        const vek_rect f = formatted(d.zone);
        const int M = (a.rect.x1 + b.rect.x0) / 2;
        const int t1 = vek_fo_tabul_partab(p_, pools_, d.zone, first, words[0], f.x0, M, p_.lines[first].rect.x0 - f.x0,
                                           0, kLeft, 0);
        const int t2 = t1 < 0 ? -1
                              : vek_fo_tabul_partab(p_, pools_, d.zone, first, words[1], M, f.x1,
                                                    (b.rect.x0 - a.rect.x1) / 2, 0, kLeft, 0);
        if (t2 < 0)
            return -1;
        pools_.partabs[t1].next_in_pstyle = t2;
    }
    return 0;
}

// A group's alignment, indents and edges from its lines. 0, or -1 when its tabbed first line
// cannot be put in reading order.
int Paragraphs::align(Description& d)
{
    take_first_line_tabs(d);
    const bool tabs = d.style.npartabs > 0;
    if (tabs && d.style.orientation == 2 && tab_sort(d.lines.front()) < 0)
        return -1;
    if (!tabs) {
        int smallest = INT_MAX;
        for (int l : d.lines)
            smallest = std::min(smallest, indent(l));
        d.left_indent = d.first_offset = smallest;
        if (d.lines.size() == 1 && d.style.list_type) {
            const auto words = line_words(p_, d.lines.front());
            if (words.size() >= 2)
                d.left_indent += p_.words[words[1]].rect.x0 - p_.lines[d.lines.front()].rect.x0;
        }
    }
    d.right_gap = INT_MAX, d.top = INT_MAX, d.bottom = INT_MIN;
    for (int l : d.lines) {
        d.right_gap = std::min(d.right_gap, room(l));
        d.top = std::min<int>(d.top, p_.lines[l].rect.y0);
        d.bottom = std::max<int>(d.bottom, p_.lines[l].rect.y1);
    }
    if (!tabs)
        measure_left_alignment(d);
    measure_right_alignment_and_centring(d, tabs);
    return 0;
}

// Tab stops of the first line: the group's style takes the chain of its first tabbed word, the
// first stop starting at the line's left limit; a tabbed group is left aligned.
void Paragraphs::take_first_line_tabs(Description& d)
{
    stt_pstyle& s = d.style;
    const int first = d.lines.front();
    const size_t n = d.lines.size();
    const vek_rect zf = formatted(d.zone);
    for (int w : line_words(p_, first)) {
        if (p_.words[w].first_partab < 0)
            continue;
        stt_partab* tab = pools_.partabs.get(p_.words[w].first_partab);
        if (!tab)
            break;
        const int moved = tab->left - left_limit(first);
        tab->left = int16_t(left_limit(first));
        tab->padding_left = int16_t(tab->padding_left + moved);
        s.first_partab = p_.words[w].first_partab;
        s.npartabs = 0;
        for (int t = s.first_partab, guard = 0; pools_.partabs.get(t) && guard <= pools_.partabs.count;
             t = pools_.partabs[t].next_in_pstyle, ++guard)
            ++s.npartabs;
        if (s.npartabs > 0) {
            s.text_align = kLeft;
            if (n > 1) {
                d.left_indent = p_.lines[d.lines[1]].rect.x0 - zf.x0;
                d.first_offset = p_.lines[first].rect.x0 - zf.x0;
            }
        }
        break;
    }
}

// Left alignment of a group without tab stops: a drop capital or a lone line is left aligned;
// lines after the first that start together are left aligned, the first line's offset its
// indent; lines that start within the tolerance of the deepest are left aligned on it.
void Paragraphs::measure_left_alignment(Description& d)
{
    stt_pstyle& s = d.style;
    const int first = d.lines.front();
    const size_t n = d.lines.size();
    const auto blobs = has_words(first) ? first_subword_blobs(p_, p_.lines[first].leftmost_word()) : std::vector<int>{};
    if (!blobs.empty() && (p_.blobs[blobs.front()].style & BLOB_DROPCAP)) {
        s.text_align |= kLeft;
        d.first_offset = d.left_indent;
    } else if (n == 1) {
        s.text_align |= kLeft;
        if (!s.list_type)
            d.first_offset = d.left_indent;
    } else {
        size_t pass = 0;
        while (1 + pass < n && indent(d.lines[1 + pass]) - d.left_indent <= 12)
            ++pass;
        if (pass == n - 1) {
            s.text_align |= kLeft;
            d.first_offset = indent(first) - d.left_indent < 13 ? d.left_indent : indent(first);
        } else {
            int T = INT_MIN;
            for (size_t k = 1; k < n; ++k)
                T = std::max(T, indent(d.lines[k]));
            bool all = true;
            for (size_t k = 1; k < n && all; ++k)
                all = T - indent(d.lines[k]) <= 12;
            if (all) {
                d.left_indent = T;
                s.text_align = kLeft;
                d.first_offset = indent(first);
            }
        }
    }
}

// Right alignment and justification by the lines' common right edge, short justified text that
// is right aligned, and centring about the lines' common axis.
void Paragraphs::measure_right_alignment_and_centring(Description& d, bool tabs)
{
    stt_pstyle& s = d.style;
    const size_t n = d.lines.size();
    // Right alignment.
    size_t right = 0;
    while (right < n && room(d.lines[right]) - d.right_gap <= 12)
        ++right;
    if (right > 1) {
        if (right + 1 >= n && s.text_align == kLeft)
            s.text_align = kJustified;
        else if (right == n)
            s.text_align |= kRight;
    }
    // Short justified text.
    if (n <= 2 && !tabs && s.text_align == kJustified && d.right_gap <= 11) {
        bool narrow = true;
        for (int l : d.lines)
            narrow &= p_.lines[l].rect.x1 - p_.lines[l].rect.x0 <= 2 * d.left_indent;
        if (narrow) {
            s.text_align = kRight;
            d.left_indent = d.first_offset = std::min(d.left_indent, d.first_offset);
        }
    }
    // Centring.
    if (!tabs && !s.list_type && (s.text_align == 0 || (n == 2 && s.text_align == kLeft && d.first_offset != d.left_indent))) {
        long C = 0;
        for (int l : d.lines)
            C += (p_.lines[l].rect.x0 + p_.lines[l].rect.x1) / 2;
        C /= long(n);
        bool centred = true;
        for (int l : d.lines)
            centred &= std::labs(2 * C - p_.lines[l].rect.x0 - p_.lines[l].rect.x1) <= 12;
        if (centred) {
            s.text_align = kCentred;
            d.centre = int(C);
            d.left_indent = std::min(d.left_indent, d.first_offset);
        }
    }
}

// A lone line between centred paragraphs, centred on their axis, is centred too.
void Paragraphs::centre_lone_lines()
{
    for (Description& d : descs_) {
        if (d.lines.size() != 1 || d.style.npartabs > 0 || d.style.text_align != kLeft)
            continue;
        const int l = d.lines.front();
        const int pl = previous_line(l), nl = next_line(l);
        const Description* pd = pl >= 0 && desc_of_[size_t(pl)] >= 0 ? &descs_[size_t(desc_of_[size_t(pl)])] : nullptr;
        const Description* nd = nl >= 0 && desc_of_[size_t(nl)] >= 0 ? &descs_[size_t(desc_of_[size_t(nl)])] : nullptr;
        long C = 0;
        if (pd && nd) {
            if (pd->style.text_align != kCentred || nd->style.text_align != kCentred)
                continue;
            C = std::abs(pd->centre - nd->centre) > 11 ? nd->centre : (pd->centre + nd->centre) / 2;
        } else if (pd || nd) {
            const Description* o = pd ? pd : nd;
            if (o->style.text_align != kCentred)
                continue;
            C = o->centre;
        } else {
            continue;
        }
        if (std::labs(2 * C - p_.lines[l].rect.x0 - p_.lines[l].rect.x1) <= 12)
            d.style.text_align = kCentred;
    }
}

// The style's margins and first-line indent from the measures (a lone line keeps no margin on
// the side it is aligned to), its line height the mean gap of its lines and the space above it.
void Paragraphs::set_margins_and_line_heights()
{
    for (Description& d : descs_) {
        stt_pstyle& s = d.style;
        const size_t n = d.lines.size();
        if (s.text_align == 0)
            s.text_align = kLeft;
        s.margin_left = int16_t(d.left_indent);
        s.margin_right = int16_t(d.right_gap);
        if (n == 1) {
            if (s.text_align == kLeft)
                s.margin_right = 0;
            else if (s.text_align == kRight)
                s.margin_left = 0;
            else if (s.text_align == kCentred)
                (d.left_indent < d.right_gap ? s.margin_left : s.margin_right) = 0;
        }
        s.text_indent = int16_t(d.first_offset - d.left_indent);
        if (n > 1) {
            long sum = 0, count = 0;
            for (size_t k = 1; k < n; ++k)
                if (p_.lines[d.lines[k]].gap > 0)
                    sum += p_.lines[d.lines[k]].gap, ++count;
            s.line_height = int16_t(count ? sum / count : 0);
            if (p_.lines[d.lines.front()].gap != 0)
                s.margin_top = int16_t(p_.lines[d.lines.front()].gap - s.line_height);
        } else {
            s.line_height = p_.lines[d.lines.front()].gap;
        }
    }
}

// The first paragraph of each zone: the space above its first baseline.
void Paragraphs::set_space_above_zones()
{
    for (size_t zi = 0; zi < zones_.size(); ++zi) {
        const int l = zone_lines_[zi].front();
        if (desc_of_[size_t(l)] < 0)
            continue;
        stt_pstyle& s = descs_[size_t(desc_of_[size_t(l)])].style;
        const stt_zone& zone = p_.zones[zones_[zi]];
        const int H = p_.lines[l].origin_y - (zone.rect.y0 + zone.new_delta[2]);
        if (s.line_height == 0)
            s.line_height = int16_t(H);
        else
            s.margin_top = int16_t(H - s.line_height);
        s.line_height = int16_t(std::max<int>(s.line_height, p_.in->resolution * 8 / 300));
        if (s.margin_top < 0)
            s.margin_top = 0;
    }
}

// A lone or centred line without tab stops gives up a line height of margin on its free side
// (half on each side when centred), so that a slightly longer reading still fits.
void Paragraphs::narrow_margins_of_short_lines()
{
    for (Description& d : descs_) {
        stt_pstyle& s = d.style;
        if (s.npartabs > 0 || !(d.lines.size() == 1 || s.text_align == kCentred))
            continue;
        auto less = [](int16_t& v, int by) { v = int16_t(std::max(0, v - by)); };
        if (s.text_align == kCentred)
            less(s.margin_left, s.line_height / 2), less(s.margin_right, s.line_height / 2);
        else if (s.text_align == kRight)
            less(s.margin_left, s.line_height);
        else if (s.text_align == kLeft)
            less(s.margin_right, s.line_height);
    }
}

// Fonts and colours: the font of the first text (after a drop capital, whose font is kept
// apart), then the font of most blobs; the colours of most blobs. 0, or the failure's status.
int Paragraphs::choose_fonts_and_colours(int body)
{
    const int colours = pools_.colors.count;
    for (Description& d : descs_) {
        stt_pstyle& s = d.style;
        const int first = d.lines.front();
        const int w = p_.lines[first].leftmost_word();
        const std::vector<int32_t>* subs = p_.words.get(w) && size_t(w) < p_.word_subwords.size() ? &p_.word_subwords[size_t(w)] : nullptr;
        if (subs && !subs->empty() && !p_.subwords[size_t(subs->front())].blobs.empty()) {
            const Subword& sw = p_.subwords[size_t(subs->front())];
            int candidate = subs->front();
            if (p_.blobs[sw.blobs.front()].style & BLOB_DROPCAP) {
                s.font_drop = sw.font;
                const int next = p_.words[w].right_in_line;
                if (p_.words.get(next) && !p_.word_subwords[size_t(next)].empty())
                    candidate = p_.word_subwords[size_t(next)].front();
                else if (subs->size() > 1)
                    candidate = (*subs)[1];
            }
            s.font = p_.subwords[size_t(candidate)].font;
        } else {
            // A line without characters: the page's body font stands in.
            s.font = body;
        }
        std::map<int, long> blobsOf;
        std::vector<int> order;
        for (int l : d.lines)
            for (int x : line_words(p_, l))
                for (int sw : p_.word_subwords[size_t(x)]) {
                    const int f = p_.subwords[size_t(sw)].font;
                    if (!blobsOf.count(f))
                        order.push_back(f);
                    blobsOf[f] += long(p_.subwords[size_t(sw)].blobs.size());
                }
        long best = 0;
        for (int f : order)
            if (blobsOf[f] > best)
                best = blobsOf[f], s.font = f;
        if (colours <= 0)
            return no_memory(p_.error);
        std::map<int, int> fore, back;
        for (int l : d.lines)
            for (int x : line_words(p_, l))
                for (int b : word_blobs(p_, x))
                    ++fore[p_.blobs[b].fcolor], ++back[p_.blobs[b].bcolor];
        auto most = [&](const std::map<int, int>& counts, int32_t& out) {
            int top = 0;
            for (int c : members(pools_.colors))
                if (auto it = counts.find(c); it != counts.end() && it->second > top)
                    top = it->second, out = c;
        };
        most(fore, s.fcolor);
        most(back, s.bcolor);
    }
    return 0;
}

// One record of the pass's pool for each group, with its lines, their box and list number; its
// lines learn it. 0, or the failure's status.
int Paragraphs::make_records(int level, ParagPool& pool)
{
    for (Description& d : descs_) {
        const int r = pool.insert(-2);
        if (r < 0)
            return no_memory(p_.error);
        stt_parag& rec = pool[r] = stt_parag{};
        rec.number = d.list_number;
        rec.first_child = d.lines.front();
        rec.nlines = int32_t(d.lines.size());
        rec.rect = {32767, 0, 32767, 0};
        for (int l : d.lines) {
            const vek_rect& lr = p_.lines[l].rect;
            rec.rect = {std::min(rec.rect.x0, lr.x0), std::max(rec.rect.x1, lr.x1), std::min(rec.rect.y0, lr.y0),
                        std::max(rec.rect.y1, lr.y1)};
            if (level)
                fparag_of_[size_t(l)] = r;
            else
                p_.lines[l].parag = r;
        }
        d.record = r;
    }
    return 0;
}

// Each group takes the first style of its level alike in kind and within the tolerances in its
// measures (its margins and indent averaged in), else a new style of its own. 0, or the
// failure's status.
int Paragraphs::share_styles(int level, ParagPool& pool)
{
    for (Description& d : descs_) {
        const stt_pstyle& s = d.style;
        int match = -1;
        for (int st : members(pools_.pstyles)) {
            const stt_pstyle& o = pools_.pstyles[st];
            if (o.flow != level || o.text_align != s.text_align || o.fcolor != s.fcolor || o.bcolor != s.bcolor ||
                o.font != s.font || o.font_drop != s.font_drop || o.orientation != s.orientation ||
                o.list_type != s.list_type || o.list_style != s.list_style || o.bullet != s.bullet ||
                o.number_post != s.number_post || o.first_partab != s.first_partab)
                continue;
            if (std::abs(o.line_height - s.line_height) > 8 || std::abs(o.margin_top - s.margin_top) > 12 ||
                std::abs(o.margin_bottom - s.margin_bottom) > 12 || std::abs(o.margin_left - s.margin_left) > 12 ||
                std::abs(o.margin_right - s.margin_right) > 12 || std::abs(o.text_indent - s.text_indent) > 12)
                continue;
            match = st;
            break;
        }
        if (match >= 0) {
            stt_pstyle& o = pools_.pstyles[match];
            auto mean = [](int16_t a, int16_t b) { return int16_t(int16_t(a + b) / 2); };
            o.margin_left = mean(o.margin_left, s.margin_left);
            o.margin_right = mean(o.margin_right, s.margin_right);
            o.text_indent = mean(o.text_indent, s.text_indent);
        } else {
            match = pools_.pstyles.insert(-2);
            if (match < 0)
                return no_memory(p_.error);
            stt_pstyle& o = pools_.pstyles[match] = s;
            o.margin_bottom = 0;
            o.flow = int16_t(level);
        }
        pool[d.record].pstyle = match;
    }
    return 0;
}

// Headings: short paragraphs in a font whose x-height clearly passes the body font's. 0, or
// the failure's status.
int Paragraphs::mark_headings(int body, ParagPool& pool)
{
    if (pool.count > 0) {
        if (body < 0)
            return fail(p_.error, CODE_HEADINGS);
        const int X = vek_fo_font_xheight(p_, pools_.fonts, body);
        for (int F : members(pools_.fonts)) {
            const int xh = vek_fo_font_xheight(p_, pools_.fonts, F);
            if (X < 0 || xh < 0 || 11L * X >= 10L * xh)
                continue;
            bool heading = true;
            std::vector<int> of;
            for (int r : members(pool)) {
                const stt_pstyle* st = pools_.pstyles.get(pool[r].pstyle);
                if (!st || st->font != F)
                    continue;
                of.push_back(r);
                heading &= pool[r].type == 0 && pool[r].nlines <= 2;
            }
            if (heading)
                for (int r : of)
                    pool[r].type = kTypeHeading;
        }
    }
    return 0;
}

// Consecutive items of like kind in one zone chained into lists.
int Paragraphs::link_lists(int level, ParagPool& pool)
{
    for (size_t zi = 0; zi < zones_.size(); ++zi) {
        std::vector<int> order;
        if (level) {
            for (int f = p_.zones[zones_[zi]].first_fparag, g = 0; pool.get(f) && g <= pool.count; f = pool[f].next_in_parent, ++g)
                order.push_back(f);
        } else {
            for (int f = p_.zones[zones_[zi]].first_fparag, g = 0; pools_.fparags.get(f) && g <= pools_.fparags.count;
                 f = pools_.fparags[f].next_in_parent, ++g)
                for (int q = pools_.fparags[f].first_child, h = 0; pool.get(q) && h <= pool.count; q = pool[q].next_in_parent, ++h)
                    order.push_back(q);
        }
        int Q = -1;
        for (int P : order) {
            const stt_pstyle* S = pools_.pstyles.get(pool[P].pstyle);
            if (!S || (S->list_type != kListBulleted && S->list_type != kListNumbered)) {
                Q = P;
                continue;
            }
            bool linked = false;
            if (Q >= 0) {
                const stt_pstyle* T = pools_.pstyles.get(pool[Q].pstyle);
                bool continues = false;
                if (T && S->list_type == kListBulleted)
                    continues = T->list_type == kListBulleted && T->list_style == S->list_style && T->bullet == S->bullet;
                else if (T)
                    continues = T->list_type == kListNumbered && T->list_style == S->list_style &&
                                T->number_post == S->number_post && pool[Q].number + 1 == pool[P].number;
                linked = continues && pool.get(Q) && pool[Q].list >= 0 && std::abs(S->margin_left - T->margin_left) < 13 &&
                         std::abs(S->text_indent - T->text_indent) < 13;
            }
            if (linked) {
                pool[Q].next_in_list = P;
                pool[P].prev_in_list = Q;
                stt_vlist& v = pools_.lists[pool[Q].list];
                v.rect = unite(v.rect, pool[P].rect);
                ++v.nitems;
                pool[P].list = pool[Q].list;
            } else {
                const int list = pools_.lists.insert(-2);
                if (list < 0)
                    return no_memory(p_.error);
                stt_vlist& v = pools_.lists[list] = stt_vlist{};
                v.rect = pool[P].rect;
                v.first_item = P;
                v.nitems = 1;
                v.orientation = S->orientation;
                v.type = S->list_type == kListBulleted ? kListBulleted : kListNumbered;
                v.style = S->list_style;
                if (v.type == kListBulleted) {
                    v.bullet = S->bullet;
                } else {
                    v.number_start = pool[P].number;
                    v.number_post = S->number_post;
                }
                v.flow = int16_t(level);
                pool[P].list = list;
            }
            pool[P].type = kTypeListItem;
            Q = P;
        }
    }
    return 0;
}

int Paragraphs::run()
{
    const size_t lineSlots = size_t(std::max(0, int(p_.lines.slots())));
    zone_of_.assign(lineSlots, -1), next_.assign(lineSlots, -1), previous_.assign(lineSlots, -1);
    fparag_of_.assign(lineSlots, -1), next_in_fparag_.assign(lineSlots, -1), desc_of_.assign(lineSlots, -1);
    for (int l : members(p_.lines)) {
        line& ln = p_.lines[l];
        ln.endpar = ln.fendpar = 1;
        ln.parag = -1;
        ln.next_in_parag = -1;
    }
    // Tab stops are made afresh on every formatting.
    for (int w : members(p_.words))
        p_.words[w].first_partab = -1, p_.words[w].nb_partabs = 0;
    for (int z : members(p_.zones)) {
        stt_zone& zone = p_.zones[z];
        zone.first_fparag = -1;
        if (zone.type != ZONE_TEXT)
            continue;
        std::vector<int> lines;
        for (int l : zone_lines(p_, z))
            if (zone_of_[size_t(l)] < 0) // a line reached twice would loop the walks below
                lines.push_back(l), zone_of_[size_t(l)] = z;
        if (lines.empty())
            continue;
        for (size_t i = 0; i < lines.size(); ++i) {
            previous_[size_t(lines[i])] = i ? lines[i - 1] : -1;
            next_[size_t(lines[i])] = i + 1 < lines.size() ? lines[i + 1] : -1;
        }
        zones_.push_back(z);
        zone_lines_.push_back(std::move(lines));
    }
    formatted_edges();
    mirror(false);
    rotate(false);
    // Paragraph ends known before any rule: empty lines stand alone, each zone's last line ends.
    for (const auto& lines : zone_lines_)
        for (size_t i = 0; i < lines.size(); ++i) {
            line& ln = p_.lines[lines[i]];
            if (i + 1 < lines.size())
                ln.endpar = ln.fendpar = 0;
        }
    for (const auto& lines : zone_lines_)
        for (size_t i = 0; i < lines.size(); ++i)
            if (!has_words(lines[i])) {
                p_.lines[lines[i]].endpar = p_.lines[lines[i]].fendpar = 1;
                if (i)
                    p_.lines[lines[i - 1]].endpar = p_.lines[lines[i - 1]].fendpar = 1;
            }
    int status = 0;
    for (size_t zi = 0; zi < zones_.size() && status == 0; ++zi)
        if (!p_.zones[zones_[zi]].work_flags[0]) {
            if (vek_fo_tabul(p_, pools_, zones_[zi], zone_lines_[zi]) < 0)
                status = fail(p_.error, CODE_TABS);
        }
    // Frames, attached to their zones in line order.
    if (status == 0 && pass(1) < 0)
        status = fail(p_.error, CODE_PASS);
    if (status == 0) {
        for (size_t zi = 0; zi < zones_.size(); ++zi) {
            int last = -1;
            for (int l : zone_lines_[zi]) {
                const int f = fparag_of_[size_t(l)];
                if (f < 0 || f == last)
                    continue;
                pools_.fparags[f].parent = zones_[zi];
                pools_.fparags[f].next_in_parent = -1;
                if (last >= 0)
                    pools_.fparags[last].next_in_parent = f;
                else
                    p_.zones[zones_[zi]].first_fparag = f;
                last = f;
            }
        }
        if (link_lists(1, pools_.fparags) < 0)
            status = fail(p_.error, CODE_LIST_LINK), fail(p_.error, CODE_FRAME_LISTS);
    }
    // Paragraphs inside the frames.
    if (status == 0 && pass(0) < 0)
        status = fail(p_.error, CODE_PASS);
    if (status == 0) {
        for (int f : members(pools_.fparags)) {
            stt_parag& frame = pools_.fparags[f];
            const int firstLine = frame.first_child;
            frame.first_child = -1;
            int last = -1;
            for (int l = firstLine, g = 0; l >= 0 && g <= p_.lines.count; l = next_in_fparag_[size_t(l)], ++g) {
                const int q = p_.lines[l].parag;
                if (q < 0 || q == last)
                    continue;
                pools_.parags[q].parent = f;
                pools_.parags[q].next_in_parent = -1;
                if (last >= 0)
                    pools_.parags[last].next_in_parent = q;
                else
                    frame.first_child = q;
                last = q;
            }
        }
        if (link_lists(0, pools_.parags) < 0)
            status = fail(p_.error, CODE_LIST_LINK), fail(p_.error, CODE_PARAG_LISTS);
    }
    rotate(true);
    mirror(true);
    return status;
}

} // namespace

int vek_fo_parag(Page& p, VekFormatPools& pools)
{
    if (pools.partabs.reserve(16) < 0 || pools.fparags.reserve(32) < 0 || pools.parags.reserve(32) < 0 ||
        pools.pstyles.reserve(16) < 0 || pools.lists.reserve(4) < 0)
        return no_pool(p.error);
    Paragraphs run(p, pools);
    return run.run();
}

} // namespace fo
