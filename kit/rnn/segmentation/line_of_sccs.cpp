#include "line_of_sccs.h"

#include <algorithm>
#include <functional>

namespace common
{

std::ostream& operator<<(std::ostream& out, const BasicBox<int>& b)
{
    return out << "[(" << b.left() << "," << b.top() << ") ; (" << b.right() << "," << b.bottom() << ")]";
}

} // namespace common

namespace ocr
{

using common::BasicBox;
using common::ConnectedComponent;

const double LineOfSCCs::accentDetectionThresholds[2][6]
    = { { 3.0, 2.0, 1.4, 3.0, 1.5, 1.5 }, { 3.0, 1.45, 1.3, 1.65, 1.0, 0.25 } };

namespace
{

BasicBox<double> union_box(const std::vector<ConnectedComponent*>& a, const std::vector<ConnectedComponent*>* b)
{
    bool first = true;
    BasicBox<double> out;
    auto take = [&](const std::vector<ConnectedComponent*>& list) {
        for (const ConnectedComponent* c : list) {
            const BasicBox<int> x = c->get_bounding_box();
            if (first) {
                out = BasicBox<double>(x.right(), x.bottom(), x.left(), x.top());
                first = false;
                continue;
            }
            out.right() = std::max<double>(out.right(), x.right());
            out.bottom() = std::max<double>(out.bottom(), x.bottom());
            out.left() = std::min<double>(out.left(), x.left());
            out.top() = std::min<double>(out.top(), x.top());
        }
    };
    take(a);
    if (b)
        take(*b);
    return out;
}

} // namespace

double box_gap(const BasicBox<double>& a, const BasicBox<double>& b)
{
    const double dx = std::max({ 0.0, b.left() - a.right(), a.left() - b.right() });
    const double dy = std::max({ 0.0, b.top() - a.bottom(), a.top() - b.bottom() });
    return dx + dy;
}

int box_gap(const BasicBox<int>& a, const BasicBox<int>& b)
{
    const int dx = std::max({ 0, b.left() - a.right(), a.left() - b.right() });
    const int dy = std::max({ 0, b.top() - a.bottom(), a.top() - b.bottom() });
    return dx + dy;
}

BasicBox<double> LineOfSCCs::bounding_box() const { return union_box(sccs, &accent_sccs); }
BasicBox<double> LineOfSCCs::bounding_box_no_accents() const { return union_box(sccs, nullptr); }

int LineOfSCCs::nb_pixels() const
{
    int n = 0;
    for (const ConnectedComponent* c : sccs)
        n += c->nb_pixels();
    return n;
}

int LineOfSCCs::nb_pixels_square() const
{
    // Wrapping 32-bit sum, done unsigned so that a huge page cannot overflow a signed integer.
    uint32_t n = 0;
    for (const ConnectedComponent* c : sccs) {
        const uint32_t p = uint32_t(c->nb_pixels());
        n += p * p;
    }
    return int(n);
}

double LineOfSCCs::max_atom_height() const
{
    double h = 0;
    for (const ConnectedComponent* c : sccs) {
        const BasicBox<int> b = c->get_bounding_box();
        h = std::max<double>(h, b.bottom() - b.top());
    }
    return h;
}

int LineOfSCCs::max_atom_nb_pixels() const
{
    int n = 0;
    for (const ConnectedComponent* c : sccs)
        n = std::max(n, c->nb_pixels());
    return n;
}

double LineOfSCCs::distance_of_bounding_boxes_no_accent(const LineOfSCCs& other) const
{
    return box_gap(bounding_box_no_accents(), other.bounding_box_no_accents());
}

double LineOfSCCs::distance_in_y(const LineOfSCCs& other) const
{
    const BasicBox<double> a = bounding_box_no_accents(), b = other.bounding_box_no_accents();
    return std::max({ 0.0, b.top() - a.bottom(), a.top() - b.bottom() });
}

double LineOfSCCs::distance_no_accent(const ConnectedComponent* c) const
{
    if (sccs.empty())
        return 3.4028234663852886e38;
    const BasicBox<int> cb = c->get_bounding_box();
    std::vector<int> gaps;
    gaps.reserve(sccs.size());
    size_t nearest = 0;
    for (size_t i = 0; i < sccs.size(); ++i) {
        gaps.push_back(box_gap(sccs[i]->get_bounding_box(), cb));
        if (gaps[i] < gaps[nearest])
            nearest = i;
    }
    double best = sccs[nearest]->L1_distance(*c);
    for (size_t i = 0; i < sccs.size(); ++i)
        if (gaps[i] < best) {
            const double d = sccs[i]->L1_distance(*c);
            if (d < best)
                best = d;
        }
    return best;
}

double LineOfSCCs::distance_no_accent(const LineOfSCCs& other) const
{
    double best = 3.4028234663852886e38;
    if (other.sccs.empty())
        return best;
    const BasicBox<double> ob = other.bounding_box_no_accents();
    const BasicBox<int> o(int(ob.right()), int(ob.bottom()), int(ob.left()), int(ob.top()));
    for (const ConnectedComponent* m : sccs)
        if (box_gap(m->get_bounding_box(), o) < best) {
            const double x = other.distance_no_accent(m);
            if (x < best)
                best = x;
        }
    return best;
}

void LineOfSCCs::split_accent_line_between_2_lines(LineOfSCCs& line1, LineOfSCCs& line2)
{
    for (auto* list : { &sccs, &accent_sccs })
        for (ConnectedComponent* c : *list) {
            const double d1 = line1.distance_no_accent(c), d2 = line2.distance_no_accent(c);
            (d2 > d1 ? line1 : line2).accent_sccs.push_back(c);
        }
    sccs.clear();
    accent_sccs.clear();
}

bool LineOfSCCs::is_line_made_of_noise() const { return max_atom_nb_pixels() <= 9; }

bool LineOfSCCs::is_accent_line(const LineOfSCCs& main, double h, std::ostream* log) const
{
    const double* T = accentDetectionThresholds[script_type == SCRIPT_THAI ? 1 : 0];
    auto say = [&](auto&&... parts) {
        if (log) {
            ((*log) << ... << parts);
            (*log) << std::endl;
        }
    };
    const int PA = nb_pixels(), PM = main.nb_pixels();
    const BasicBox<double> Ab = bounding_box_no_accents(), Mb = main.bounding_box_no_accents();
    const double H = Mb.bottom() - Mb.top();
    say("testing if line ", *this, " is an accent line of ", main);
    if (T[0] * PA > PM) {
        say(" > accent line has too many pixels ", PA, " * ", T[0], " vs ", PM);
        return false;
    }
    const bool noisy = max_atom_nb_pixels() < 10;
    if (noisy)
        say("> is a noisy line ");
    if (log && 0.5 * h > H)
        say("> main line too small ", H, " vs 0.5 * ", h);
    const BasicBox<double> a = bounding_box(), m = main.bounding_box();
    const double cA = (a.top() + a.bottom()) / 2, cM = (m.top() + m.bottom()) / 2;
    const double t = cM > cA ? T[4] : T[5];
    if (!noisy) {
        const double g = box_gap(Ab, Mb);
        if (g > H * t) {
            say("> accent line too far ", g / H, " > ", t);
            return false;
        }
        const double d = distance_no_accent(main);
        if (d > H * t) {
            say("> accent line too far (accurate)", d / H, " > ", t);
            return false;
        }
    }
    const double aA = double(nb_pixels_square()) / PA, aM = double(main.nb_pixels_square()) / PM;
    if (T[1] * aA > aM) {
        say("> average size of atoms too big ", aA, " * ", T[1], " vs ", aM);
        return false;
    }
    if (T[2] * max_atom_height() > main.max_atom_height()) {
        say("> max atom height too big ", max_atom_height(), " * ", T[2], " vs ", main.max_atom_height());
        return false;
    }
    if (T[3] * max_atom_nb_pixels() > main.max_atom_nb_pixels()) {
        say("> max atom size too big ", max_atom_nb_pixels(), " * ", T[3], " vs ", main.max_atom_nb_pixels());
        return false;
    }
    say("is an accent line !");
    return true;
}

void LineOfSCCs::merge_with_accent_line(const LineOfSCCs& accent)
{
    accent_sccs.insert(accent_sccs.end(), accent.sccs.begin(), accent.sccs.end());
    accent_sccs.insert(accent_sccs.end(), accent.accent_sccs.begin(), accent.accent_sccs.end());
}

void LineOfSCCs::sort_and_uniquify_sccs()
{
    std::sort(sccs.begin(), sccs.end(), std::less<ConnectedComponent*>());
    sccs.erase(std::unique(sccs.begin(), sccs.end()), sccs.end());
}

std::ostream& operator<<(std::ostream& out, const LineOfSCCs& line)
{
    return out << "[bbox = " << line.bounding_box() << " nb atoms = " << line.nb_atoms() << "]";
}

} // namespace ocr
