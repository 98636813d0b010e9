#include "single_line_segmentor.h"

#include "image/boxed_image.h"
#include "image/connected_components.h"
#include "image/drawing.h"
#include "image/image_file.h"

#include <boost/make_shared.hpp>

namespace ocr {

SingleLineSegmentor::SingleLineSegmentor() : debug_directory(ocr_rnn::absolute_debug_directory(".")) {}

SingleLineSegmentor::SingleLineSegmentor(const SingleLineSegmentor& other)
    : ocr_rnn::TextSegmentor(other), debug_directory(other.debug_directory), print_debug_infos(other.print_debug_infos)
{
}

boost::shared_ptr<ocr_rnn::TextSegmentor> SingleLineSegmentor::clone(bool) const
{
    return boost::make_shared<SingleLineSegmentor>(*this);
}

boost::shared_ptr<common::RessourcesManager> SingleLineSegmentor::create_resources_manager() const
{
    return boost::make_shared<common::RessourcesManager>();
}

void SingleLineSegmentor::set_debug_log_directory(const boost::filesystem::path& folder)
{
    debug_directory = ocr_rnn::absolute_debug_directory(folder);
}

ocr_rnn::SegmentedText* SingleLineSegmentor::segment(const common::Image& grey, const common::Image& binarized,
                                                     const common::Language&, common::ProgressMonitor&,
                                                     MetaData&) const
{
    using namespace ocr_rnn;
    Box line_box;
    binarized.minimal_box_surround_black_pixels(line_box);
    // The view only reads the page.
    common::BoxedImage view(const_cast<common::Image&>(binarized), line_box);
    auto line_image = boost::make_shared<common::BasicImage>(static_cast<const common::Image&>(view));

    text_.clear();
    text_.binarized_image = &binarized;
    text_.grey_level_image = &grey;

    BasicSegmentedLine line;
    line.bounding_box = line_box;
    line.image = line_image;
    line.first_word = 0;
    line.proba_of_existence = 1.0;
    text_.lines.push_back(line);

    if (print_debug_infos) {
        common::BasicImage debug = line_image->copy();
        common::draw(debug, line_box, 1);
        common::write_image(debug, debug_directory / "segmented.tiff");
    }

    BasicSegmentedWord word;
    word.first_blob = 0;
    word.box = line_box;
    word.proba_of_existence = 1.0;
    text_.words.push_back(word);

    BasicSegmentedBlob blob;
    common::ConnectedComponentsOfImage components(*line_image, true);
    for (common::ConnectedComponent* component : components.components()) {
        const common::BasicBox<int> c = component->get_bounding_box();
        const Box box(c.right() + line_box.left(), c.bottom() + line_box.top(), c.left() + line_box.left(),
                      c.top() + line_box.top());
        auto pixels = component->get_image();
        BasicSegmentedAtom atom(box, pixels->copy(), component->nb_pixels());
        blob.atoms.push_back(text_.atoms.add(atom));
    }
    blob.box = line_box;
    blob.proba_of_existence = 1.0;
    text_.blobs.push_back(blob);
    return &text_;
}

} // namespace ocr
