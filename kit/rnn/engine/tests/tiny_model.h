// A tiny line model for the recognizer's tests: one linear layer over each feature column and
// a softmax, with weights set by hand so that the best path is known. A column whose mean
// feature is above -0.6 (ink across most of the line's height) is label 'É'; any other column
// is the blank. A line of n separated vertical bars therefore reads as n times 'É'.
#pragma once

#include "engines.h"
#include "io.h"
#include "kit_layers.h"
#include "model_files.h"
#include "net.h"

#include <google/protobuf/text_format.h>

#include "image/image.h"

#include <boost/filesystem.hpp>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace tiny
{

// Placeholder, space, E, I, É; the blank is label 5.
inline const std::wstring kAlphabet = std::wstring(L"\uFFFD EI") + L"\u00C9";
constexpr int kInk = 4; // label of É

inline std::string net_text(int labels, int features = 32)
{
    return "name: \"tiny\"\n"
           "layer { name: \"in\" type: \"Input\" top: \"x\" input_param { shape { dim: 1 dim: 1 dim: "
        + std::to_string(features)
        + " dim: 8 } } }\n"
          "layer { name: \"flat\" type: \"Reshape\" bottom: \"x\" top: \"f\" reshape_param { shape { dim: 1 dim: "
        + std::to_string(features)
        + " dim: -1 } } }\n"
          "layer { name: \"tr\" type: \"Transpose\" bottom: \"f\" top: \"t\" transpose_param { dim: 2 dim: 0 dim: 1 } "
          "}\n"
          "layer { name: \"ip\" type: \"InnerProduct\" bottom: \"t\" top: \"s\" inner_product_param { num_output: "
        + std::to_string(labels)
        + " } }\n"
          "layer { name: \"sm\" type: \"Softmax\" bottom: \"s\" top: \"p\" softmax_param { axis: 1 } }\n";
}

// The weights of net_text(labels) as binary network parameters.
inline caffe::NetParameter weights(int labels, int features = 32)
{
    caffe::NetParameter description;
    google::protobuf::TextFormat::ParseFromString(net_text(labels, features), &description);
    caffe::register_kit_layers();
    caffe::Net<float> net(description);
    auto& blobs = net.layer_by_name("ip")->blobs();
    float* w = blobs[0]->mutable_cpu_data();
    float* b = blobs[1]->mutable_cpu_data();
    const int blank = labels - 1;
    for (int k = 0; k < labels; ++k) {
        for (int f = 0; f < features; ++f)
            w[k * features + f] = 0;
        b[k] = -30;
    }
    // Scaled so that the mean feature m gives logits 20(m + 0.6) against -20(m + 0.6).
    for (int f = 0; f < features; ++f) {
        w[kInk * features + f] = 20.0f / float(features);
        w[blank * features + f] = -20.0f / float(features);
    }
    b[kInk] = 12;
    b[blank] = -12;
    caffe::NetParameter out;
    net.ToProto(&out);
    return out;
}

struct Files {
    boost::filesystem::path folder;
    boost::filesystem::path model; // the model document
};

// Writes NAME.xml (and NAME.rnn, the same bytes), NAME_net.prototxt and NAME.caffemodel into
// `folder`. `tweak` changes the settings before they are saved.
template <class Tweak> Files write_model(const boost::filesystem::path& folder, const std::string& name, Tweak tweak)
{
    boost::filesystem::create_directories(folder);
    const int labels = int(kAlphabet.size()) + 1;
    {
        std::ofstream(folder / (name + "_net.prototxt")) << net_text(labels);
    }
    caffe::WriteProtoToBinaryFile(weights(labels), (folder / (name + ".caffemodel")).string());
    ocr::DUVIZAZivezo settings;
    settings.extractor.reset(new SimpleFeatureExtractor3(32));
    settings.defaultWalphabet = kAlphabet;
    settings.net_file_name = name + "_net.prototxt";
    settings.weights_file_name = name + ".caffemodel";
    settings.network_offset = 0;
    settings.network_stride = 1;
    tweak(settings);
    const auto xml = folder / (name + ".xml");
    ocr::save_rnn(settings, xml);
    boost::filesystem::copy_file(xml, folder / (name + ".rnn"), boost::filesystem::copy_options::overwrite_existing);
    return { folder, xml };
}

inline Files write_model(const boost::filesystem::path& folder, const std::string& name)
{
    return write_model(folder, name, [](ocr::DUVIZAZivezo&) {});
}

// A binary line image with `bars` vertical bars: 12 px wide, 30 px apart, 40 px high.
inline common::BasicImage bars_line(int bars, int x_res = 300)
{
    const int width = 30 + bars * 30, height = 48;
    common::BasicImage image(common::ImageSize { width, height }, common::IMAGE_TYPE_BINARY, x_res, x_res);
    for (int k = 0; k < bars; ++k)
        for (int y = 4; y < 44; ++y)
            for (int x = 20 + 30 * k; x < 32 + 30 * k; ++x)
                image.set_pixel(x, y, 1);
    return image;
}

// A binary image's pixels one bit each, most significant first, 1 = ink, rows of (width + 7) / 8
// bytes: the line pictures the flat interface and the re-reading hand over.
inline std::vector<uint8_t> packed_rows(const common::BasicImage& image)
{
    const size_t rowBytes = size_t(image.width() + 7) / 8;
    std::vector<uint8_t> bytes(rowBytes * size_t(image.height()), 0);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.get_pixel(x, y))
                bytes[size_t(y) * rowBytes + size_t(x / 8)] |= uint8_t(0x80 >> (x % 8));
    return bytes;
}

} // namespace tiny
