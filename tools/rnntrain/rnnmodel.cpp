// rnnmodel: writes the model document of a trained line network, through the kit's own model
// writer, so that the recognizer reads exactly what it would read from any model file.
//
//   rnnmodel --alphabet FILE --net NAME_net.prototxt --weights NAME.caffemodel
//            [--height N] [--offset N] [--stride N] [--segmentor projection|erosion|nearest]
//            [--in-line-ratio R] OUT.rnn
//
// --segmentor names the model's page segmentor, with its default settings: the projection line
// segmentor, the erosion-profile line finder, or the nearest-neighbour segmentor (left-to-right
// lines, its area weight the kit's fast_invert_x_power_y.bin in the folder above the model's); a
// model without one reads single lines only. --in-line-ratio sets the projection segmentor's
// in_line_ratio (the share of a line's peak below which the line ends; 0.7 by default).
// FILE holds the label alphabet in UTF-8 (character j is output label j; no line break is part
// of it). The document is written in the XML form; the reader tells the forms apart by their
// first byte, so the name may end in .rnn. Exit status 0, 1 with an error line, 2 for usage.
#include "engines.h"
#include "model_files.h"
#include "segmentors.h"

#include "base/Utf8.h"
#include "base/whole_number.h"

#include <boost/filesystem.hpp>
#include <boost/make_shared.hpp>

#include <cstdlib>
#include <exception>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

namespace {

int usage()
{
    std::cerr << "usage: rnnmodel --alphabet FILE --net NET --weights WEIGHTS [--height N] [--offset N] "
                 "[--stride N] [--segmentor projection|erosion|nearest] [--in-line-ratio R] OUT.rnn\n";
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    std::string alphabet_file, net, weights, out, segmentor;
    double in_line_ratio = -1; // the segmentor's own default
    int height = 32, offset = 0, stride = 1;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool has_value = i + 1 < argc;
        if (a == "--alphabet" && has_value)
            alphabet_file = argv[++i];
        else if (a == "--net" && has_value)
            net = argv[++i];
        else if (a == "--weights" && has_value)
            weights = argv[++i];
        else if (a == "--height" && has_value) {
            if (!common::whole_number(argv[++i], 1, 1024, height))
                return usage();
        } else if (a == "--offset" && has_value) {
            if (!common::whole_number(argv[++i], 0, 1 << 20, offset))
                return usage();
        } else if (a == "--stride" && has_value) {
            if (!common::whole_number(argv[++i], 1, 1 << 20, stride))
                return usage();
        } else if (a == "--segmentor" && has_value) {
            segmentor = argv[++i];
            if (segmentor != "projection" && segmentor != "erosion" && segmentor != "nearest")
                return usage();
        } else if (a == "--in-line-ratio" && has_value) {
            char* end = nullptr;
            in_line_ratio = std::strtod(argv[++i], &end);
            if (!end || *end || !(in_line_ratio > 0 && in_line_ratio < 1))
                return usage();
        } else if (!a.empty() && a[0] == '-')
            return usage();
        else if (out.empty())
            out = a;
        else
            return usage();
    }
    if (alphabet_file.empty() || net.empty() || weights.empty() || out.empty())
        return usage();
    try {
        std::ifstream in(alphabet_file, std::ios::binary);
        if (!in)
            throw std::runtime_error("cannot read " + alphabet_file);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const std::wstring alphabet = common::decode_utf8(bytes);
        if (alphabet.empty())
            throw std::runtime_error("empty alphabet in " + alphabet_file);
        ocr::DUVIZAZivezo engine;
        engine.extractor = boost::make_shared<SimpleFeatureExtractor3>(height);
        engine.defaultWalphabet = alphabet;
        engine.net_file_name = net;
        engine.weights_file_name = weights;
        engine.network_offset = offset;
        engine.network_stride = stride;
        engine.nb_threads = 1;
        if (in_line_ratio > 0 && segmentor != "projection")
            return usage();
        if (segmentor == "projection") {
            auto projection = boost::make_shared<ocr::ProjectionLineSegmentor>();
            if (in_line_ratio > 0)
                projection->in_line_ratio = in_line_ratio;
            engine.segmentor = projection;
        }
        else if (segmentor == "erosion")
            engine.segmentor = ocr_rnn::create_sep_segmentor();
        else if (segmentor == "nearest") {
            auto nearest = boost::make_shared<ocr_rnn::NearestNeighborSegmentor>();
            nearest->debug_directory.clear(); // no folder of the machine that wrote it
            nearest->force_text_direction = common::LEFT_TO_RIGTH;
            nearest->file_fast_invert_x_power_y = "../fast_invert_x_power_y.bin";
            engine.segmentor = nearest;
        }
        // The writer picks the form by the extension: write XML, then give it the model's name.
        const boost::filesystem::path target(out);
        boost::filesystem::path xml = target;
        xml += ".tmp.xml";
        ocr::save_rnn(engine, xml);
        boost::filesystem::rename(xml, target);
        return 0;
    } catch (const std::exception& e) {
        std::cerr << "rnnmodel: " << e.what() << "\n";
    }
    return 1;
}
