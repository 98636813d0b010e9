#include "base_data_layer.h"
#include "explain_printers.h"
#include "internal_thread.h"
#include "layer_factory.h"
#include "lstm_layer.h"
#include "test_util.h"

#include <algorithm>
#include <set>
#include <sstream>

using nn_test::failure_of;
using Queue = caffe::PrePushBlockingQueue<int>;

TEST(PrePushQueue, ReservedPlacesKeepTheirOrder)
{
    using namespace std::chrono_literals;
    Queue q;
    q.pre_push(1);
    q.pre_push(2);
    q.push(2);
    int item = 0;
    EXPECT_FALSE(q.try_pop(&item)) << "a reserved front holds pop back";
    EXPECT_NE(failure_of([&] { q.pop("", 30ms); }).find("timed out"), std::string::npos);
    q.push(1);
    EXPECT_EQ(q.pop(), 1);
    EXPECT_EQ(q.pop(), 2);

    q.push(5);
    q.pre_push(7);
    q.push(7);
    q.pre_push(7);
    q.push(7);
    EXPECT_EQ(q.size(), 3u);
    EXPECT_EQ(q.pop(), 5);
    EXPECT_EQ(q.pop(), 7);
    EXPECT_EQ(q.pop(), 7);

    q.push(3);
    EXPECT_EQ(failure_of([&] { q.remove_pre_pushed(3); }),
        "error in PrePushBlockingQueue, removing element that was not found");
    EXPECT_EQ(q.size(), 1u);
    q.pre_push(4);
    q.remove_pre_pushed(4);
    EXPECT_EQ(q.pop(), 3);
}

namespace
{
// Workers moving items from a free queue to a full queue, as the prefetching data layers do.
class Movers : public caffe::InternalThread
{
public:
    explicit Movers(int n)
        : caffe::InternalThread(n)
    {
    }
    ~Movers() override { StopInternalThreads(); }
    Queue free_, full_;

protected:
    void InternalThreadEntry(int index) override
    {
        while (!must_stop(index))
            full_.push(free_.pop("", std::chrono::seconds(60), stop_flag(index)) * 10);
    }
};
} // namespace

TEST(InternalThread, WorkersRunOnceAndStopPromptlyWhileWaiting)
{
    Movers movers(3);
    movers.StartInternalThreads();
    EXPECT_TRUE(movers.is_started(2));
    EXPECT_NE(failure_of([&] { movers.StartInternalThread(1); }).find("Threads should persist and not be restarted."),
        std::string::npos);
    for (int i = 1; i <= 6; ++i)
        movers.free_.push(i);
    int sum = 0;
    for (int i = 0; i < 6; ++i)
        sum += movers.full_.pop("Data layer prefetch queue empty");
    EXPECT_EQ(sum, 210);
    const auto t0 = std::chrono::steady_clock::now();
    movers.StopInternalThreads(); // every worker waits on the empty free queue
    EXPECT_FALSE(movers.is_started(0));
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(30));
}

TEST(Tracing, PrintersFollowTheirLayout)
{
    const float m[6] = { 1, 2, 3, 4, 5, 6 };
    std::ostringstream a, b;
    caffe::print_matrix(caffe::CaffeNoTrans, m, 2, 3, "A", a);
    EXPECT_EQ(a.str(), "A : dimensions (2 , 3)\n1 2 3 \n4 5 6 \n");
    caffe::print_matrix(caffe::CaffeTrans, m, 3, 2, "A", b);
    EXPECT_EQ(b.str(), "A : dimensions (2 , 3)  (was transposed)\n1 4 \n2 5 \n3 6 \n");

    caffe::Blob<float> blob(std::vector<int> { 2, 3 });
    nn_test::fill(blob, { 0, 1, 2, 3, 4, 5 });
    std::ostringstream c;
    ActivationPrint::print_activations_static(blob, "x", c);
    EXPECT_EQ(c.str(), "printing blob: x\ndimensions : 2  / 3 \n0 1 2 \n3 4 5 \n\n");
    caffe::Blob<float> tall(std::vector<int> { 1, 7, 2 }), none;
    std::ostringstream d, e;
    ActivationPrint::print_activations_static(tall, "t", d);
    const std::string tall_text = d.str();
    EXPECT_EQ(tall_text.substr(0, 38), "printing blob: t\ndimensions : 1 7  / 2");
    EXPECT_EQ(std::count(tall_text.begin(), tall_text.end(), '\n'), 2 + 7 + 1);
    ErrorPrint::print_errors_static(none, "n", e);
    EXPECT_EQ(e.str(), "printing blob: n\nempty\n");

    const double A[2] = { 1, 2 }, B[2] = { 3, 4 };
    double C[1] = { 10 };
    std::ostringstream f;
    caffe::caffe_explain_gemm<double>(
        caffe::CaffeNoTrans, caffe::CaffeNoTrans, 1, 1, 2, 1.0, A, B, 1.0, C, "a", "b", "c", f);
    EXPECT_NE(f.str().find("Computing c <= 1 a * b + 1 * c\nc before : dimensions (1 , 1)\n10 \n"), std::string::npos)
        << f.str();
    EXPECT_NE(f.str().find("c after : dimensions (1 , 1)\n21 \n"), std::string::npos);
    EXPECT_EQ(C[0], 10);
    std::ostringstream g;
    caffe::caffe_explain_add<double>(2, A, B, A, "y", "b", "y", g);
    EXPECT_EQ(g.str(), "computing y <= y + b\ny[0] = 1 = 1 + 3\ny[1] = 2 = 2 + 4\n");
}

TEST(Tracing, LstmForwardTraceComputesTheForwardPass)
{
    caffe::LayerParameter p;
    p.set_type("Lstm");
    p.mutable_lstm_param()->set_num_output(3);
    p.mutable_lstm_param()->set_direction(-1);
    p.mutable_lstm_param()->mutable_weight_filler()->set_type("uniform");
    auto layer = std::dynamic_pointer_cast<caffe::LstmLayer<double>>(caffe::LayerRegistry<double>::CreateLayer(p));
    caffe::Blob<double> x(std::vector<int> { 4, 2 }), h, h_traced;
    nn_test::fill(x, { 0.5, -0.25, 1, 2, -1, 0.75, 0.1, -0.3 });
    std::vector<caffe::Blob<double>*> bottom { &x }, top { &h }, top_traced { &h_traced };
    layer->SetUp(bottom, top);
    layer->Forward(bottom, top);
    const std::vector<double> expected(h.cpu_data(), h.cpu_data() + h.count());
    layer->Reshape(bottom, top_traced);
    std::ostringstream trace;
    layer->Explain_forward_cpu(bottom, top_traced, trace);
    EXPECT_EQ(std::vector<double>(h_traced.cpu_data(), h_traced.cpu_data() + h_traced.count()), expected);
    EXPECT_NE(trace.str().find("no clip, intializing c_T_ to zeros"), std::string::npos);
    std::ostringstream back;
    caffe::caffe_set(h_traced.count(), 1.0, h_traced.mutable_cpu_diff());
    layer->Backward(top_traced, { true }, bottom);
    layer->Explain_backward_cpu(top_traced, { true }, bottom, back);
    EXPECT_NE(back.str().find("printing blob: pre_gate_diff"), std::string::npos);
    EXPECT_NE(back.str().find("Computing h_to_h_ <= 1 pre_gate_diff * weight_h"), std::string::npos);
}

namespace
{
// Numbers its batches in the order the workers fill them.
class CountingDataLayer : public caffe::BasePrefetchingDataLayer<float>
{
public:
    using caffe::BasePrefetchingDataLayer<float>::BasePrefetchingDataLayer;
    ~CountingDataLayer() override { StopInternalThreads(); }
    std::atomic<int> filled { 0 };

protected:
    void load_batch(caffe::Batch<float>* batch) override
    {
        batch->data_.Reshape(std::vector<int> { 2, 3 });
        batch->label_.Reshape(std::vector<int> { 2 });
        const int n = filled.fetch_add(1);
        caffe::caffe_set(6, float(n), batch->data_.mutable_cpu_data());
        caffe::caffe_set(2, float(-n), batch->label_.mutable_cpu_data());
    }
};
} // namespace

TEST(PrefetchingDataLayer, WorkersCirculateTheBatches)
{
    struct Case {
        const char* param;
        int batches;
    } cases[] = { { "data_param { prefetch: 3 }", 6 }, { "", 8 } };
    for (const Case& c : cases) {
        caffe::LayerParameter p;
        ASSERT_TRUE(google::protobuf::TextFormat::ParseFromString(std::string("name: 'd' ") + c.param, &p));
        CountingDataLayer layer(p);
        EXPECT_EQ(layer.batch_count(), c.batches);
        caffe::Blob<float> data, label;
        std::vector<caffe::Blob<float>*> bottom, top { &data, &label };
        layer.SetUp(bottom, top);
        std::set<int> seen;
        for (int i = 0; i < 20; ++i) {
            layer.Forward(bottom, top);
            ASSERT_EQ(data.shape(), (std::vector<int> { 2, 3 }));
            EXPECT_EQ(label.cpu_data()[0], -data.cpu_data()[0]);
            seen.insert(int(data.cpu_data()[0]));
        }
        EXPECT_EQ(seen.size(), 20u) << "every forward pass takes a freshly filled batch";
    } // destroying the layer stops workers waiting on the free queue
}
