#include "result/ocr_engine.h"
#include "base/basic_exception.h"

namespace ocr {

boost::shared_ptr<OCREngine> OCREngine::clone(bool) const
{
    throw common::KitError(std::string("the function clone() is not implmented for class ") + name());
}

void OCREngine::init(const std::vector<boost::filesystem::path>& models)
{
    boost::shared_ptr<common::RessourcesManager> manager = create_resources_manager();
    init(models, manager);
}

void OCREngine::init(const std::vector<boost::filesystem::path>& models,
                     boost::shared_ptr<common::RessourcesManager>& manager)
{
    if (!manager)
        manager = create_resources_manager();
    init(models.data(), models.data() + models.size(), manager);
}

boost::filesystem::path OCREngine::get_debug_log_directory() const
{
    throw common::KitError("get_debug_log_directory was not redefined by derived OCREngine");
}

boost::shared_ptr<OCRResult> OCREngine::read_one_line(const common::BasicImage&, const common::BasicImage*) const
{
    throw common::KitError(std::string("the function read_one_line() is not implmented for class ") + name());
}

boost::shared_ptr<OCRResult> OCREngine::read(const common::Image&, const common::Image&, common::ProgressMonitor&,
                                             MetaData&) const
{
    throw common::KitError(
        std::string("the function read(colorImage, binraizedImage, ...) is not implmented for class ") + name());
}

void OCREngine::set_filter_spaces_between_asian_chars(bool)
{
    throw common::KitError("set_filter_spaces_between_asian_chars() not implemented by your current engine");
}

void OCREngine::set_despeckle(int, int dilation)
{
    if (dilation > 0)
        throw common::KitError("set_despeckle is not implemented for your engine.");
}

void OCREngine::set_deskew(bool on)
{
    if (on)
        throw common::KitError("set_deskew is not implemented for your engine.");
}

void OCREngine::set_auto_orientation(bool on)
{
    if (on)
        throw common::KitError("set_auto_orientation is not implemented for your engine.");
}

void OCREngine::set_undithering(bool on)
{
    if (on)
        throw common::KitError("set_undithering is not implemented for your engine.");
}

void OCREngine::set_binarization_parameters(int, int, int)
{
    throw common::KitError("set_binarization_parameters not implemented for your engine.");
}

void OCREngine::set_lines_removal(bool, bool)
{
    throw common::KitError("set_lines_removal is not implemented for your engine.");
}

void OCREngine::scale_image(double) { throw common::KitError("scale_image is not implemented for your engine."); }

void OCREngine::set_latin_resources(const boost::shared_ptr<common::VEKRessources>&)
{
    throw common::KitError("error, this engine does not need latin resources");
}

void OCREngine::set_auto_init_latin_resources(bool)
{
    throw common::KitError("error, this engine does not need latin resources");
}

void OCREngine::set_languages(LanguageList&)
{
    throw common::KitError("error, this engine does not set languages to recognize");
}

void OCREngine::set_roviv_work_depth(int)
{
    throw common::KitError("error, this engine does not set roviv work depth");
}

void OCREngine::set_font_metrics(const boost::shared_ptr<common::AllFontMetrics>&)
{
    throw common::KitError("error, this engine does not implement set_font_metrics");
}

std::string OCREngine::full_name() const
{
    const std::string object = object_name();
    return object.empty() ? name() : name() + " " + object;
}

} // namespace ocr
