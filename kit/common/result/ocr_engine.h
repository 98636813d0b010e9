// The abstract recogniser: engines are made, initialised from model files and a resources
// manager shared with their clones, configured through the setters and asked to read a page or
// one line. The base holds no data; optional operations do nothing, answer false, or refuse by
// throwing common::KitError (its text naming the class for clone and the extra reads).
// Pre-processing setters refuse only a request to switch on.
#pragma once

#include "result/meta_data.h"
#include "result/ocr_result.h"
#include "result/vek_functions.h"
#include "text/Bidi.h"
#include "text/CharacterSet.h"
#include "text/Languages.h"
#include "text/ProgressMonitor.h"
#include "text/ResourcesManager.h"

#include <boost/filesystem/path.hpp>
#include <boost/shared_ptr.hpp>
#include <string>
#include <vector>

namespace common {
class Image;
class BasicImage;
class AllFontMetrics;
class VEKRessources;
} // namespace common

namespace ocr {

class OCREngine {
public:
    using LanguageList = std::vector<common::Language>;

    OCREngine() = default;
    virtual ~OCREngine() = default;

    virtual boost::shared_ptr<OCREngine> clone(bool for_other_thread) const;
    virtual boost::shared_ptr<common::RessourcesManager> create_resources_manager() = 0;
    virtual void init(const boost::filesystem::path* first, const boost::filesystem::path* last,
                      boost::shared_ptr<common::RessourcesManager>& manager) = 0;
    // A manager made for the occasion and dropped afterwards (the engine keeps its own if needed).
    virtual void init(const std::vector<boost::filesystem::path>& models);
    // An empty manager pointer comes back holding the manager made for it, to share with others.
    virtual void init(const std::vector<boost::filesystem::path>& models,
                      boost::shared_ptr<common::RessourcesManager>& manager);
    virtual void init_before_read_new_zone() {}
    virtual void set_debug_log_directory(const boost::filesystem::path&) {}
    virtual boost::filesystem::path get_debug_log_directory() const;
    virtual void set_debug_mode(bool) {}
    virtual bool get_debug_mode() const { return false; }
    virtual boost::shared_ptr<OCRResult> read(const common::Image& image, common::ProgressMonitor& progress,
                                              MetaData& metadata) const = 0;
    virtual boost::shared_ptr<OCRResult> read_one_line(const common::BasicImage& line,
                                                       const common::BasicImage* second_line) const;
    virtual boost::shared_ptr<OCRResult> read(const common::Image& color_image, const common::Image& binarized_image,
                                              common::ProgressMonitor& progress, MetaData& metadata) const;
    virtual std::string name() const { return "OCREngine"; }
    virtual std::string object_name() const { return {}; }
    virtual int get_nb_languages() const = 0;
    virtual common::Language get_nth_language(int index) const = 0;
    virtual void set_text_direction(common::TextDirection direction) = 0;
    virtual void set_filter_spaces_between_asian_chars(bool);
    virtual bool get_filter_spaces_between_asian_chars() const { return false; }
    virtual void set_despeckle(int size, int dilation);
    virtual void set_deskew(bool on);
    virtual void set_auto_orientation(bool on);
    virtual void set_undithering(bool on);
    virtual bool get_undithering() const { return false; }
    virtual void set_binarization_parameters(int, int, int);
    virtual void set_lines_removal(bool horizontal, bool vertical);
    virtual void set_current_image_path(const boost::filesystem::path&) {}
    virtual void set_latin_reprocessing(bool) {}
    virtual void set_vek_engine_reprocessing(void* /*vek_engine*/, VEK_functions* /*functions*/) {}
    virtual bool has_latin_reprocessing() const { return false; }
    virtual void scale_image(double factor);
    virtual void set_latin_resources(const boost::shared_ptr<common::VEKRessources>&);
    virtual void set_auto_init_latin_resources(bool);
    virtual void set_character_set(const common::CharacterSet&) {}
    virtual common::CharacterSet get_default_character_set() const { return common::CharacterSet(true); }
    virtual void set_languages(LanguageList& languages);
    virtual void set_roviv_work_depth(int depth);
    virtual void set_font_metrics(const boost::shared_ptr<common::AllFontMetrics>&);

    // name(), followed by a space and object_name() when there is one.
    std::string full_name() const;
};

} // namespace ocr
