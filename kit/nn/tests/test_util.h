// Helpers of the framework tests: descriptions from text, nets, and the failure text of a call.
#pragma once

#include "net.h"

#include <google/protobuf/text_format.h>
#include <gtest/gtest.h>

#include <functional>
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

} // namespace nn_test
