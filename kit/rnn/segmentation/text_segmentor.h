// The base of every page segmentor of the recurrent-network path: it cuts a page into the
// lines, words, blobs and atoms of a SegmentedText. A segmentor serves one thread at a time
// (segment rewrites its own text); parallel engines use clones, which share only what their
// resources manager holds.
#pragma once

#include "text/Bidi.h"
#include "text/Languages.h"
#include "text/ProgressMonitor.h"
#include "text/ResourcesManager.h"

#include <boost/filesystem/path.hpp>
#include <boost/shared_ptr.hpp>
#include <string>

namespace common {
class Image;
}

namespace ocr {
class MetaData;
}

namespace ocr_rnn {

class SegmentedText;

class TextSegmentor {
public:
    virtual ~TextSegmentor() = default;

    virtual boost::shared_ptr<TextSegmentor> clone(bool for_other_thread) const = 0;
    virtual void init(const boost::filesystem::path* first, const boost::filesystem::path* last,
                      common::RessourcesManager& manager) = 0;
    virtual boost::shared_ptr<common::RessourcesManager> create_resources_manager() const = 0;
    // The returned text is the segmentor's own: valid until its next segment or its destruction.
    virtual SegmentedText* segment(const common::Image& grey, const common::Image& binarized,
                                   const common::Language& language, common::ProgressMonitor& progress,
                                   ocr::MetaData& metadata) const = 0;
    // The page read both ways (horizontal lines into the first text, columns into the second).
    virtual void segment(const common::Image& grey, const common::Image& binarized, const common::Language& language,
                         common::ProgressMonitor& progress, ocr::MetaData& metadata, SegmentedText& horizontal,
                         SegmentedText& vertical) const;
    // The class key under which model documents store the segmentor; the base answers the
    // fixed base name of every stored segmentor.
    virtual std::string name() const = 0;
    virtual void set_debug_log_directory(const boost::filesystem::path& folder) = 0;
    virtual void set_debug_mode(bool) {}
    virtual void set_text_direction(common::TextDirection) {}
    virtual void set_despeckle(int min_distance, int max_pixels) = 0;
    virtual void set_lines_removal(bool horizontal, bool vertical) = 0;
    virtual void set_nb_threads(int n);
};

// The folder made absolute against the process's initial working directory, unnormalised, so
// that "." becomes "<start>/.".
boost::filesystem::path absolute_debug_directory(const boost::filesystem::path& folder);

} // namespace ocr_rnn
