// Section and column detection: a projection cut of the zones' formatted rectangles. Zones
// sorted by top are cut into sections wherever the next zone starts at or below everything above
// it; the zones of a section sorted by left are cut into columns the same way. A column is kept
// only when its zones form one clean column; otherwise zones are taken out of the analysis one
// at a time, up to four. Neighbouring sections whose columns line up are merged.
#include "fo_common.h"
#include "fo_format.h"

#include <algorithm>

namespace {

struct VEKZone {
    int id = -1;
    int left = 0, right = 0, top = 0, bottom = 0;
    int type = -1;
    int weight = 0, overlap = 0, surface = 0;
};

struct Col : VEKZone {
    std::vector<VEKZone> zones;
};

struct Section {
    std::vector<VEKZone> zones; // zones of no column
    std::vector<Col> columns;
    int left = 0, right = 0, top = 0, bottom = 0;
    int removals = 0;
    int images_pending = 1;
};

constexpr int kMaxRemovals = 4;

bool by_top(const VEKZone& a, const VEKZone& b) { return a.top != b.top ? a.top < b.top : a.id < b.id; }
bool by_left(const VEKZone& a, const VEKZone& b) { return a.left != b.left ? a.left < b.left : a.id < b.id; }
bool by_weight(const VEKZone& a, const VEKZone& b)
{
    if (a.weight != b.weight)
        return a.weight < b.weight;
    if (a.surface != b.surface)
        return a.surface > b.surface;
    return a.id < b.id;
}

// Cuts sorted elements into groups wherever the next one starts at or beyond the largest end so far.
template <class T, class Start, class End>
std::vector<std::vector<T>> cut(const std::vector<T>& sorted, Start start, End end)
{
    std::vector<std::vector<T>> groups;
    for (const T& z : sorted) {
        if (groups.empty() || start(z) >= end(groups.back()))
            groups.push_back({});
        groups.back().push_back(z);
    }
    return groups;
}

template <class T>
void calculate_weights(std::vector<T>& items)
{
    for (T& a : items) {
        a.weight = a.overlap = 0;
        a.surface = (a.right - a.left) * (a.bottom - a.top);
        for (const T& b : items) {
            if (a.right >= b.left && b.right >= a.left)
                ++a.weight;
            if (!(a.top >= b.bottom || b.top >= a.bottom))
                ++a.overlap;
        }
    }
    std::sort(items.begin(), items.end(), [](const T& x, const T& y) { return by_weight(x, y); });
}

template <class T>
void set_union(T& target, const VEKZone& z, bool& first)
{
    if (first) {
        target.left = z.left, target.right = z.right, target.top = z.top, target.bottom = z.bottom;
        first = false;
        return;
    }
    target.left = std::min(target.left, z.left), target.right = std::max(target.right, z.right);
    target.top = std::min(target.top, z.top), target.bottom = std::max(target.bottom, z.bottom);
}

void column_coordinates(Col& c)
{
    bool first = true;
    for (const VEKZone& z : c.zones)
        set_union(c, z, first);
}

void section_coordinates(Section& s)
{
    if (s.columns.empty())
        return;
    bool first = true;
    for (Col& c : s.columns) {
        if (!c.zones.empty())
            column_coordinates(c);
        set_union(s, c, first);
    }
    for (const VEKZone& z : s.zones)
        set_union(s, z, first);
}

void move_zone(std::vector<VEKZone>& from, std::vector<VEKZone>& to, int id)
{
    auto it = std::find_if(from.begin(), from.end(), [&](const VEKZone& z) { return z.id == id; });
    if (it != from.end()) {
        to.push_back(*it);
        from.erase(it);
    }
}

int find_columns(Section& s, std::vector<VEKZone>& work, const ZoneList& zones)
{
    for (;;) {
        s.columns.clear();
        std::vector<VEKZone> sorted = work;
        std::stable_sort(sorted.begin(), sorted.end(), by_left);
        for (auto& g : cut(sorted, [](const VEKZone& z) { return z.left; },
                           [](const std::vector<VEKZone>& g) {
                               int m = g.front().right;
                               for (const auto& z : g)
                                   m = std::max(m, z.right);
                               return m;
                           })) {
            Col c;
            c.zones = std::move(g);
            s.columns.push_back(std::move(c));
        }
        bool redo = false;
        for (Col& c : s.columns) {
            calculate_weights(c.zones);
            const int n = int(c.zones.size());
            const bool clean = std::none_of(c.zones.begin(), c.zones.end(), [](const VEKZone& z) { return z.overlap > 1; }) &&
                               std::any_of(c.zones.begin(), c.zones.end(), [&](const VEKZone& z) { return z.weight == n; });
            if (clean) {
                std::stable_sort(c.zones.begin(), c.zones.end(), by_top);
                continue;
            }
            if (s.images_pending) {
                s.images_pending = 0;
                for (size_t i = 0; i < work.size();)
                    if (work[i].type == ZONE_GRAPHIC) {
                        s.zones.push_back(work[i]);
                        work.erase(work.begin() + long(i));
                        ++s.removals;
                    } else {
                        ++i;
                    }
            } else {
                const VEKZone& last = c.zones.back();
                const stt_zone* z = zones.get(last.id);
                if (z && z->rect_overlap)
                    s.removals = kMaxRemovals;
                else {
                    move_zone(work, s.zones, last.id);
                    ++s.removals;
                }
            }
            if (s.removals >= kMaxRemovals) {
                s.columns.clear();
                for (auto it = work.rbegin(); it != work.rend(); ++it)
                    s.zones.push_back(*it);
                work.clear();
                return -1;
            }
            redo = true;
            break;
        }
        if (!redo)
            return 0;
    }
}

void remove_columns(Section& s)
{
    for (Col& c : s.columns)
        for (const VEKZone& z : c.zones)
            s.zones.push_back(z);
    s.columns.clear();
}

// Merges b into a when their columns line up; a is left unchanged otherwise.
bool merge(Section& a, const Section& b)
{
    Section merged = a;
    for (const Col& c : b.columns)
        merged.columns.push_back(c);
    for (Col& c : merged.columns) {
        c.weight = 0;
        for (const Col& d : merged.columns)
            if (c.right >= d.left && d.right >= c.left)
                ++c.weight;
    }
    if (std::any_of(merged.columns.begin(), merged.columns.end(), [](const Col& c) { return c.weight > 2; }))
        return false;
    std::stable_sort(merged.columns.begin(), merged.columns.end(), [](const Col& x, const Col& y) { return by_left(x, y); });
    for (size_t i = 0; i < merged.columns.size(); ++i) {
        Col& c = merged.columns[i];
        if (c.weight != 2 || i + 1 >= merged.columns.size())
            continue;
        Col& next = merged.columns[i + 1];
        c.zones.insert(c.zones.end(), next.zones.begin(), next.zones.end());
        std::stable_sort(c.zones.begin(), c.zones.end(), by_top);
        c.left = std::min(c.left, next.left), c.right = std::max(c.right, next.right);
        c.top = std::min(c.top, next.top), c.bottom = std::max(c.bottom, next.bottom);
        c.weight = 1;
        merged.columns.erase(merged.columns.begin() + long(i) + 1);
    }
    merged.zones.insert(merged.zones.end(), b.zones.begin(), b.zones.end());
    section_coordinates(merged);
    a = std::move(merged);
    return true;
}

// 1 with the sections found, 0 when the page has vertical text.
int detection(const ZoneList& zones, std::vector<Section>& sections)
{
    std::vector<VEKZone> work;
    for (int z : fo::members(zones)) {
        const stt_zone& zone = zones[z];
        VEKZone v;
        v.id = z;
        v.left = zone.rect.x0 + zone.new_delta[0];
        v.right = zone.rect.x1 + zone.new_delta[1];
        v.top = zone.rect.y0 + zone.new_delta[2];
        v.bottom = zone.rect.y1 + zone.new_delta[3];
        v.type = zone.type;
        if (zone.type != ZONE_GRAPHIC && zone.text_direction == 1)
            return 0;
        work.push_back(v);
    }
    if (work.empty()) {
        sections.push_back({});
        return 1;
    }
    std::stable_sort(work.begin(), work.end(), by_top);
    for (auto& g : cut(work, [](const VEKZone& z) { return z.top; },
                       [](const std::vector<VEKZone>& g) {
                           int m = g.front().bottom;
                           for (const auto& z : g)
                               m = std::max(m, z.bottom);
                           return m;
                       })) {
        Section s;
        std::vector<VEKZone> zonesOf = std::move(g);
        find_columns(s, zonesOf, zones);
        section_coordinates(s);
        sections.push_back(std::move(s));
    }
    if (std::any_of(sections.begin(), sections.end(), [](const Section& s) { return s.columns.empty(); })) {
        for (Section& s : sections)
            remove_columns(s);
        return 1;
    }
    for (size_t i = 0; i + 1 < sections.size();) {
        if (merge(sections[i], sections[i + 1]))
            sections.erase(sections.begin() + long(i) + 1);
        else
            ++i;
    }
    return 1;
}


} // namespace

int vek_fo_sections(ZoneList* zones, SectionPool* sections, ColumnPool* columns)
{
    if (!zones || !sections || !columns)
        return -1;
    try {
        std::vector<Section> found;
        const int status = detection(*zones, found);
        if (status == 0) {
            found.assign(1, Section{});
            for (int z : fo::members(*zones))
                found[0].zones.push_back(VEKZone{z});
        }
        for (const Section& s : found) {
            const int si = sections->insert(-2);
            if (si < 0)
                return -1;
            section& sr = (*sections)[si] = section{};
            if (status == 1)
                sr.rect = {int16_t(s.left), int16_t(s.right), int16_t(s.top), int16_t(s.bottom)};
            for (const VEKZone& z : s.zones) {
                stt_zone& zone = (*zones)[z.id];
                zone.next_in_section = -1;
                if (sr.last_zone >= 0)
                    (*zones)[sr.last_zone].next_in_section = z.id;
                else
                    sr.first_zone = z.id;
                sr.last_zone = z.id;
                ++sr.nb_zones;
            }
            for (const Col& c : s.columns) {
                if (c.zones.empty())
                    continue;
                const int ci = columns->insert(-2);
                if (ci < 0)
                    return -1;
                column& cr = (*columns)[ci] = column{};
                section& owner = (*sections)[si];
                cr.rect = {int16_t(c.left), int16_t(c.right), int16_t(c.top), int16_t(c.bottom)};
                if (owner.last_column >= 0)
                    (*columns)[owner.last_column].next_in_section = ci;
                else
                    owner.first_column = ci;
                owner.last_column = ci;
                ++owner.nb_columns;
                for (const VEKZone& z : c.zones) {
                    column& col = (*columns)[ci];
                    (*zones)[z.id].next_in_column = -1;
                    if (col.last_zone >= 0)
                        (*zones)[col.last_zone].next_in_column = z.id;
                    else
                        col.first_zone = z.id;
                    col.last_zone = z.id;
                    ++col.nb_zones;
                }
            }
        }
        return 0;
    } catch (...) {
        return -1;
    }
}
