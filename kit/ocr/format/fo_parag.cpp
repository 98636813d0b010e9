// Paragraphs of the text zones: tab stops and leaders first, then list items, then the lines
// grouped into paragraphs (each in a paragraph frame of its own), their styles (alignment,
// margins, indent, line height, font, colours, tab stops), shared between paragraphs of like
// look, headings, and the lists that chain consecutive items.
#include "fo_common.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <map>

namespace fo {

namespace {

constexpr int kTolerance = 12; // pixels, whatever the resolution
constexpr int16_t kLeft = 1, kRight = 2, kJustified = 3, kCentred = 4;
constexpr int16_t kLeaderNone = 0, kLeaderDots = 1, kLeaderUnderscores = 3;
constexpr int16_t kTypeOrdinary = 0, kTypeHeading = 1, kTypeListItem = 2;
constexpr int16_t kListBulleted = 1, kListNumbered = 2;
constexpr int16_t kStyleBullet = 1, kStyleHollow = 2, kStyleDecimal = 4, kStyleRomanLower = 6, kStyleRomanUpper = 7,
                  kStyleLetterLower = 8, kStyleLetterUpper = 9;

std::u16string word_text(const Page& p, int w)
{
    std::u16string s;
    for (int b : word_blobs(p, w)) {
        const uint16_t* t = text_of(p.blobs[b]);
        for (int i = 0; i < BLOB_ALTERNATIVE_UNITS && t[i]; ++i)
            s.push_back(char16_t(t[i]));
    }
    return s;
}

struct ListItem {
    int16_t type = 0; // 1 bulleted, 2 numbered
    int16_t style = 0;
    uint16_t bullet = 0;
    int16_t number = 0;
    uint16_t post = 0;
};

int roman(const std::u16string& s)
{
    static const std::map<char16_t, int> value = {{'i', 1}, {'v', 5}, {'x', 10}, {'l', 50}, {'c', 100}, {'d', 500}, {'m', 1000}};
    int total = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        auto it = value.find(char16_t(s[i] | 0x20));
        if (it == value.end())
            return -1;
        auto next = i + 1 < s.size() ? value.find(char16_t(s[i + 1] | 0x20)) : value.end();
        total += next != value.end() && next->second > it->second ? -it->second : it->second;
    }
    return total;
}

// The list item a line's first word marks, if any.
ListItem list_item(const std::u16string& t)
{
    ListItem item;
    if (t == u"\u2022" || t == u"\u00B7" || t == u"\u25AA" || t == u"\u25CF") {
        item.type = kListBulleted, item.style = kStyleBullet, item.bullet = 0x2022;
        return item;
    }
    if (t == u"o" || t == u"\u25A1" || t == u"\u25CA") {
        item.type = kListBulleted, item.style = kStyleHollow, item.bullet = 'o';
        return item;
    }
    if (t.size() < 2 || (t.back() != '.' && t.back() != ')'))
        return item;
    const std::u16string body = t.substr(0, t.size() - 1);
    item.post = t.back();
    if (std::all_of(body.begin(), body.end(), [](char16_t c) { return c >= '0' && c <= '9'; }) && body.size() <= 3) {
        item.type = kListNumbered, item.style = kStyleDecimal;
        item.number = int16_t(std::stoi(std::string(body.begin(), body.end())));
    } else if (body.size() == 1 && ((body[0] >= 'a' && body[0] <= 'z') || (body[0] >= 'A' && body[0] <= 'Z'))) {
        item.type = kListNumbered;
        item.style = body[0] >= 'a' ? kStyleLetterLower : kStyleLetterUpper;
        item.number = int16_t((body[0] | 0x20) - 'a' + 1);
    } else if (roman(body) > 0) {
        item.type = kListNumbered;
        item.style = (body[0] >= 'a') ? kStyleRomanLower : kStyleRomanUpper;
        item.number = int16_t(roman(body));
    } else {
        item.post = 0;
    }
    return item;
}

// A word made only of dots or only of underscores fills a tab's gap.
int16_t leader_kind(const std::u16string& t)
{
    if (t.size() < 3)
        return kLeaderNone;
    if (std::all_of(t.begin(), t.end(), [](char16_t c) { return c == '.' || c == 0x2026; }))
        return kLeaderDots;
    if (std::all_of(t.begin(), t.end(), [](char16_t c) { return c == '_'; }))
        return kLeaderUnderscores;
    return kLeaderNone;
}

struct Segment {
    std::vector<int> words;
    int x0 = 0, x1 = 0;
    int16_t leader = kLeaderNone; // of the gap before it
};

struct LineInfo {
    int line = -1;
    std::vector<int> words;
    std::vector<Segment> segments; // two or more: a tabbed line
    ListItem item;
    int font = -1;
    int x0 = 0, x1 = 0, top = 0, bottom = 0, baseline = 0;
    bool tabbed() const { return segments.size() >= 2; }
};

struct Description {
    stt_pstyle style;
    std::vector<int> lines; // LineInfo positions
    ListItem item;
    int16_t type = kTypeOrdinary;
};

bool same_style(const stt_pstyle& a, const stt_pstyle& b)
{
    return a.text_align == b.text_align && a.text_indent == b.text_indent && a.margin_left == b.margin_left &&
           a.margin_right == b.margin_right && a.margin_top == b.margin_top && a.margin_bottom == b.margin_bottom &&
           a.line_height == b.line_height && a.font == b.font && a.font_drop == b.font_drop &&
           a.npartabs == b.npartabs && a.first_partab == b.first_partab && a.flow == b.flow &&
           a.fcolor == b.fcolor && a.bcolor == b.bcolor;
}

class Zone {
public:
    Zone(Page& p, VekFormatPools& pools, int z) : p_(p), pools_(pools), z_(z) {}
    int run();

private:
    int dominant(const std::vector<int>& ws, int sblob::*field) const;
    void find_tabs();
    int make_tabs();
    void group();
    int write();
    int style_of(const Description& d, int previous_bottom, int16_t flow);

    Page& p_;
    VekFormatPools& pools_;
    int z_;
    vek_rect f_;
    std::vector<LineInfo> lines_;
    std::vector<Description> parags_;
};

int Zone::dominant(const std::vector<int>& ws, int sblob::*field) const
{
    std::map<int, int> count;
    for (int w : ws)
        for (int b : word_blobs(p_, w))
            ++count[p_.blobs[b].*field];
    int best = -1, n = 0;
    for (auto [v, c] : count)
        if (c > n)
            best = v, n = c;
    return best;
}

void Zone::find_tabs()
{
    for (LineInfo& li : lines_) {
        if (li.words.size() < 2)
            continue;
        const int height = std::max(1, li.bottom - li.top);
        Segment current;
        int16_t pending = kLeaderNone;
        const size_t start = li.item.type ? 1 : 0; // the gap after a list marker is no tab
        for (size_t i = 0; i < li.words.size(); ++i) {
            const int w = li.words[i];
            const word& wd = p_.words[w];
            const int16_t leader = leader_kind(word_text(p_, w));
            if (leader && i > start && i + 1 < li.words.size()) {
                pending = leader;
                continue;
            }
            const bool wide = !current.words.empty() && i > start && wd.rect.x0 - current.x1 >= 2 * height;
            if (!current.words.empty() && (wide || pending)) {
                li.segments.push_back(current);
                current = Segment{};
                current.leader = pending;
            }
            pending = kLeaderNone;
            if (current.words.empty())
                current.x0 = wd.rect.x0;
            current.words.push_back(w);
            current.x1 = wd.rect.x1;
        }
        if (!current.words.empty())
            li.segments.push_back(current);
        if (li.segments.size() < 2)
            li.segments.clear();
    }
}

// One tab stop per segment of a tabbed line, aligned like the segments of the other tabbed lines
// in its column; leader words leave the line unless the leaders are kept.
int Zone::make_tabs()
{
    for (size_t i = 0; i < lines_.size(); ++i) {
        LineInfo& li = lines_[i];
        if (!li.tabbed())
            continue;
        if (i > 0) {
            p_.lines[lines_[i - 1].line].endpar = 1;
            p_.lines[lines_[i - 1].line].fendpar = 1;
        }
        int previous = -1;
        for (size_t k = 0; k < li.segments.size(); ++k) {
            const Segment& s = li.segments[k];
            // The column's alignment over the tabbed lines of the zone.
            std::vector<const Segment*> column;
            for (const LineInfo& o : lines_)
                if (o.segments.size() == li.segments.size())
                    column.push_back(&o.segments[k]);
            auto all = [&](auto value) {
                for (const Segment* c : column)
                    if (std::abs(value(*c) - value(s)) > kTolerance)
                        return false;
                return true;
            };
            int16_t align = kLeft;
            if (k > 0 && column.size() > 1) {
                if (all([](const Segment& x) { return x.x1; }) && !all([](const Segment& x) { return x.x0; }))
                    align = kRight;
                else if (all([](const Segment& x) { return x.x0; }))
                    align = kLeft;
                else if (all([](const Segment& x) { return x.x0 + x.x1; }))
                    align = kCentred;
            } else if (k > 0) {
                const std::u16string t = word_text(p_, s.words.front());
                if (!t.empty() && std::all_of(t.begin(), t.end(), [](char16_t c) { return (c >= '0' && c <= '9') || c == '.' || c == ','; }))
                    align = kRight;
            }
            const int t = pools_.partabs.insert(-2);
            if (t < 0)
                return no_memory(p_.error);
            stt_partab& tab = pools_.partabs[t] = stt_partab{};
            tab.left = int16_t(k == 0 ? f_.x0 : li.segments[k - 1].x1 + 1);
            tab.right = int16_t(align == kLeft && k + 1 < li.segments.size() ? li.segments[k + 1].x0 - 1
                                : align == kLeft                          ? f_.x1
                                                                          : s.x1);
            tab.align = align;
            tab.value = int16_t(align == kLeft ? s.x0 : align == kRight ? s.x1 : (s.x0 + s.x1) / 2);
            tab.padding_left = int16_t(std::max(0, s.x0 - tab.left));
            tab.padding_right = int16_t(std::max(0, tab.right - s.x1));
            tab.leader = s.leader;
            tab.line = li.line;
            tab.word = s.words.front();
            if (previous >= 0)
                pools_.partabs[previous].next_in_pstyle = t;
            previous = t;
            word& first = p_.words[s.words.front()];
            first.first_partab = t;
            first.nb_partabs = 1;
        }
        word& lead = p_.words[li.segments.front().words.front()];
        lead.nb_partabs = int32_t(li.segments.size());
        if (!p_.in->keepTabLeaders)
            for (size_t w = 0; w + 1 < li.words.size(); ++w) {
                const int wi = li.words[w];
                if (!leader_kind(word_text(p_, wi)) || wi == li.words.front())
                    continue;
                bool in_segment = false;
                for (const Segment& s : li.segments)
                    in_segment |= std::find(s.words.begin(), s.words.end(), wi) != s.words.end();
                if (in_segment)
                    continue;
                // Unlink the leader word from its line's word chains.
                word& lw = p_.words[wi];
                line& ln = p_.lines[li.line];
                if (word* l = p_.words.get(lw.left_in_line))
                    l->right_in_line = lw.right_in_line;
                if (word* r = p_.words.get(lw.right_in_line))
                    r->left_in_line = lw.left_in_line;
                for (int x = ln.first_word, n = 0; p_.words.get(x) && n <= p_.words.count; x = p_.words[x].next_in_line, ++n)
                    if (p_.words[x].next_in_line == wi) {
                        p_.words[x].next_in_line = lw.next_in_line;
                        break;
                    }
                if (ln.first_word == wi)
                    ln.first_word = lw.next_in_line;
                --ln.nb_items;
                lw.line = -1;
                lw.left_in_line = lw.right_in_line = lw.next_in_line = -1;
            }
    }
    return 0;
}

void Zone::group()
{
    // Confirm numbered items against their neighbours: a lone "3." in running text is no item.
    for (size_t i = 0; i < lines_.size(); ++i) {
        ListItem& it = lines_[i].item;
        if (it.type != kListNumbered)
            continue;
        bool confirmed = false;
        for (size_t j = 0; j < lines_.size() && !confirmed; ++j)
            if (j != i && lines_[j].item.type == kListNumbered && lines_[j].item.style == it.style &&
                std::abs(lines_[j].item.number - it.number) == 1)
                confirmed = true;
        if (!confirmed)
            it = ListItem{};
    }
    const int zoneWidth = std::max(1, f_.x1 - f_.x0);
    for (size_t i = 0; i < lines_.size(); ++i) {
        const LineInfo& li = lines_[i];
        bool start = parags_.empty();
        if (!start) {
            const LineInfo& prev = lines_[i - 1];
            const Description& d = parags_.back();
            const LineInfo& first = lines_[size_t(d.lines.front())];
            const int height = std::max(1, std::max(prev.bottom - prev.top, li.bottom - li.top));
            const stt_font* pf = pools_.fonts.get(prev.font);
            const stt_font* lf = pools_.fonts.get(li.font);
            const bool font_change = pf && lf && (pf->bold != lf->bold || std::abs(pf->size - lf->size) * 6 > pf->size);
            const bool item_continues = d.item.type && li.x0 > first.x0 + kTolerance / 2;
            start = li.tabbed() || prev.tabbed() || li.item.type || p_.lines[prev.line].endpar ||
                    li.top - prev.bottom > height * 3 / 4 || font_change ||
                    (!item_continues && d.lines.size() > 1 && li.x0 > prev.x0 + kTolerance) ||
                    (!item_continues && (f_.x1 - prev.x1) * 100 > 15 * zoneWidth && !d.item.type) ||
                    (d.item.type && !item_continues);
        }
        if (start) {
            Description d;
            d.item = li.item;
            parags_.push_back(d);
        }
        parags_.back().lines.push_back(int(i));
    }
}

int Zone::style_of(const Description& d, int previous_bottom, int16_t flow)
{
    stt_pstyle s;
    const LineInfo& first = lines_[size_t(d.lines.front())];
    const size_t n = d.lines.size();
    int left = first.x0, right = first.x1;
    for (size_t k = 1; k < n; ++k)
        left = k == 1 ? lines_[size_t(d.lines[k])].x0 : std::min(left, lines_[size_t(d.lines[k])].x0);
    for (int l : d.lines)
        right = std::max(right, lines_[size_t(l)].x1);
    const int left_indent = left - f_.x0, first_offset = first.x0 - f_.x0, right_gap = f_.x1 - right;
    s.margin_left = int16_t(left_indent);
    s.margin_right = int16_t(std::max(0, right_gap));
    s.text_indent = int16_t(first_offset - left_indent);
    s.margin_top = int16_t(std::max(0, first.top - previous_bottom));
    int gaps = 0;
    for (size_t k = 1; k < n; ++k)
        gaps += lines_[size_t(d.lines[k])].baseline - lines_[size_t(d.lines[k - 1])].baseline;
    s.line_height = int16_t(n > 1 ? gaps / int(n - 1) : first.bottom - first.top);
    // Alignment.
    int16_t align = 0;
    if (first.tabbed()) {
        align = kLeft;
    } else if (n == 1) {
        align = kLeft;
    } else {
        bool left_ok = true;
        for (size_t k = 1; k < n; ++k)
            left_ok &= lines_[size_t(d.lines[k])].x0 - f_.x0 - left_indent <= kTolerance;
        if (left_ok)
            align = kLeft;
        size_t right_ok = 0;
        while (right_ok < n && f_.x1 - lines_[size_t(d.lines[right_ok])].x1 - right_gap <= kTolerance)
            ++right_ok;
        if (right_ok > 1) {
            if (right_ok + 1 >= n && align == kLeft)
                align = kJustified;
            else if (right_ok == n)
                align |= kRight;
        }
        if (align == 0 || (n == 2 && align == kLeft && first_offset != left_indent)) {
            long c = 0;
            for (int l : d.lines)
                c += (lines_[size_t(l)].x0 + lines_[size_t(l)].x1) / 2;
            c /= long(n);
            bool centred = !d.item.type;
            for (int l : d.lines)
                centred &= std::labs(2 * c - lines_[size_t(l)].x0 - lines_[size_t(l)].x1) <= kTolerance;
            if (centred)
                align = kCentred;
        }
        if (align == 0)
            align = kLeft;
    }
    s.text_align = align;
    std::vector<int> ws;
    for (int l : d.lines)
        ws.insert(ws.end(), lines_[size_t(l)].words.begin(), lines_[size_t(l)].words.end());
    std::map<int, int> fonts;
    for (int w : ws)
        for (int b : word_blobs(p_, w))
            if (!(p_.blobs[b].style & BLOB_DROPCAP))
                ++fonts[p_.blobs[b].font];
    int best = 0;
    for (auto [f, c] : fonts)
        if (c > best)
            best = c, s.font = f;
    s.fcolor = dominant(ws, &sblob::fcolor);
    s.bcolor = dominant(ws, &sblob::bcolor);
    if (!first.words.empty()) {
        const word& lead = p_.words[first.words.front()];
        if (first.tabbed()) {
            s.first_partab = lead.first_partab;
            s.npartabs = lead.nb_partabs;
        }
    }
    s.flow = flow;
    for (int i : members(pools_.pstyles))
        if (same_style(pools_.pstyles[i], s))
            return i;
    const int i = pools_.pstyles.insert(-2);
    if (i < 0)
        return no_memory(p_.error);
    pools_.pstyles[i] = s;
    return i;
}

int Zone::write()
{
    // The page's body font: the one most blobs use.
    int body = -1, most = -1;
    for (int f : members(pools_.fonts))
        if (pools_.fonts[f].blob_count > most)
            most = pools_.fonts[f].blob_count, body = f;
    const stt_font* bodyFont = pools_.fonts.get(body);
    int previous_bottom = f_.y0, last_frame = -1;
    int list = -1, list_last = -1;
    ListItem list_item_kind;
    int16_t expected = 0;
    for (const Description& d : parags_) {
        const int fp = pools_.fparags.insert(-2), pp = pools_.parags.insert(-2);
        if (fp < 0 || pp < 0)
            return no_memory(p_.error);
        stt_parag frame, parag;
        vek_rect box;
        for (int l : d.lines)
            box = unite(box, p_.lines[lines_[size_t(l)].line].rect);
        frame.rect = parag.rect = box;
        frame.parent = z_;
        parag.parent = fp;
        frame.first_child = pp;
        parag.first_child = lines_[size_t(d.lines.front())].line;
        frame.nlines = parag.nlines = int32_t(d.lines.size());
        frame.number = parag.number = d.item.number;
        // Headings: at most two lines set bolder or larger than the body.
        int16_t type = kTypeOrdinary;
        const int style0 = style_of(d, previous_bottom, 0);
        const int style1 = style_of(d, previous_bottom, 1);
        if (style0 < 0 || style1 < 0)
            return -1;
        const stt_font* font = pools_.fonts.get(pools_.pstyles[style0].font);
        if (d.lines.size() <= 2 && !d.item.type && font && bodyFont && pools_.pstyles[style0].font != body &&
            ((font->bold && !bodyFont->bold) || font->size * 10 >= bodyFont->size * 12))
            type = kTypeHeading;
        frame.pstyle = style1;
        parag.pstyle = style0;
        frame.type = parag.type = type;
        // Lists: consecutive items of like kind.
        if (d.item.type) {
            const bool continues = list >= 0 && d.item.type == list_item_kind.type && d.item.style == list_item_kind.style &&
                                   (d.item.type == kListBulleted || d.item.number == expected);
            if (!continues) {
                list = pools_.lists.insert(-2);
                if (list < 0)
                    return no_memory(p_.error);
                stt_vlist& v = pools_.lists[list] = stt_vlist{};
                v.rect = box;
                v.type = d.item.type == kListBulleted ? kListBulleted : kListNumbered;
                v.style = d.item.style;
                v.bullet = d.item.type == kListBulleted ? d.item.bullet : 0;
                v.number_start = d.item.type == kListBulleted ? 0 : d.item.number;
                v.number_post = d.item.type == kListBulleted ? 0 : d.item.post;
                v.orientation = p_.zones[z_].text_direction;
                v.first_item = pp;
                list_last = -1;
                list_item_kind = d.item;
            }
            stt_vlist& v = pools_.lists[list];
            v.rect = unite(v.rect, box);
            ++v.nitems;
            frame.type = parag.type = kTypeListItem;
            frame.list = parag.list = list;
            parag.prev_in_list = list_last;
            frame.prev_in_list = list_last >= 0 ? pools_.parags[list_last].parent : -1;
            if (list_last >= 0) {
                pools_.parags[list_last].next_in_list = pp;
                pools_.fparags[pools_.parags[list_last].parent].next_in_list = fp;
            }
            list_last = pp;
            expected = int16_t(d.item.number + 1);
        } else {
            list = -1;
        }
        pools_.fparags[fp] = frame;
        pools_.parags[pp] = parag;
        if (last_frame >= 0)
            pools_.fparags[last_frame].next_in_parent = fp;
        else
            p_.zones[z_].first_fparag = fp;
        last_frame = fp;
        // The lines of the paragraph.
        for (size_t k = 0; k < d.lines.size(); ++k) {
            line& ln = p_.lines[lines_[size_t(d.lines[k])].line];
            ln.parag = pp;
            ln.next_in_parag = k + 1 < d.lines.size() ? lines_[size_t(d.lines[k + 1])].line : -1;
            ln.endpar = ln.fendpar = k + 1 == d.lines.size() ? 1 : 0;
        }
        previous_bottom = box.y1;
    }
    return 0;
}

int Zone::run()
{
    const stt_zone& zone = p_.zones[z_];
    f_ = {int16_t(zone.rect.x0 + zone.new_delta[0]), int16_t(zone.rect.x1 + zone.new_delta[1]),
          int16_t(zone.rect.y0 + zone.new_delta[2]), int16_t(zone.rect.y1 + zone.new_delta[3])};
    int previous_baseline = -1;
    for (int l : zone_lines(p_, z_)) {
        LineInfo li;
        li.line = l;
        li.words = line_words(p_, l);
        line& ln = p_.lines[l];
        li.x0 = ln.rect.x0, li.x1 = ln.rect.x1, li.top = ln.rect.y0, li.bottom = ln.rect.y1, li.baseline = ln.origin_y;
        ln.gap = int16_t(previous_baseline < 0 ? 0 : std::max(1, ln.origin_y - previous_baseline));
        previous_baseline = ln.origin_y;
        ln.endpar = ln.fendpar = 0;
        if (!li.words.empty())
            li.item = list_item(word_text(p_, li.words.front()));
        std::map<int, int> fonts;
        for (int w : li.words)
            for (int b : word_blobs(p_, w))
                ++fonts[p_.blobs[b].font];
        int best = 0;
        for (auto [f, c] : fonts)
            if (c > best)
                best = c, li.font = f;
        lines_.push_back(std::move(li));
    }
    if (lines_.empty())
        return 0;
    find_tabs();
    if (make_tabs() < 0)
        return -1;
    group();
    return write();
}

} // namespace

int vek_fo_parag(Page& p, VekFormatPools& pools)
{
    if (pools.partabs.reserve(16) < 0 || pools.fparags.reserve(32) < 0 || pools.parags.reserve(32) < 0 ||
        pools.pstyles.reserve(16) < 0 || pools.lists.reserve(4) < 0)
        return no_pool(p.error);
    for (int l : members(p.lines)) {
        line& ln = p.lines[l];
        ln.parag = -1;
        ln.next_in_parag = -1;
    }
    for (int z : members(p.zones)) {
        stt_zone& zone = p.zones[z];
        zone.first_fparag = -1;
        if (zone.type != ZONE_TEXT || zone.text_direction == 1)
            continue;
        Zone run(p, pools, z);
        if (run.run() < 0)
            return -1;
    }
    return 0;
}

} // namespace fo
