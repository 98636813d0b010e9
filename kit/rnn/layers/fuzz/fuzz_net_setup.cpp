// Feeds bytes to the description and weights readers and builds, runs forward and backward
// the network they describe. The first byte picks the form: 0 text description, 1 binary
// description, 2 binary stream of weights for a fixed line network, 3 text weights for it.
#include "io.h"
#include "kit_layers.h"
#include "net.h"

#include <google/protobuf/text_format.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <unistd.h>

namespace
{

const char* kLineNet = R"(
layer { name: "in" type: "Input" top: "x" top: "l" input_param { shape { dim: 6 dim: 4 } shape { dim: 3 } } }
layer { name: "fw" type: "Lstm" bottom: "x" top: "h" lstm_param { num_output: 3 } }
layer { name: "ip" type: "InnerProduct" bottom: "h" top: "s" inner_product_param { num_output: 5 } }
layer { name: "sm" type: "Softmax" bottom: "s" top: "p" }
layer { name: "ctc" type: "CTCLoss" bottom: "p" bottom: "l" top: "loss" }
)";

// A line network's sizes at most, so that any description the checks let through runs in
// both precisions, forward and backward, within the fuzzer's memory; larger ones (a scores
// layer of millions of outputs, an input of millions of columns) must be refused by them
// before their memory is taken.
caffe::NetOptions limited()
{
    caffe::NetOptions options;
    options.limits.largest_blob = int64_t(1) << 22;
    options.limits.all_blobs = int64_t(1) << 24;
    return options;
}

template <typename Dtype> void exercise(const caffe::NetParameter& description, const caffe::NetParameter* weights)
{
    caffe::NetParameter p = description;
    p.set_force_backward(true);
    caffe::Net<Dtype> net(p, limited());
    if (weights)
        net.CopyTrainedLayersFrom(*weights);
    net.Forward();
    net.Backward();
}

std::string temp_path(const char* ext)
{
    return (std::filesystem::temp_directory_path() / ("qune-fuzz-nn-" + std::to_string(getpid()) + ext)).string();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    caffe::register_kit_layers();
    const int mode = data[0] % 4;
    const std::string body(reinterpret_cast<const char*>(data + 1), size - 1);
    try {
        caffe::NetParameter parsed;
        if (mode == 0 || mode == 3) {
            const std::string path = temp_path(".prototxt");
            FILE* f = std::fopen(path.c_str(), "wb");
            if (!f)
                return 0;
            std::fwrite(body.data(), 1, body.size(), f);
            std::fclose(f);
            try {
                caffe::ReadNetParamsFromTextFileOrDie(path, &parsed);
            } catch (...) {
                std::remove(path.c_str());
                throw;
            }
            std::remove(path.c_str());
        } else {
            std::istringstream in(body);
            caffe::ReadNetParamsFromBinaryStreamOrDie(in, &parsed);
        }
        if (mode <= 1) {
            exercise<float>(parsed, nullptr);
            exercise<double>(parsed, nullptr);
        } else {
            caffe::NetParameter line;
            google::protobuf::TextFormat::ParseFromString(kLineNet, &line);
            exercise<float>(line, &parsed);
        }
    } catch (const common::KitError&) {
    }
    return 0;
}
