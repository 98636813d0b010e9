// rnnfeatures: writes the recognizer's network input of line pictures as .npy arrays
// (frames x column height, float32), through the recognizer's own normalizer and extractor.
//
//   rnnfeatures [--height N] [--threshold T] [--binary] [--normalized DIR] [--from-normalized]
//               [--line-road grown|whole [--line-road-cut-only]] IN OUT [IN OUT ...]
//
// --from-normalized takes each IN as a line the recognizer has normalized already (its debug
// output's normalized_line pictures) and runs the extractor alone.
// --line-road prepares each IN as the line road prepares a picture given as one line before its
// reader sees it (vek_read_line_picture_scored): the neighbouring lines held whole and their large
// pieces at its edges made paper (common::leave_out_neighbour_lines, leave_out_neighbour_pieces), then the picture cut (line_picture_image: its
// band of ink, the neighbours' fragments at its top and foot made paper; "grown" its ink box grown
// by half its height, the road's first view, "whole" the picture's own margins, its second): a
// loosely cut line trains on the picture the road reads. --line-road-cut-only skips the first
// step. A picture the road takes for no line is reported and written nothing.
//
// Exit status: 0 when every line was written, 1 when some line could not be read (each is
// reported), 2 for a usage error.
#include "line_features.h"
#include "rereading.h"

#include "base/whole_number.h"
#include "image/neighbour_pieces.h"
#include "image/image_file.h"

#include <boost/filesystem.hpp>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

int usage()
{
    std::cerr << "usage: rnnfeatures [--height N] [--threshold T] [--binary] [--normalized DIR] [--from-normalized] "
                 "[--line-road grown|whole [--line-road-cut-only]] IN OUT [IN OUT ...]\n";
    return 2;
}

enum class RoadCut { None, Grown, Whole };

// The picture as the line road hands it to its reader (grey, its resolution kept); `pieces`: the
// neighbours' large pieces left out first, as the road leaves them out.
common::BasicImage cut_as_line_road(const common::BasicImage& picture, RoadCut cut, bool pieces)
{
    common::BasicImage grey;
    switch (picture.type()) {
    case common::IMAGE_TYPE_GREY: grey = picture.copy(); break;
    case common::IMAGE_TYPE_RGB: grey.create_grey_level_from_rgb(picture); break;
    case common::IMAGE_TYPE_BINARY: grey.create_grey_level_from_binary(picture); break;
    default: throw std::runtime_error("the line picture has no pixel type the recognizer reads");
    }
    const int w = grey.width(), h = grey.height();
    std::vector<uint8_t> packed(size_t(w) * size_t(h));
    for (int y = 0; y < h; ++y)
        std::copy_n(grey.get_nth_line(y), size_t(w), packed.begin() + ptrdiff_t(size_t(y) * size_t(w)));
    if (pieces) {
        common::leave_out_neighbour_lines(packed.data(), w, h);
        common::leave_out_neighbour_pieces(packed.data(), w, h);
    }
    rereading::LineImage img;
    if (!rereading::line_picture_image(packed.data(), w, h, grey.x_resolution(), true, img, cut == RoadCut::Whole))
        throw std::runtime_error("the line road takes the picture for no line");
    common::BasicImage out(common::ImageSize { img.width, img.height }, common::IMAGE_TYPE_GREY, grey.x_resolution(),
                           grey.y_resolution());
    for (int y = 0; y < img.height; ++y)
        std::copy_n(img.grey.begin() + ptrdiff_t(size_t(y) * size_t(img.width)), size_t(img.width), out.get_nth_line(y));
    return out;
}

} // namespace

int main(int argc, char** argv)
{
    int height = 32, threshold = 128;
    bool use_grey = true, from_normalized = false;
    RoadCut road = RoadCut::None;
    bool pieces = true;
    boost::filesystem::path normalized_dir;
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--height" && i + 1 < argc) {
            if (!common::whole_number(argv[++i], 1, 1024, height))
                return usage();
        } else if (a == "--threshold" && i + 1 < argc) {
            if (!common::whole_number(argv[++i], 0, 255, threshold))
                return usage();
        } else if (a == "--binary") {
            use_grey = false;
        } else if (a == "--line-road" && i + 1 < argc) {
            const std::string v = argv[++i];
            if (v != "grown" && v != "whole")
                return usage();
            road = v == "grown" ? RoadCut::Grown : RoadCut::Whole;
        } else if (a == "--line-road-cut-only") {
            pieces = false;
        } else if (a == "--from-normalized") {
            from_normalized = true;
        } else if (a == "--normalized" && i + 1 < argc) {
            normalized_dir = argv[++i];
        } else if (!a.empty() && a[0] == '-') {
            return usage();
        } else {
            files.push_back(a);
        }
    }
    if (files.empty() || files.size() % 2 != 0 || (from_normalized && road != RoadCut::None)
        || (!pieces && road == RoadCut::None))
        return usage();
    int failures = 0;
    for (size_t i = 0; i < files.size(); i += 2) {
        try {
            common::BasicImage picture = common::read_image(files[i]);
            if (road != RoadCut::None)
                picture = cut_as_line_road(picture, road, pieces);
            const auto features = from_normalized ? ocr::features_of_normalized_line(picture, height)
                                                  : ocr::features_of_line_picture(picture, height, threshold, use_grey);
            ocr::write_npy(files[i + 1], features);
            if (!normalized_dir.empty())
                common::write_image(*features.normalized,
                                    normalized_dir / boost::filesystem::path(files[i + 1]).filename().replace_extension(".png"));
        } catch (const std::exception& e) {
            std::cerr << files[i] << ": " << e.what() << "\n";
            ++failures;
        }
    }
    return failures ? 1 : 0;
}
