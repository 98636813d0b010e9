// The Lstm layer's forward pass on a 48 x 800 line (800 steps of 48 features, 128 hidden units)
// in float, one layer and a two-direction stack, fast and exact activations, against
// torch.nn.LSTM on one thread measured in the same run. Prints median ms per call and ratios
// (below 1: faster than torch).
#include "kit_layers.h"
#include "net.h"

#include <google/protobuf/text_format.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <random>
#include <string>

namespace
{

constexpr int kSteps = 800, kFeatures = 48, kHidden = 128, kRepeats = 15;

std::string description(bool stack)
{
    std::string s = "layer { name: 'in' type: 'Input' top: 'x' input_param { shape { dim: " + std::to_string(kSteps)
        + " dim: " + std::to_string(kFeatures) + " } } }\n";
    const std::string filler = " weight_filler { type: 'uniform' min: -0.1 max: 0.1 }";
    s += "layer { name: 'fw' type: 'Lstm' bottom: 'x' top: 'hf' lstm_param { num_output: " + std::to_string(kHidden)
        + filler + " } }\n";
    if (stack) {
        s += "layer { name: 'bw' type: 'Lstm' bottom: 'x' top: 'hb' lstm_param { num_output: " + std::to_string(kHidden)
            + " direction: -1" + filler + " } }\n";
        s += "layer { name: 'cat' type: 'Concat' bottom: 'hf' bottom: 'hb' top: 'h' }\n";
    }
    return s;
}

double median_ms(bool stack, bool exact)
{
    caffe::NetParameter p;
    google::protobuf::TextFormat::ParseFromString(description(stack), &p);
    caffe::register_kit_layers();
    caffe::Net<float> net(p);
    std::mt19937 gen(1);
    std::normal_distribution<float> dist;
    float* x = net.input_blobs()[0]->mutable_cpu_data();
    for (int i = 0; i < kSteps * kFeatures; ++i)
        x[i] = dist(gen);
    caffe::Caffe::set_exact_activations(exact);
    net.Forward();
    std::vector<double> times;
    for (int r = 0; r < kRepeats; ++r) {
        const auto t0 = std::chrono::steady_clock::now();
        net.Forward();
        times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

std::map<std::string, double> torch_ms()
{
    std::map<std::string, double> result;
    const std::string cmd = "/usr/bin/python3 " NN_TORCH_SCRIPT " " + std::to_string(kSteps) + " "
        + std::to_string(kFeatures) + " " + std::to_string(kHidden) + " " + std::to_string(kRepeats);
    FILE* f = popen(cmd.c_str(), "r");
    if (!f)
        return result;
    char name[32];
    double ms;
    while (std::fscanf(f, "%31s %lf", name, &ms) == 2)
        result[name] = ms;
    pclose(f);
    return result;
}

} // namespace

int main()
{
    const std::map<std::string, double> torch = torch_ms();
    std::printf("Lstm forward, %d steps x %d features, %d hidden, float, one thread\n", kSteps, kFeatures, kHidden);
    std::printf("%-22s %10s %10s %8s\n", "case", "ours ms", "torch ms", "ratio");
    for (bool stack : { false, true })
        for (bool exact : { false, true }) {
            const double ours = median_ms(stack, exact);
            const auto peer = torch.find(stack ? "stack" : "single");
            const std::string name = std::string(stack ? "two-direction" : "one layer") + (exact ? " exact" : " fast");
            if (peer == torch.end())
                std::printf("%-22s %10.2f %10s %8s\n", name.c_str(), ours, "n/a", "n/a");
            else
                std::printf("%-22s %10.2f %10.2f %8.2f\n", name.c_str(), ours, peer->second, ours / peer->second);
        }
    return 0;
}
