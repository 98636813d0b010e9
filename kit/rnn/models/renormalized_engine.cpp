// The renormalized classic engine: the classic adapter's reading, then probabilities recomputed
// from the distances to the models, then doubtful characters re-read by a second recognizer.
#include "engines.h"

#include "vek_resources.h"

#include "base/basic_exception.h"
#include "image/boxed_image.h"
#include "text/ProgressMonitor.h"

#include <boost/make_shared.hpp>

#include <algorithm>
#include <typeinfo>

namespace ocr
{

// ---- the feature-vector recognizers' defaults ---------------------------------------------------

boost::shared_ptr<SingleCharRecognizer> SingleCharRecognizerFromFeatureVec::clone_single_char(
    bool for_other_thread) const
{
    return clone_single_char_from_feature_vec(for_other_thread);
}

boost::shared_ptr<SingleCharRecognizerFromFeatureVec> SingleCharRecognizerFromFeatureVec::
    clone_single_char_from_feature_vec(bool) const
{
    throw common::KitError("clone_single_char_from_feature_vec() function not redefined for class : " + name());
}

// ---- construction -----------------------------------------------------------------------------

// Deserialization sets every field; until then the fields hold the values of the engine made
// over an environment.
RenormalizedOCREngineFromVEK::RenormalizedOCREngineFromVEK() = default;

RenormalizedOCREngineFromVEK::RenormalizedOCREngineFromVEK(bool english, bool roviv, int32_t depth,
    const boost::shared_ptr<SingleCharRecognizer>& sub, const common::LogisticFunction& logistic,
    const common::ExponentialFunction& exponential, const boost::filesystem::path& same_proba_path,
    const boost::filesystem::path& roviv_path, bool skip_init)
    : OCREngineFromVEK(english, roviv, depth, same_proba_path, roviv_path)
    , subSingleCharRecongizer(sub)
    , skip_sub_recognizer_init(skip_init)
    , max_renormalized_proba(kDefaultMaxRenormalizedProba)
    , has_solution(logistic)
    , is_best_solution(exponential)
{
}

RenormalizedOCREngineFromVEK::RenormalizedOCREngineFromVEK(void* environment, const VEK_functions& functions)
    : OCREngineFromVEK(environment, functions)
{
    skip_sub_recognizer_init = true;
    max_renormalized_proba = kDefaultMaxRenormalizedProba;
    has_solution = common::LogisticFunction(0.2, -2.6);
    is_best_solution = common::ExponentialFunction(0.906, -0.08);
}

void RenormalizedOCREngineFromVEK::clone(RenormalizedOCREngineFromVEK& target, bool for_other_thread) const
{
    // The base part: settings, shared resources and an environment of the clone's own.
    const boost::shared_ptr<OCREngine> base = OCREngineFromVEK::clone(for_other_thread);
    auto& from = static_cast<OCREngineFromVEK&>(*base);
    auto& to = static_cast<OCREngineFromVEK&>(target);
    to.load_english_decision = from.load_english_decision;
    to.set_auto_init_latin_resources(auto_init_latin_resources);
    to.concatenate_multiple_chars = from.concatenate_multiple_chars;
    to.print_debug_log = from.print_debug_log;
    to.debug_log_dir = debug_log_dir;
    to.load_roviv_engine = from.load_roviv_engine;
    to.asian_engine = from.asian_engine;
    to.roviv_engine = from.roviv_engine;
    to.rovivWorkdepth = from.rovivWorkdepth;
    to.same_proba_file = same_proba_file;
    to.page_analysis_favors_images_over_text = from.page_analysis_favors_images_over_text;
    to.page_analysis_allows_inverted_text_in_images = from.page_analysis_allows_inverted_text_in_images;
    to.character_set = from.character_set;
    target.take_environment_of(from);
    target.subSingleCharRecongizer.reset();
    if (subSingleCharRecongizer)
        target.subSingleCharRecongizer = subSingleCharRecongizer->clone_single_char(for_other_thread);
    target.skip_sub_recognizer_init = false;
    target.max_renormalized_proba = max_renormalized_proba;
    target.has_solution = has_solution;
    target.is_best_solution = is_best_solution;
}

boost::shared_ptr<OCREngine> RenormalizedOCREngineFromVEK::clone(bool for_other_thread) const
{
    auto copy = boost::make_shared<RenormalizedOCREngineFromVEK>();
    clone(*copy, for_other_thread);
    return copy;
}

boost::shared_ptr<SingleCharRecognizer> RenormalizedOCREngineFromVEK::clone_single_char(bool for_other_thread) const
{
    auto copy = boost::make_shared<RenormalizedOCREngineFromVEK>();
    clone(*copy, for_other_thread);
    return copy;
}

boost::shared_ptr<common::RessourcesManager> RenormalizedOCREngineFromVEK::create_resources_manager()
{
    boost::shared_ptr<common::RessourcesManager> sub;
    if (subSingleCharRecongizer)
        sub = subSingleCharRecongizer->create_resources_manager();
    return boost::make_shared<RenormalizedVEKRessourceManager>(load_english_decision, load_roviv_engine, sub);
}

void RenormalizedOCREngineFromVEK::init(const boost::filesystem::path* first, const boost::filesystem::path* last,
    boost::shared_ptr<common::RessourcesManager>& manager)
{
    if (!manager)
        manager = create_resources_manager();
    OCREngineFromVEK::init(first, last, manager);
    auto& renormalized = dynamic_cast<RenormalizedVEKRessourceManager&>(*manager);
    if (!skip_sub_recognizer_init && subSingleCharRecongizer) {
        boost::shared_ptr<common::RessourcesManager> sub = renormalized.sub_resources_manager;
        subSingleCharRecongizer->init(first, last, sub);
    }
}

void RenormalizedOCREngineFromVEK::set_debug_log_directory(const boost::filesystem::path& folder)
{
    OCREngineFromVEK::set_debug_log_directory(folder);
    if (subSingleCharRecongizer)
        subSingleCharRecongizer->set_debug_log_directory(folder);
}

void RenormalizedOCREngineFromVEK::set_debug_mode(bool on)
{
    OCREngineFromVEK::set_debug_mode(on);
    if (subSingleCharRecongizer)
        subSingleCharRecongizer->set_debug_mode(on);
}

// ---- reading ----------------------------------------------------------------------------------

namespace
{

bool same_box(const Box& a, const Box& b)
{
    return a.left() == b.left() && a.right() == b.right() && a.top() == b.top() && a.bottom() == b.bottom();
}

} // namespace

boost::shared_ptr<OCRResult> RenormalizedOCREngineFromVEK::read(
    const common::Image& image, common::ProgressMonitor& progress, MetaData& metadata) const
{
    const boost::shared_ptr<OCRResult> read = OCREngineFromVEK::read(image, progress, metadata);
    auto* result = dynamic_cast<BasicOCRResult*>(read.get());
    if (!result)
        throw common::KitError("the classic engine's reading did not give an editable result");
    const common::ID<Page> page = result->get_first_page();
    if (page.is_null())
        return read;
    const common::ID<TextZone> zone = result->get_first_text_zone(page);
    if (zone.is_null())
        return read;
    const common::ID<Line> line = result->get_first_line(zone);
    if (line.is_null())
        return read;
    for (common::ID<Word> w = result->get_first_word(line); !w.is_null(); w = result->get_next_word(w))
        for (common::ID<Blob> b = result->get_first_blob(w); !b.is_null(); b = result->get_next_blob(b))
            reprocess_blob(image, *result, b, metadata);
    return read;
}

void RenormalizedOCREngineFromVEK::fit_blob(BasicOCRResult& result, common::ID<Blob> first) const
{
    const Box box = result.get_coordinates(first);
    const size_t length = result.get_value(first).size();
    const double n = double(std::clamp<size_t>(length, 1, 4));
    const double distance = result.get_distance_to_model(first);
    const double p0 = has_solution(distance / n);
    for (common::ID<Blob> c = first; !c.is_null(); c = result.get_next_alternate(c)) {
        if (!same_box(result.get_coordinates(c), box))
            continue;
        const double extra = result.get_distance_to_model(c) - distance;
        const double factor = extra == 0.0 ? 1.0 : is_best_solution(extra);
        double p = factor * p0;
        if (p > 0.8 && result.get_value(c).size() > 1)
            p = 0.8;
        result.set_local_proba(c, p);
    }
}

void RenormalizedOCREngineFromVEK::reprocess_blob(
    const common::Image& image, BasicOCRResult& result, common::ID<Blob> first, MetaData& metadata) const
{
    fit_blob(result, first);
    if (!subSingleCharRecongizer)
        return;
    if (result.get_local_proba(first) > max_renormalized_proba)
        return;
    const Box box = result.get_coordinates(first);
    std::vector<common::ExtendedUnicode> allowed;
    for (common::ID<Blob> c = first; !c.is_null(); c = result.get_next_alternate(c)) {
        const std::wstring& text = result.get_value(c);
        if (same_box(result.get_coordinates(c), box) && text.size() == 1)
            allowed.emplace_back(text[0], false);
    }
    if (allowed.empty())
        return;
    // The character's own picture; the whole image when its box is the whole image.
    common::BasicImage piece;
    const common::Image* character = &image;
    if (!(box.left() == 0 && box.top() == 0 && box.right() == image.width() && box.bottom() == image.height())) {
        const Box inside(std::min<double>(box.right(), image.width()), std::min<double>(box.bottom(), image.height()),
            std::max(box.left(), 0.0), std::max(box.top(), 0.0));
        if (inside.right() <= inside.left() || inside.bottom() <= inside.top())
            return; // nothing of the character on the image: nothing to re-read
        common::BoxedImage view(const_cast<common::Image&>(image), inside);
        piece = common::BasicImage(view);
        character = &piece;
    }
    common::DummyProgressMonitor progress;
    const SingleBlobResult& read
        = subSingleCharRecongizer->read_one_character(*character, progress, metadata, true, &allowed, nullptr);
    for (common::ID<Blob> c = first; !c.is_null(); c = result.get_next_alternate(c)) {
        const std::wstring& text = result.get_value(c);
        if (!same_box(result.get_coordinates(c), box) || text.size() != 1)
            continue;
        const double q = read.find_local_proba(text);
        if (q > result.get_local_proba(c))
            result.set_local_proba(c, q);
    }
}

} // namespace ocr
