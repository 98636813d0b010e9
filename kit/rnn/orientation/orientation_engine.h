// The script-and-orientation engine: finds the horizontal and vertical text lines of a page,
// reads the most probable ones first with its network (binary-normalized lines, one frame a
// feature column), turns each labelled frame into a vote for a pair (alphabet, orientation)
// and stops as soon as the vote is clear. Settings come from its model document
// (AlphabetAndOrientationRNNEngine); the network description and weights are searched in the
// given folders. One engine serves one call at a time (calls are serialised by a lock).
#pragma once

#include "engines.h"
#include "orientation_result.h"

#include <boost/filesystem/path.hpp>
#include <boost/shared_ptr.hpp>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace common {
class SubProgressMonitor;
}

namespace caffe {
template <typename Dtype>
class Net;
class NetParameter;
} // namespace caffe

namespace ocr_rnn {
class BasicSegmentedText;
}

namespace ocr {

class AlphabetOrientationRecognizer {
public:
    using Paths = std::vector<boost::filesystem::path>;

    explicit AlphabetOrientationRecognizer(boost::shared_ptr<AlphabetAndOrientationRNNEngine> settings);
    ~AlphabetOrientationRecognizer();

    // Loads the model document and initialises the engine it holds. Throws KitError (or the
    // model readers' BasicException) on a missing or malformed model, network or weights file,
    // and refuses a network whose frames do not give one value per label of the ten alphabets.
    static std::unique_ptr<AlphabetOrientationRecognizer> load(const boost::filesystem::path& model,
                                                               const Paths& folders);
    void init(const Paths& folders);

    // `binary` must be a binary image; `grey` may be empty (0 x 0).
    boost::shared_ptr<AlphabetAndOrientationRNNResult> recognize(const common::Image& grey, const common::Image& binary,
                                                                 common::ProgressMonitor& progress);
    // One line image, read as the engine reads it (direction 2 horizontal, 1 a turned column).
    void recognize_on_one_line(AlphabetAndOrientationRNNResult& result, const common::BasicImage& line, int direction);
    // Votes of the network output of one line: T frames of N values, blank last.
    void decode(const float* values, int frames, int labels, int direction, AlphabetAndOrientationRNNResult& result) const;

    // A new engine for parallel work: its own extractor, segmentor (clones of these, with the
    // flag) and network buffers; the network description and trained weights are shared, held
    // once. Every clone of one family gets the next number (1, 2, ...) and writes its debug
    // output to that sub-folder of the first engine's debug folder.
    std::unique_ptr<AlphabetOrientationRecognizer> clone(bool for_other_thread) const;
    int get_clone_index() const { return clone_index; }
    // The weights of the network's layers (shared between an engine and its clones).
    const caffe::Net<float>* network() const { return net.get(); }

    void set_nb_threads(int n);
    int get_nb_alphabets() const { return int(alphabets.size()); }
    common::AlphabetE get_nth_alphabet(int i) const;
    int network_labels() const { return labels_per_frame; }
    // Lines read by the last recognition's line loop (the counter of the stopping rule).
    int get_line_counter() const { return line_counter; }
    const AlphabetAndOrientationRNNEngine& settings() const { return *settings_; }

    // A vertical line is turned by this many degrees (clockwise) before it is read.
    static constexpr double kColumnTurnDegrees = 90.0;
    // Pages whose shorter side has at least this many pixels are first read in a window.
    static constexpr int kWindowFromShortSide = 2000;
    // Reading stops early once this many lines gave one pair this share of the weighted votes.
    static constexpr int kSettledAfterLines = 3;
    static constexpr double kSettledShare = 0.9;
    // At most this many profile-cut lines are read for one vote.
    static constexpr int kMostProfileLines = 7;
    // Whether a vote of the profile-cut lines whose leading pair holds `share` after `read` lines
    // (more lines left than will be read) is given up before its last line: its share stays
    // this far under the settled share that even a tenth more a line to come does not reach it.
    static bool profile_vote_hopeless(int read, double share);
    // The window of half the binary page's width and a quarter of its height (cells of 64 x 64
    // pixels) that holds the most black pixels, copied.
    static common::BasicImage inkiest_window(const common::Image& page);
    // Whether the last page's window sufficed (false when the page was read whole).
    bool last_read_was_window() const { return last_window; }

    // Text lines of a binary picture cut by its ink profile: the bands of inked rows between
    // blank rows (or of inked columns, when those are the clearer, for a page turned a quarter),
    // each the picture's full width (height), without the segmentor's work. Bands are kept
    // from 8 to 200 pixels thick; no cut (empty) unless at least three are found.
    struct ProjectionCut {
        bool columns = false;
        std::vector<std::pair<int, int>> bands; // first and past-the-last row (column)
    };
    static ProjectionCut projection_lines(const common::Image& binary);
    // Whether the last page was decided from the profile-cut lines alone (of its window, on a
    // large page).
    bool last_read_was_profile_cut() const { return last_profile_cut; }

private:
    // Debug outputs (when the settings ask for them) go to files of the debug folder, which is
    // made when missing.
    boost::filesystem::path debug_file(const std::string& name) const;
    void write_debug_text(const std::string& name, const std::vector<AlphabetAndOrientationRNNResultCandidate>& all,
                          const AlphabetAndOrientationRNNResultCandidate* best) const;
    // Segments the page and runs the line loop; the result is not yet post-processed.
    boost::shared_ptr<AlphabetAndOrientationRNNResult> read_page(const common::Image& grey,
                                                                 const common::Image& binary,
                                                                 common::SubProgressMonitor& sub);
    boost::shared_ptr<AlphabetAndOrientationRNNResult> finish(boost::shared_ptr<AlphabetAndOrientationRNNResult> page,
                                                              common::ProgressMonitor& progress);
    // Reads the profile-cut lines of the picture, the middle ones first, with the stopping rule
    // of the line loop; sets last_read_settled, also when every line was read to a clear vote.
    boost::shared_ptr<AlphabetAndOrientationRNNResult> read_profile_lines(const common::Image& binary);
    // The line loop; leaves last_read_confident telling whether the vote was clear when it stopped.
    void line_loop(AlphabetAndOrientationRNNResult& page, const ocr_rnn::BasicSegmentedText& horizontal,
                   const ocr_rnn::BasicSegmentedText& vertical);

    boost::shared_ptr<AlphabetAndOrientationRNNEngine> settings_;
    std::shared_ptr<caffe::NetParameter> net_param;
    std::unique_ptr<caffe::Net<float>> net;
    std::vector<common::AlphabetE> alphabets;
    LabelsToAlphabetOrientation labels_to_alphabet_orientation;
    int labels_per_frame = 0;
    int line_counter = 0;
    bool last_read_confident = false;
    bool last_window = false;
    bool last_profile_cut = false;
    bool last_read_settled = false;
    std::shared_ptr<int> clone_counter = std::make_shared<int>(0);
    int clone_index = 0;
    mutable std::mutex call_mutex;
};

} // namespace ocr
