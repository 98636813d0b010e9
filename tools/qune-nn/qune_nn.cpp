// qune-nn: runs a network of the kit's framework on NumPy arrays, for users and tests.
//   qune-nn forward NET WEIGHTS --input BLOB=IN.npy ... --output BLOB=OUT.npy ... [--precision float|double] [--exact]
//   qune-nn backward NET WEIGHTS --input BLOB=IN.npy ... --grad-output DIR [--precision float|double] [--exact]
// NET and WEIGHTS are read by extension (.proto/.caffemodel/.binaryproto binary, else text).
// Exit status 0, or 1 with one error line.
#include "io.h"
#include "kit_layers.h"
#include "net.h"
#include "npy.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <iostream>
#include <map>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace
{

struct Options {
    std::string command, net, weights, grad_dir;
    std::vector<std::pair<std::string, std::string>> inputs, outputs;
    bool is_double = false, exact = false;
};

std::pair<std::string, std::string> split_binding(const std::string& arg)
{
    const size_t eq = arg.find('=');
    if (eq == std::string::npos || eq == 0 || eq + 1 == arg.size())
        throw std::runtime_error("expected BLOB=FILE.npy, got '" + arg + "'");
    return { arg.substr(0, eq), arg.substr(eq + 1) };
}

Options parse(int argc, char** argv)
{
    if (argc < 4)
        throw std::runtime_error(
            "usage: qune-nn forward|backward NET WEIGHTS --input BLOB=IN.npy ... "
            "(--output BLOB=OUT.npy ... | --grad-output DIR) [--precision float|double] [--exact]");
    Options o;
    o.command = argv[1];
    if (o.command != "forward" && o.command != "backward")
        throw std::runtime_error("unknown command '" + o.command + "' (forward or backward)");
    o.net = argv[2];
    o.weights = argv[3];
    for (int i = 4; i < argc; ++i) {
        const std::string a = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc)
                throw std::runtime_error(a + " needs a value");
            return argv[++i];
        };
        if (a == "--input")
            o.inputs.push_back(split_binding(value()));
        else if (a == "--output" && o.command == "forward")
            o.outputs.push_back(split_binding(value()));
        else if (a == "--grad-output" && o.command == "backward")
            o.grad_dir = value();
        else if (a == "--precision") {
            const std::string p = value();
            if (p != "float" && p != "double")
                throw std::runtime_error("--precision takes float or double");
            o.is_double = p == "double";
        } else if (a == "--exact")
            o.exact = true;
        else
            throw std::runtime_error("unknown argument '" + a + "'");
    }
    if (o.command == "forward" && o.outputs.empty())
        throw std::runtime_error("forward needs at least one --output");
    if (o.command == "backward" && o.grad_dir.empty())
        throw std::runtime_error("backward needs --grad-output DIR");
    return o;
}

// Names from the description become file names: keep them to one plain path component.
std::string file_part(const std::string& name)
{
    std::string s;
    for (char c : name)
        s += (std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '.') ? c : '_';
    if (s.empty() || s == "." || s == "..")
        s = "_" + s;
    return s;
}

template <typename Dtype> std::vector<double> values_of(const Dtype* p, int count)
{
    return std::vector<double>(p, p + count);
}

// The Input layers' shapes of the blobs fed, as the arrays have them.
void set_input_shapes(const std::map<std::string, qune_nn::NpyArray>& arrays, caffe::NetParameter& net_param)
{
    for (caffe::LayerParameter& layer : *net_param.mutable_layer()) {
        if (layer.type() != "Input")
            continue;
        caffe::InputParameter* input = layer.mutable_input_param();
        // One shape may stand for every top.
        while (input->shape_size() == 1 && input->shape_size() < layer.top_size())
            input->add_shape()->CopyFrom(input->shape(0));
        for (int j = 0; j < layer.top_size() && j < input->shape_size(); ++j) {
            const auto found = arrays.find(layer.top(j));
            if (found == arrays.end())
                continue;
            caffe::BlobShape* shape = input->mutable_shape(j);
            shape->clear_dim();
            for (int d : found->second.shape)
                shape->add_dim(d);
        }
    }
}

template <typename Dtype> int run(const Options& o)
{
    caffe::Caffe::set_exact_activations(o.exact);
    caffe::NetParameter net_param;
    caffe::ReadNetParamsByExtension(o.net, &net_param);
    if (o.command == "backward")
        net_param.set_force_backward(true);
    caffe::NetParameter weights;
    caffe::ReadNetParamsByExtension(o.weights, &weights);
    // The arrays are read first and the network set up at their shapes: its memory follows what
    // is fed, whatever its description declares.
    std::map<std::string, qune_nn::NpyArray> arrays;
    for (const auto& [name, file] : o.inputs)
        arrays[name] = qune_nn::read_npy(file);
    set_input_shapes(arrays, net_param);
    caffe::NetOptions options;
    options.trained = &weights;
    caffe::register_kit_layers();
    caffe::Net<Dtype> net(net_param, options);
    net.CopyTrainedLayersFrom(weights);

    std::vector<caffe::Blob<Dtype>*> fed;
    for (const auto& [name, file] : o.inputs) {
        const auto& inputs = net.input_blobs();
        caffe::Blob<Dtype>* blob = net.has_blob(name) ? net.blob_by_name(name).get() : nullptr;
        if (!blob || std::find(inputs.begin(), inputs.end(), blob) == inputs.end())
            throw std::runtime_error("'" + name + "' is not an input blob of the network");
        const qune_nn::NpyArray& a = arrays[name];
        blob->Reshape(a.shape);
        Dtype* d = blob->mutable_cpu_data();
        for (size_t i = 0; i < a.values.size(); ++i)
            d[i] = Dtype(a.values[i]);
        fed.push_back(blob);
    }
    net.Reshape();
    Dtype loss = 0;
    net.Forward(&loss);
    if (o.command == "forward") {
        for (const auto& [name, file] : o.outputs) {
            if (!net.has_blob(name))
                throw std::runtime_error("the network has no blob '" + name + "'");
            const auto blob = net.blob_by_name(name);
            qune_nn::write_npy(file, blob->shape(), values_of(blob->cpu_data(), blob->count()), o.is_double);
        }
        return 0;
    }
    net.ClearParamDiffs();
    for (caffe::Blob<Dtype>* blob : fed)
        caffe::caffe_set(blob->count(), Dtype(0), blob->mutable_cpu_diff());
    net.Backward();
    fs::create_directories(o.grad_dir);
    for (const auto& [name, file] : o.inputs) {
        const auto blob = net.blob_by_name(name);
        qune_nn::write_npy((fs::path(o.grad_dir) / (file_part(name) + ".npy")).string(), blob->shape(),
            values_of(blob->cpu_diff(), blob->count()), o.is_double);
    }
    for (size_t l = 0; l < net.layers().size(); ++l) {
        const auto& blobs = net.layers()[l]->blobs();
        for (size_t j = 0; j < blobs.size(); ++j)
            qune_nn::write_npy(
                (fs::path(o.grad_dir) / (file_part(net.layer_names()[l]) + "." + std::to_string(j) + ".npy")).string(),
                blobs[j]->shape(), values_of(blobs[j]->cpu_diff(), blobs[j]->count()), o.is_double);
    }
    std::cout << "loss " << loss << "\n";
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    try {
        const Options o = parse(argc, argv);
        return o.is_double ? run<double>(o) : run<float>(o);
    } catch (const std::exception& e) {
        std::string message = e.what();
        for (char& c : message)
            if (c == '\n' || c == '\r')
                c = ' ';
        std::cerr << "qune-nn: error: " << message << "\n";
        return 1;
    }
}
