// The segmentor of images that hold one text line: the box of all black pixels is the one
// line, word and blob, and every connected component inside it is an atom.
#pragma once

#include "segmented_text.h"
#include "text_segmentor.h"

namespace ocr {

class SingleLineSegmentor : public ocr_rnn::TextSegmentor {
public:
    static constexpr unsigned serialization_version = 1;

    SingleLineSegmentor();
    // Settings only: the copy starts with an empty text of its own.
    SingleLineSegmentor(const SingleLineSegmentor& other);
    SingleLineSegmentor& operator=(const SingleLineSegmentor&) = delete;

    boost::shared_ptr<ocr_rnn::TextSegmentor> clone(bool) const override;
    void init(const boost::filesystem::path*, const boost::filesystem::path*, common::RessourcesManager&) override {}
    boost::shared_ptr<common::RessourcesManager> create_resources_manager() const override;
    ocr_rnn::SegmentedText* segment(const common::Image& grey, const common::Image& binarized,
                                    const common::Language& language, common::ProgressMonitor& progress,
                                    MetaData& metadata) const override;
    using TextSegmentor::segment;
    std::string name() const override { return "SingleLineSegmentor"; }
    void set_debug_log_directory(const boost::filesystem::path& folder) override;
    void set_despeckle(int, int) override {}
    void set_lines_removal(bool, bool) override {}

    boost::filesystem::path debug_directory;
    bool print_debug_infos = false;

    template <class Archive>
    void serialize(Archive& ar, unsigned)
    {
        ar.serialize("print_debug_infos", print_debug_infos).serialize("debug_directory", debug_directory);
    }

private:
    // segment is const for its caller but refills the segmentor's own text.
    mutable ocr_rnn::BasicSegmentedText text_;
};

} // namespace ocr
