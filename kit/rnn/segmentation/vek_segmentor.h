// The classic engine's page decomposition as a segmentor: the page goes to the module's own
// classic engine through its exported functions (bound into the shared resources' table), the
// engine finds zones, lines and line boxes, and every classic text line becomes one line of the
// text, one word, one blob per line box, its image rebuilt from the boxes (reverse-video boxes
// turned dark on light). Drop capitals become lines of their own.
#pragma once

#include "segmented_text.h"
#include "text_segmentor.h"

#include "result/vek_ressources.h"

#include <boost/filesystem/path.hpp>
#include <boost/shared_ptr.hpp>

#include <string>
#include <vector>

namespace ocr_rnn
{

// Loads the classic engine's Latin dictionary, lexicon engine and neutral lexicon ("nop.zlex")
// once and shares them with every segmentor initialised with it.
class VEKSegmentorRessourceManager : public common::RessourcesManager
{
public:
    std::string name() const override { return "VEKSegmentorRessourceManager"; }
    boost::shared_ptr<common::VEKRessources> get_or_create_resources(
        const boost::filesystem::path* first, const boost::filesystem::path* last);
    // Loads anew; on failure the previous resources stay.
    void init_vek_resources(const boost::filesystem::path* first, const boost::filesystem::path* last);
    // Shares a holder loaded elsewhere (its handles stay owned by that holder alone).
    void set_resources(const boost::shared_ptr<common::VEKRessources>& shared) { resources = shared; }
    const boost::shared_ptr<common::VEKRessources>& get_resources() const { return resources; }

private:
    boost::shared_ptr<common::VEKRessources> resources;
};

// One classic line box.
struct VekBlob {
    common::BasicBox<int> box;
    bool not_inverted = true;
    bool is_dropcap = false;
};

class VekSegmentor : public TextSegmentor
{
public:
    static constexpr unsigned serialization_version = 1;

    VekSegmentor();
    VekSegmentor(const boost::filesystem::path& unused, const std::vector<boost::filesystem::path>& directories);
    // The environment belongs to one segmentor: copies go through clone.
    VekSegmentor(const VekSegmentor&) = delete;
    VekSegmentor& operator=(const VekSegmentor&) = delete;
    ~VekSegmentor() override;

    boost::shared_ptr<TextSegmentor> clone(bool) const override;
    void init(const boost::filesystem::path* first, const boost::filesystem::path* last,
        common::RessourcesManager& manager) override;
    boost::shared_ptr<common::RessourcesManager> create_resources_manager() const override;
    SegmentedText* segment(const common::Image& grey, const common::Image& binarized, const common::Language& language,
        common::ProgressMonitor& progress, ocr::MetaData& metadata) const override;
    using TextSegmentor::segment;
    std::string name() const override { return "VekSegmentor"; }
    void set_debug_log_directory(const boost::filesystem::path& folder) override;
    void set_despeckle(int, int) override { }
    void set_lines_removal(bool, bool) override { }

    // Creates (or adopts the holder's) engine environment with the current resources.
    void init_vek();
    bool is_ready() const { return environment && resources; }
    stt_infos* get_environment() const { return environment; }
    bool owns_vek_environment() const { return owns_environment; }
    const boost::shared_ptr<common::VEKRessources>& get_resources() const { return resources; }
    // The page's binarization with every blob box drawn.
    void print_lines_and_blobs(const boost::filesystem::path& path) const;

    bool print_debug_infos = false;
    boost::filesystem::path debug_directory;

    template <class Archive> void serialize(Archive& ar, unsigned)
    {
        ar.serialize("print_debug_infos", print_debug_infos).serialize("debug_directory", debug_directory);
    }

    // The row source handed to the engine with the grey or colour page.
    struct RowSource {
        const common::Image* page = nullptr;
        int height = 0;
        int width = 0;
        int bytes_per_pixel = 1;
        int next_row = 0;
    };
    static int im_get_line(void* context, int next, unsigned char* destination);

private:
    // The steps of segment.
    void check_pages(const common::Image& grey, const common::Image& binarized) const;
    void find_zones(const common::Image& grey, const common::Image& binarized) const;
    void read_lines(const common::Image& binarized) const;
    void insert_line_of_boxes(const std::vector<VekBlob>& boxes, const common::Image& binarized, int k) const;
    void chain_lines(const common::Image& binarized) const;
    void fail(const char* step, int status) const;
    void insert_one_line_with_dropcap_blob(const VekBlob& blob, const common::Image& binarized) const;

    stt_infos* environment = nullptr;
    bool owns_environment = false;
    boost::shared_ptr<common::VEKRessources> resources;
    mutable BasicSegmentedText text;
    mutable std::string error_text;
    mutable RowSource rows;
    mutable common::BasicImage page_copy; // the binarization when its rows are not one block
};

// The line image rebuilt from the boxes: binary, U's size, B's resolutions; each box's pixels
// of B OR-ed in at its place, reverse-video boxes inverted first.
boost::shared_ptr<common::BasicImage> reconstruct_image_line_from_blobs(
    const common::Image& binarized, const std::vector<VekBlob>& blobs, const common::BasicBox<int>& line_box);

} // namespace ocr_rnn
