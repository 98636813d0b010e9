// orientation-model: writes the model document of the script-and-orientation engine: the line
// finder as its segmentor, feature columns of 32 values, and the names of its network
// description and weights (searched beside the document when the engine loads).
//
//   orientation-model OUT.xml NET WEIGHTS
//
// Exit status 0, 1 when the document cannot be written, 2 for a usage error.
#include "engines.h"
#include "model_files.h"
#include "segmentors.h"

#include <boost/make_shared.hpp>

#include <exception>
#include <iostream>

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::cerr << "usage: orientation-model OUT.xml NET WEIGHTS\n";
        return 2;
    }
    try {
        AlphabetAndOrientationRNNEngine engine;
        engine.extractor = boost::make_shared<SimpleFeatureExtractor3>(32);
        engine.segmentor = ocr_rnn::create_sep_segmentor();
        engine.net_file_name = argv[2];
        engine.weights_file_name = argv[3];
        engine.force_OCR_on_binary_image = true;
        ocr::save_rnn(engine, argv[1]);
    } catch (const std::exception& e) {
        std::cerr << "orientation-model: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
