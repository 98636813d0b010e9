#include "text_segmentor.h"

#include "base/basic_exception.h"

#include <boost/filesystem/operations.hpp>

namespace ocr_rnn {

std::string TextSegmentor::name() const
{
    return "TextSegmentor";
}

void TextSegmentor::segment(const common::Image&, const common::Image&, const common::Language&,
                            common::ProgressMonitor&, ocr::MetaData&, SegmentedText&, SegmentedText&) const
{
    throw common::KitError("This function is not implemented for this TextSegmentor class");
}

void TextSegmentor::set_nb_threads(int)
{
    throw common::KitError("This TextSegmentor class does not support  multithreading");
}

boost::filesystem::path absolute_debug_directory(const boost::filesystem::path& folder)
{
    return boost::filesystem::absolute(folder, boost::filesystem::initial_path());
}

} // namespace ocr_rnn
