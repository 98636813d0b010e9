// The losses over softmax probabilities against the formula written out.
#include "net.h"

#include <google/protobuf/text_format.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace
{

caffe::NetParameter parse_net(const std::string& text)
{
    caffe::NetParameter p;
    EXPECT_TRUE(google::protobuf::TextFormat::ParseFromString(text, &p)) << text;
    return p;
}

void fill(caffe::Blob<double>& blob, const std::vector<double>& values)
{
    for (int i = 0; i < blob.count(); ++i)
        blob.mutable_cpu_data()[i] = values[size_t(i) % values.size()];
}

// An ignored label takes its position out of the loss, of the count it is divided by and of the
// gradient; with H the identity the infogain loss is the softmax loss.
TEST(SoftmaxLosses, IgnoredLabelsLeaveTheLossAndTheGradient)
{
    constexpr int kItems = 4, kClasses = 3, kIgnored = 1;
    const std::vector<double> scores { 0.5, -1.0, 2.0, 1.5, 0.25, -0.75, -2.0, 1.0, 0.0, 0.3, 0.3, 0.9 };
    const std::vector<double> labels { 2, kIgnored, 0, kIgnored };
    const std::string input = R"(force_backward: true
        layer { name: "in" type: "Input" top: "x" top: "t" top: "H"
                input_param { shape { dim: 4 dim: 3 } shape { dim: 4 } shape { dim: 3 dim: 3 } } } )";
    struct Case {
        const char* name;
        const char* layer;
    } cases[] = {
        { "SoftmaxWithLoss", R"(layer { name: "l" type: "SoftmaxWithLoss" bottom: "x" bottom: "t" top: "loss"
                                        loss_param { ignore_label: 1 } })" },
        { "InfogainLoss", R"(layer { name: "l" type: "InfogainLoss" bottom: "x" bottom: "t" bottom: "H" top: "loss"
                                     loss_param { ignore_label: 1 } })" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        caffe::Net<double> net(parse_net(input + c.layer));
        fill(*net.blob_by_name("x"), scores);
        fill(*net.blob_by_name("t"), labels);
        double* h = net.blob_by_name("H")->mutable_cpu_data();
        for (int i = 0; i < kClasses * kClasses; ++i)
            h[i] = i % (kClasses + 1) == 0 ? 1.0 : 0.0;
        net.Forward();
        net.Backward();
        const double* dx = net.blob_by_name("x")->cpu_diff();
        double expected = 0;
        int valid = 0;
        for (int n = 0; n < kItems; ++n)
            valid += labels[size_t(n)] != kIgnored;
        for (int n = 0; n < kItems; ++n) {
            const double* row = &scores[size_t(n) * kClasses];
            double z = 0;
            for (int k = 0; k < kClasses; ++k)
                z += std::exp(row[k]);
            const int label = int(labels[size_t(n)]);
            if (label != kIgnored)
                expected -= std::log(std::exp(row[label]) / z);
            for (int k = 0; k < kClasses; ++k) {
                const double gradient = label == kIgnored ? 0.0 : (std::exp(row[k]) / z - (k == label)) / valid;
                EXPECT_NEAR(dx[n * kClasses + k], gradient, 1e-12) << "item " << n << " class " << k;
            }
        }
        EXPECT_NEAR(net.blob_by_name("loss")->cpu_data()[0], expected / valid, 1e-12);
    }
}

} // namespace
