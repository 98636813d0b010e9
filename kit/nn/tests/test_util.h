// Helpers of the framework tests: descriptions from text, nets, and the failure text of a call.
#pragma once

#include "layer_factory.h"
#include "math_functions.h"
#include "net.h"

#include <google/protobuf/text_format.h>
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>

namespace nn_test
{

inline caffe::NetParameter parse_net(const std::string& text)
{
    caffe::NetParameter p;
    EXPECT_TRUE(google::protobuf::TextFormat::ParseFromString(text, &p)) << text;
    return p;
}

// The message of the kit exception thrown by f, or "" when nothing is thrown.
inline std::string failure_of(const std::function<void()>& f)
{
    try {
        f();
    } catch (const common::KitError& e) {
        return e.what();
    }
    return "";
}

template <typename Dtype> void fill(caffe::Blob<Dtype>& blob, const std::vector<double>& values)
{
    for (int i = 0; i < blob.count(); ++i)
        blob.mutable_cpu_data()[i] = Dtype(values[size_t(i) % values.size()]);
}

// The types registered once networks of both precisions are built, the same in both.
inline std::vector<std::string> registered_types()
{
    const char* input = R"(layer { name: "in" type: "Input" top: "x" input_param { shape { dim: 2 dim: 3 } } })";
    caffe::Net<float> single(parse_net(input));
    caffe::Net<double> twice(parse_net(input));
    const auto types = caffe::LayerRegistry<float>::LayerTypeList();
    EXPECT_EQ(types, caffe::LayerRegistry<double>::LayerTypeList());
    return types;
}

// The output `name` of `net` read on an input of `shape` drawn from a normal law with `seed`.
template <typename Dtype>
std::vector<Dtype> read_on_random_input(
    caffe::Net<Dtype>& net, const std::vector<int>& shape, unsigned seed, const std::string& name = "p")
{
    caffe::Blob<Dtype> input(shape);
    std::mt19937 gen(seed);
    std::normal_distribution<double> dist;
    for (int i = 0; i < input.count(); ++i)
        input.mutable_cpu_data()[i] = Dtype(dist(gen));
    net.Reshape({ &input });
    caffe::caffe_copy(input.count(), input.cpu_data(), net.input_blobs()[0]->mutable_cpu_data());
    net.Forward();
    const auto out = net.blob_by_name(name);
    return std::vector<Dtype>(out->cpu_data(), out->cpu_data() + out->count());
}

} // namespace nn_test
