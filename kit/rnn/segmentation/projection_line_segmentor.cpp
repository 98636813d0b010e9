#include "projection_line_segmentor.h"
#include "rnn_error.h"

#include "histogram_of_sccs.h"

#include "base/basic_exception.h"
#include "image/image_file.h"

#include <algorithm>
#include <boost/filesystem/fstream.hpp>
#include <boost/make_shared.hpp>
#include <climits>
#include <cmath>
#include <memory>
#include <unordered_set>

namespace ocr
{

using common::BasicBox;
using common::ConnectedComponent;

namespace
{

// Above this many components the diagrams would be too large to be of use.
constexpr size_t kMaxComponentsForDiagrams = 10000;

std::unique_ptr<boost::filesystem::ofstream> open_log(const boost::filesystem::path& path)
{
    auto log = std::make_unique<boost::filesystem::ofstream>(path);
    if (!*log)
        throw common::KitError("cannot write the segmentation log " + path.string());
    return log;
}

BasicBox<double> as_double(const BasicBox<int>& b)
{
    return BasicBox<double>(b.right(), b.bottom(), b.left(), b.top());
}

} // namespace

bool SortConnectedComponentsRightToLeft::operator()(const ConnectedComponent* a, const ConnectedComponent* b) const
{
    const BasicBox<int> x = a->get_bounding_box(), y = b->get_bounding_box();
    return (x.left() + x.right()) / 2 < (y.left() + y.right()) / 2;
}

ProjectionLineSegmentor::ProjectionLineSegmentor(const ProjectionLineSegmentor& o)
    : ocr_rnn::TextSegmentor(o)
    , debug_log_dir_(o.debug_log_dir_)
    , in_line_ratio(o.in_line_ratio)
    , print_lines(o.print_lines)
    , initialised(o.initialised)
{
}

boost::shared_ptr<ocr_rnn::TextSegmentor> ProjectionLineSegmentor::clone(bool) const
{
    return boost::make_shared<ProjectionLineSegmentor>(*this);
}

boost::shared_ptr<common::RessourcesManager> ProjectionLineSegmentor::create_resources_manager() const
{
    return boost::make_shared<common::RessourcesManager>();
}

boost::filesystem::path ProjectionLineSegmentor::debug_path(const std::string& name) const
{
    return ocr_rnn::absolute_debug_directory(debug_log_dir_) / name;
}

ocr_rnn::SegmentedText* ProjectionLineSegmentor::segment(const common::Image& grey, const common::Image& binarized,
    const common::Language& language, common::ProgressMonitor&, MetaData&) const
{
    if (!initialised)
        throw common::KitError("the ProjectionLineSegmentor was asked to segment before init");
    if (!std::isfinite(in_line_ratio))
        throw common::KitError("the ProjectionLineSegmentor's in_line_ratio is not a finite number");
    if (grey.width() != binarized.width() || grey.height() != binarized.height())
        throw ocr::RnnError(ocr::RnnFailure::InputRefused,
            "the grey and binarized pages given to the ProjectionLineSegmentor differ in size");
    lines.clear();
    text.clear();
    components.reset();
    components = boost::make_shared<common::ConnectedComponentsOfImage>(binarized, true);
    const bool diagrams = print_lines && components->components().size() < kMaxComponentsForDiagrams;

    make_lines(language);
    lines.sort();
    if (diagrams) {
        populate_result(grey, binarized);
        text.export_to_dia(debug_path("after_make_lines.dia"));
    }
    merge_lines_of_accents();
    remove_oversized_SCCs();
    remove_noise();
    lines.sort();
    sort_lines();
    populate_result(grey, binarized);
    if (diagrams)
        text.export_to_dia(debug_path("result.dia"));
    return &text;
}

std::vector<ConnectedComponent*>& ProjectionLineSegmentor::new_line(
    double coordinate, const common::Language& language) const
{
    const auto script = int(language) == common::THAI ? LineOfSCCs::SCRIPT_THAI : LineOfSCCs::SCRIPT_DEFAULT;
    lines.emplace_back(coordinate, script);
    return lines.back().sccs;
}

void ProjectionLineSegmentor::make_lines(const common::Language& language) const
{
    std::unique_ptr<boost::filesystem::ofstream> file;
    if (print_lines)
        file = open_log(debug_path("make_lines.log"));
    std::ostream* log = file.get();

    HistogramOfSCCs histogram;
    for (ConnectedComponent* c : components->components())
        histogram.add(c);
    using CellId = HistogramOfSCCs::CellId;
    auto push = [&](std::vector<ConnectedComponent*>& line, ConnectedComponent* s, int shown_sum) {
        line.push_back(s);
        if (log)
            *log << " push, sum = " << shown_sum << " - " << s->get_bounding_box();
    };
    for (;;) {
        histogram.update();
        if (histogram.empty())
            break;
        const CellId peak = histogram.get_max();
        const double coordinate = histogram.get_coordinate(peak);
        if (log)
            *log << "\ncreating line, with max cell at coordinate: " << coordinate << std::endl;
        std::vector<ConnectedComponent*>& line = new_line(coordinate, language);
        // A ratio above 1 or a huge peak must not overflow the integer threshold.
        const double scaled = histogram.nb_pixels(peak) * in_line_ratio;
        const int threshold = scaled >= 1 ? (scaled >= double(INT_MAX) ? INT_MAX : int(scaled)) : 1;
        if (log)
            *log << "max nb pix = " << histogram.nb_pixels(peak) << " threshold  = " << threshold << std::endl
                 << "serching sccs backwrds " << std::endl;

        struct State {
            bool crossed = false;
            double t = 0;
            long long sum = 0;
        };
        auto crossing = [&](State& st, CellId c) {
            if (!st.crossed && histogram.nb_pixels(c) < threshold) {
                st.crossed = true;
                st.t = histogram.get_coordinate(c);
                st.sum = histogram.nb_pixels(c);
                if (log)
                    *log << std::endl
                         << "reach threshold at coordinate : " << st.t << " running sum is : " << st.sum << std::endl;
            }
            if (st.crossed && st.sum <= 0) {
                if (log)
                    *log << "breaking" << std::endl;
                return true;
            }
            return false;
        };

        State back;
        for (CellId c = peak; !c.is_null(); c = histogram.get_previous_cell(c)) {
            if (crossing(back, c))
                break;
            for (auto it = histogram.begin_scc_starting_here(c); it != histogram.end_scc_starting_here(c); ++it) {
                ConnectedComponent* s = *it;
                if (back.crossed && !(s->get_bounding_box().bottom() > back.t))
                    continue;
                push(line, s, int(back.sum));
                back.sum -= s->nb_pixels();
            }
        }
        if (log)
            *log << std::endl << "serching sccs forward " << std::endl;
        State forward;
        for (CellId c = peak; !c.is_null(); c = histogram.get_next_cell(c)) {
            if (crossing(forward, c))
                break;
            if (!forward.crossed)
                line.insert(line.end(), histogram.begin_scc_starting_here(c), histogram.end_scc_starting_here(c));
            for (auto it = histogram.begin_scc_ending_here(c); it != histogram.end_scc_ending_here(c); ++it) {
                ConnectedComponent* s = *it;
                if (forward.crossed && !(s->get_bounding_box().top() < forward.t))
                    continue;
                line.push_back(s);
                forward.sum -= s->nb_pixels();
                if (log)
                    *log << " push, sum = " << forward.sum << " - " << s->get_bounding_box();
            }
        }
        // Every pass must consume something, or the loop would never end: should both searches
        // stop at once, the peak cell's own components form the line.
        if (line.empty()) {
            line.insert(line.end(), histogram.begin_scc_starting_here(peak), histogram.end_scc_starting_here(peak));
            line.insert(line.end(), histogram.begin_scc_ending_here(peak), histogram.end_scc_ending_here(peak));
        }
        if (line.empty())
            throw common::KitError("the projection profile holds a cell without components");
        lines.back().sort_and_uniquify_sccs();
        for (ConnectedComponent* c : lines.back().sccs)
            histogram.remove(c);
        if (log)
            *log << std::endl;
    }
}

void ProjectionLineSegmentor::merge_lines_of_accents() const
{
    double total = 0, weighted = 0;
    for (const LineOfSCCs& p : lines) {
        total += p.nb_pixels();
        weighted += double(p.nb_pixels()) * p.max_atom_height();
    }
    if (lines.empty() || total == 0)
        return;
    double h = weighted / total;
    double kept = 0, kept_weighted = 0;
    for (const LineOfSCCs& p : lines) {
        const double m = p.max_atom_height();
        if (m >= 0.1 * h && m <= 4.0 * h) {
            kept += p.nb_pixels();
            kept_weighted += double(p.nb_pixels()) * m;
        }
    }
    if (kept > 0)
        h = kept_weighted / kept;

    std::unique_ptr<boost::filesystem::ofstream> file;
    if (print_lines)
        file = open_log(debug_path("merge_lines.log"));
    std::ostream* log = file.get();
    auto picture = [&] {
        if (!log)
            return;
        const std::string name = "merge_" + std::to_string(lines.size()) + ".png";
        *log << "printing image " << name << std::endl;
        print_image_of_lines(debug_path(name));
    };
    if (log)
        *log << "average height : " << h << std::endl;
    picture();

    for (auto l = lines.begin(); l != lines.end();) {
        const auto following = std::next(l);
        LineOfSCCs& L = *l;
        if (log)
            *log << "\nline at " << L << std::endl << "searching main line above" << std::endl;
        auto above = lines.end(), below = lines.end();
        for (auto c = l; c != lines.begin();) {
            --c;
            const double d = c->distance_in_y(L);
            if (d > h) {
                if (log)
                    *log << "testing line : " << *c << " line above is too far (d=" << L.distance_in_y(*c)
                         << "), breaking" << std::endl;
                break;
            }
            if (L.is_accent_line(*c, h, log)) {
                above = c;
                break;
            }
        }
        if (log)
            *log << "searching main line below" << std::endl;
        for (auto c = following; c != lines.end(); ++c) {
            const double d = c->distance_in_y(L);
            if (d > h) {
                if (log)
                    *log << "testing line : " << *c << " line below is too far (d=" << L.distance_in_y(*c)
                         << "), breaking" << std::endl;
                break;
            }
            if (L.is_accent_line(*c, h, log)) {
                below = c;
                break;
            }
        }
        const bool has_above = above != lines.end(), has_below = below != lines.end();
        if (log && (has_above || has_below)) {
            *log << "found accent line : " << L << std::endl;
            if (has_above)
                *log << "with Line above" << std::endl;
            if (has_below)
                *log << "with Line below" << std::endl;
            *log << std::endl;
        }
        if (has_above || has_below) {
            if (has_above && has_below) {
                if (log)
                    *log << "splitting accent line " << L << " between main line above " << *above << " and below "
                         << *below << std::endl;
                L.split_accent_line_between_2_lines(*above, *below);
            } else if (has_above) {
                if (log)
                    *log << "merging accent line " << L << " with main line above" << *above << std::endl;
                above->merge_with_accent_line(L);
            } else {
                if (log)
                    *log << "merging accent line " << L << " with main line below" << *below << std::endl;
                below->merge_with_accent_line(L);
            }
            lines.erase(l);
            picture();
        }
        l = following;
    }
}

void ProjectionLineSegmentor::print_image_of_lines(const boost::filesystem::path& path) const
{
    double w = 0, h = 0;
    for (const LineOfSCCs& p : lines) {
        const auto b = p.bounding_box();
        w = std::max(w, b.right());
        h = std::max(h, b.bottom());
    }
    common::BasicImage image(common::ImageSize { int(10 + w), int(10 + h) }, common::IMAGE_TYPE_GREY, 300, 300);
    image.set_all_pixels_to_white();
    // Boxes are half-open: the outline runs on the last ink column and row.
    for (const LineOfSCCs& p : lines) {
        const auto b = p.bounding_box();
        const int left = int(b.left()), top = int(b.top()), right = int(b.right()) - 1, bottom = int(b.bottom()) - 1;
        for (int x = left; x <= right; ++x) {
            image.set_pixel(x, top, 0);
            image.set_pixel(x, bottom, 0);
        }
        for (int y = top; y <= bottom; ++y) {
            image.set_pixel(left, y, 0);
            image.set_pixel(right, y, 0);
        }
    }
    common::write_png(image, path);
}

bool ProjectionLineSegmentor::is_oversized(const BasicBox<double>& box, Lines::const_iterator line) const
{
    auto inside = [&](const LineOfSCCs& other) {
        const auto b = other.bounding_box_no_accents();
        return b.bottom() < box.bottom() && b.top() > box.top();
    };
    int count = 0;
    for (auto it = std::next(line); it != lines.end() && inside(*it); ++it)
        ++count;
    for (auto it = line; it != lines.begin();) {
        --it;
        if (!inside(*it))
            break;
        ++count;
    }
    return count > 2;
}

void ProjectionLineSegmentor::remove_oversized_SCCs() const
{
    for (auto p = lines.begin(); p != lines.end();) {
        if (!p->sccs.empty() && is_oversized(p->bounding_box_no_accents(), p)) {
            std::vector<ConnectedComponent*> kept;
            for (ConnectedComponent* c : p->sccs)
                if (!is_oversized(as_double(c->get_bounding_box()), p))
                    kept.push_back(c);
            p->sccs = std::move(kept);
            if (p->sccs.empty()) {
                p = lines.erase(p);
                continue;
            }
        }
        ++p;
    }
}

void ProjectionLineSegmentor::remove_noise() const
{
    lines.remove_if([](const LineOfSCCs& p) { return p.is_line_made_of_noise(); });
}

void ProjectionLineSegmentor::sort_lines() const
{
    for (LineOfSCCs& p : lines)
        std::stable_sort(p.sccs.begin(), p.sccs.end(), SortConnectedComponentsRightToLeft());
}

void ProjectionLineSegmentor::populate_result(const common::Image& grey, const common::Image& binarized) const
{
    using namespace ocr_rnn;
    text.clear();
    text.binarized_image = &binarized;
    text.grey_level_image = &grey;
    text.global_text_direction = common::LEFT_TO_RIGTH;
    int previous_line = -1;
    for (const LineOfSCCs& p : lines) {
        std::vector<ConnectedComponent*> all = p.sccs;
        all.insert(all.end(), p.accent_sccs.begin(), p.accent_sccs.end());
        std::stable_sort(all.begin(), all.end(), SortConnectedComponentsRightToLeft());
        int previous_blob = -1;
        for (auto it = all.rbegin(); it != all.rend(); ++it) {
            const ConnectedComponent* c = *it;
            const Box box = as_double(c->get_bounding_box());
            const int n = c->nb_pixels();
            const auto image = c->get_image();
            const auto atom = text.atoms.add(BasicSegmentedAtom(box, image->copy(), n));
            BasicSegmentedBlob blob;
            blob.atoms = { atom.id };
            blob.next_blob = previous_blob;
            blob.box = box;
            blob.image = boost::make_shared<common::BasicImage>(image->copy());
            blob.proba_of_existence = 1.0;
            blob.nb_pixels = n;
            text.blobs.push_back(std::move(blob));
            previous_blob = int(text.blobs.size()) - 1;
        }
        const Box line_box = p.bounding_box();
        BasicSegmentedWord word;
        word.first_blob = previous_blob;
        word.box = line_box;
        word.proba_of_existence = 1.0;
        text.words.push_back(word);
        BasicSegmentedLine line;
        line.bounding_box = line.statistical_box = line_box;
        line.first_word = int(text.words.size()) - 1;
        line.proba_of_existence = 1.0;
        text.lines.push_back(line);
        const int id = int(text.lines.size()) - 1;
        if (previous_line >= 0)
            text.set_next_line(previous_line, id);
        previous_line = id;
    }
}

} // namespace ocr
