#include "engines.h"

#include "base/basic_exception.h"
#include "image/boxed_image.h"
#include "image/scaling.h"

#include <boost/make_shared.hpp>

namespace ocr {

boost::shared_ptr<common::RessourcesManager> SettingsOnlyEngine::create_resources_manager()
{
    return boost::make_shared<common::RessourcesManager>();
}

void SettingsOnlyEngine::init(const boost::filesystem::path*, const boost::filesystem::path*,
                              boost::shared_ptr<common::RessourcesManager>&)
{
    throw common::KitError("the " + name() + " carries its settings only and cannot be initialised");
}

boost::shared_ptr<OCRResult> SettingsOnlyEngine::read(const common::Image&, common::ProgressMonitor&,
                                                      MetaData&) const
{
    throw common::KitError("the " + name() + " carries its settings only and cannot read a page");
}

void SettingsOnlyEngine::set_text_direction(common::TextDirection direction)
{
    if (direction != common::LEFT_TO_RIGTH)
        throw common::KitError("the " + name() + " reads left to right only");
}

int DUVIZAZivezo::get_nb_languages() const
{
    return languages.empty() ? 1 : static_cast<int>(languages.size());
}

common::Language DUVIZAZivezo::get_nth_language(int index) const
{
    if (languages.empty())
        return main_language;
    if (index < 0 || static_cast<size_t>(index) >= languages.size())
        throw common::KitError("language index " + std::to_string(index) + " out of range");
    return languages[index];
}

} // namespace ocr

void SimpleFeatureExtractor3::extract(const common::Image& image, std::vector<double>& features,
                                      common::NormalizationWarnings*) const
{
    features.clear();
    if (image.height() <= 0 || columnHeight <= 0)
        return;
    const common::GreyLevelImage grey(image);
    const int64_t width = int64_t(grey.width()) * columnHeight / grey.height();
    if (width <= 1 || width > (int64_t(1) << 24))
        return;
    const auto scaled = common::scale_image_lanczos_algorithm(grey, static_cast<int>(width), columnHeight);
    features.reserve(size_t(scaled->width()) * size_t(scaled->height()));
    // Column by column: each column of the scaled line is one frame of columnHeight features.
    for (int x = 0; x < scaled->width(); ++x)
        for (int y = 0; y < scaled->height(); ++y)
            features.push_back(1.0 - static_cast<double>(scaled->get_pixel(x, y)) / 128.0);
}
