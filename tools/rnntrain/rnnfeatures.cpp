// rnnfeatures: writes the recognizer's network input of line pictures as .npy arrays
// (frames x column height, float32), through the recognizer's own normalizer and extractor.
//
//   rnnfeatures [--height N] [--threshold T] [--binary] [--normalized DIR] [--from-normalized] IN OUT [IN OUT ...]
//
// --from-normalized takes each IN as a line the recognizer has normalized already (its debug
// output's normalized_line pictures) and runs the extractor alone.
//
// Exit status: 0 when every line was written, 1 when some line could not be read (each is
// reported), 2 for a usage error.
#include "line_features.h"

#include "base/whole_number.h"
#include "image/image_file.h"

#include <boost/filesystem.hpp>

#include <cstdlib>
#include <exception>
#include <iostream>
#include <string>
#include <vector>

namespace {

int usage()
{
    std::cerr << "usage: rnnfeatures [--height N] [--threshold T] [--binary] [--normalized DIR] [--from-normalized] IN OUT "
                 "[IN OUT ...]\n";
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    int height = 32, threshold = 128;
    bool use_grey = true, from_normalized = false;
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
    if (files.empty() || files.size() % 2 != 0)
        return usage();
    int failures = 0;
    for (size_t i = 0; i < files.size(); i += 2) {
        try {
            const common::BasicImage picture = common::read_image(files[i]);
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
