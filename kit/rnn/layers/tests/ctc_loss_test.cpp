// The CTC loss over one extended label sequence: its values, gradients and the sequences it refuses.
#include "ctc_loss_layer.h"
#include "layer_factory.h"
#include "test_util.h"

#include <algorithm>
#include <cmath>
#include <type_traits>
#include <vector>

using nn_test::failure_of;

TEST(CtcLoss, ExtendedSequenceAndItsFailures)
{
    auto run = [](int T, int C, std::vector<double> probs, std::vector<double> labels, double* grad_out = nullptr) {
        caffe::LayerParameter p;
        p.set_type("CTCLoss");
        auto layer = caffe::LayerRegistry<double>::CreateLayer(p);
        caffe::Blob<double> prob(std::vector<int> { T, C }), lab(std::vector<int> { int(labels.size()) }), loss;
        nn_test::fill(prob, probs);
        nn_test::fill(lab, labels);
        std::vector<caffe::Blob<double>*> bottom { &prob, &lab }, top { &loss };
        layer->SetUp(bottom, top);
        layer->Forward(bottom, top);
        if (grad_out) {
            layer->Backward(top, { true, false }, bottom);
            for (int i = 0; i < prob.count(); ++i)
                grad_out[i] = prob.cpu_diff()[i];
        }
        return loss.cpu_data()[0];
    };
    // All labels zero: one blank, the loss is the sum of -ln y_blank(t).
    EXPECT_NEAR(
        run(3, 3, { 0.2, 0.3, 0.5, 0.1, 0.1, 0.8, 0.3, 0.3, 0.4 }, { 0, 0 }), -std::log(0.5 * 0.8 * 0.4), 1e-12);
    // T = 1 with one label: too long for its blanks, but the label alone fits.
    EXPECT_NEAR(run(1, 3, { 0.25, 0.6, 0.15 }, { 1 }), -std::log(0.6), 1e-12);
    // 2.9 counts as label 2.
    EXPECT_NEAR(run(1, 4, { 0.1, 0.2, 0.3, 0.4 }, { 2.9 }), -std::log(0.3), 1e-12);
    // Repeated labels need a blank between them: 2 steps cannot hold "1 1".
    double grad[6];
    EXPECT_EQ(run(2, 3, { 0.4, 0.4, 0.2, 0.4, 0.4, 0.2 }, { 1, 1 }, grad), 1000000.0);
    for (double g : grad)
        EXPECT_EQ(g, 0.0);
    for (double bad : { 2.0, -1.0 })
        EXPECT_EQ(failure_of([&] {
            run(2, 3, { 0.4, 0.4, 0.2, 0.4, 0.4, 0.2 }, { 1, bad });
        }),
            "problem in CTC, found value out of bound in expected string, check your network");
    // Classes absent from the extended sequence get no gradient.
    double g2[8];
    run(2, 4, { 0.3, 0.3, 0.2, 0.2, 0.1, 0.5, 0.2, 0.2 }, { 2 }, g2);
    EXPECT_EQ(g2[0], 0.0);
    EXPECT_EQ(g2[1], 0.0);
    EXPECT_LT(g2[2], 0.0);
}

// The frame-wise gradient, reached from the layer the registry made: 1 - 1/p at the step's label,
// 1/(1 - p) - 1 elsewhere, with the floors of p and 1 - p; a negative label matches nothing.
TEST(CtcLoss, FramewiseGradientReachedByWhoHoldsTheLayer)
{
    auto check = [](auto zero) {
        using Dtype = decltype(zero);
        caffe::LayerParameter p;
        p.set_type("CTCLoss");
        auto layer = caffe::LayerRegistry<Dtype>::CreateLayer(p);
        auto* framewise = dynamic_cast<caffe::CTCLossFramewise<Dtype>*>(layer.get());
        ASSERT_NE(framewise, nullptr);
        // Rows: a step's probabilities; its label.
        const std::vector<double> probs { 0.5, 0.25, 0.25, 0.0, 1.0, 0.0, 0.3, 0.2, 0.5, 0.6, 0.1, 0.3 };
        const std::vector<double> labels { 0, 0, -1, 2.7 };
        const std::vector<double> want { -1.0, 1 / 0.75 - 1, 1 / 0.75 - 1,  // label 0 at p = 0.5
            1 - 1 / 1e-6, 1 / 1e-5 - 1, 0.0,                                 // p = 0 at the label, p = 1 elsewhere
            1 / 0.7 - 1, 1 / 0.8 - 1, 1 / 0.5 - 1,                           // no class matches -1
            1 / 0.4 - 1, 1 / 0.9 - 1, 1 - 1 / 0.3 };                         // 2.7 is label 2
        caffe::Blob<Dtype> prob(std::vector<int> { 4, 3 }), lab(std::vector<int> { 4 }), loss;
        nn_test::fill(prob, probs);
        nn_test::fill(lab, labels);
        std::vector<caffe::Blob<Dtype>*> bottom { &prob, &lab }, top { &loss };
        layer->SetUp(bottom, top);
        framewise->Backward_cpu_same_size(top, { true, false }, bottom);
        const double tolerance = std::is_same_v<Dtype, float> ? 1e-4 : 1e-9;
        for (int i = 0; i < prob.count(); ++i)
            EXPECT_NEAR(prob.cpu_diff()[i], want[size_t(i)], tolerance * std::max(1.0, std::abs(want[size_t(i)]))) << i;
        EXPECT_FALSE(failure_of([&] { framewise->Backward_cpu_same_size(top, { false, false }, bottom); }).size());
        EXPECT_NE(failure_of([&] { framewise->Backward_cpu_same_size(top, { true, true }, bottom); }), "");
    };
    check(0.0f);
    check(0.0);
}
