#include "io.h"
#include "test_util.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;
using nn_test::failure_of;
using nn_test::parse_net;

namespace
{

fs::path temp_dir()
{
    const fs::path d = fs::temp_directory_path() / ("qune-nn-reader-" + std::to_string(::getpid()));
    fs::create_directories(d);
    return d;
}

std::string slurp(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void spit(const fs::path& p, const std::string& bytes)
{
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << bytes;
}

int protoc(const std::string& schema_dir, const std::string& mode, const fs::path& in, const fs::path& out)
{
    const std::string cmd = std::string(PROTOC) + " --" + mode + "=caffe.NetParameter -I" + schema_dir + " "
        + schema_dir + "/caffe.proto < " + in.string() + " > " + out.string();
    return std::system(cmd.c_str());
}

// A description with every kit addition set, and framework fields around them.
const char* kDescription = R"(
name: "line"
layer { name: "in" type: "Input" top: "x" input_param { shape { dim: 1 dim: 1 dim: 8 dim: 20 } } }
layer { name: "tr" type: "Transpose" bottom: "x" top: "xt" transpose_param { dim: 1 dim: 0 dim: 2 } }
layer { name: "fw" type: "Lstm" bottom: "xt" top: "h" lstm_param { num_output: 6 clipping_threshold: 0.5
        weight_filler { type: "xavier" } batch_size: 1 direction: -1 } }
layer { name: "fonts" type: "Input" top: "y" data_from_fonts_param { language: "deu" language: "fra" weight: 0.25
        weight: 0.75 no_english: true random_seed: 7 network_offset: 3 network_stride: 2 provide_character_locations: true } }
layer { name: "ul" type: "InlineLSTM" bottom: "a" bottom: "b" top: "c" recurrent_param { num_output: 3 direction: -1 } }
)";

} // namespace

TEST(NetReaders, ProtocDecodesOurBinaryAndOurReaderTakesProtocEncodings)
{
    const fs::path d = temp_dir();
    const caffe::NetParameter ours = parse_net(kDescription);
    std::string bytes;
    ASSERT_TRUE(ours.SerializeToString(&bytes));
    spit(d / "ours.bin", bytes);
    ASSERT_EQ(protoc(NN_SCHEMA_DIR, "decode", d / "ours.bin", d / "decoded.txt"), 0);
    const std::string text = slurp(d / "decoded.txt");
    EXPECT_NE(text.find("lstm_param {"), std::string::npos);
    EXPECT_NE(text.find("direction: -1"), std::string::npos);
    EXPECT_NE(text.find("transpose_param {\n    dim: 1\n    dim: 0\n    dim: 2"), std::string::npos) << text;

    caffe::NetParameter from_text;
    caffe::ReadNetParamsFromTextFileOrDie(d / "decoded.txt", &from_text);
    EXPECT_EQ(from_text.SerializeAsString(), bytes);

    ASSERT_EQ(protoc(NN_SCHEMA_DIR, "encode", d / "decoded.txt", d / "encoded.bin"), 0);
    EXPECT_EQ(slurp(d / "encoded.bin"), bytes) << "protoc's encoding differs from ours";
    caffe::NetParameter from_binary;
    caffe::ReadNetParamsFromBinaryFileOrDie(d / "encoded.bin", &from_binary);
    EXPECT_EQ(from_binary.SerializeAsString(), bytes);
    std::ifstream stream(d / "encoded.bin", std::ios::binary);
    caffe::NetParameter from_stream;
    caffe::ReadNetParamsFromBinaryStreamOrDie(stream, &from_stream);
    EXPECT_EQ(from_stream.SerializeAsString(), bytes);
    EXPECT_EQ(from_stream.layer(2).lstm_param().batch_size(), 1u);
    EXPECT_EQ(from_stream.layer(1).lstm_param().direction(), 1) << "an absent lstm_param reads its defaults";
    fs::remove_all(d);
}

TEST(NetReaders, FrameworkSchemaReadsWhatWeWrite)
{
    const std::string reference = NN_REFERENCE_SCHEMA_DIR;
    if (!fs::exists(fs::path(reference) / "caffe.proto"))
        GTEST_SKIP() << "the framework's published schema is not on this machine";
    const fs::path d = temp_dir();
    // Without the kit's additions, both schemas must give the same bytes both ways.
    const caffe::NetParameter ours = parse_net(R"(
        name: "plain" force_backward: true
        layer { name: "in" type: "Input" top: "x" input_param { shape { dim: 4 dim: 3 } } }
        layer { name: "ip" type: "InnerProduct" bottom: "x" top: "y" param { lr_mult: 2 }
                inner_product_param { num_output: 2 weight_filler { type: "gaussian" std: 0.1 } }
                blobs { shape { dim: 2 dim: 3 } data: 1 data: 2 data: 3 data: 4 data: 5 data: 6 } }
        layer { name: "r" type: "InlineLSTM" bottom: "y" top: "z" recurrent_param { num_output: 3 expose_hidden: true } }
        layers { name: "old" type: RELU bottom: "z" top: "z" })");
    spit(d / "ours.bin", ours.SerializeAsString());
    ASSERT_EQ(protoc(reference, "decode", d / "ours.bin", d / "ref.txt"), 0);
    ASSERT_EQ(protoc(reference, "encode", d / "ref.txt", d / "ref.bin"), 0);
    EXPECT_EQ(slurp(d / "ref.bin"), ours.SerializeAsString());
    caffe::NetParameter back;
    ASSERT_TRUE(caffe::ReadProtoFromTextFile((d / "ref.txt").string(), &back));
    EXPECT_EQ(back.SerializeAsString(), ours.SerializeAsString());
    fs::remove_all(d);
}

TEST(NetReaders, FailuresAreKitErrorsWithTheFrameworkTexts)
{
    const fs::path d = temp_dir();
    caffe::NetParameter p;
    const std::string missing = failure_of([&] { caffe::ReadNetParamsFromTextFileOrDie(d / "none.prototxt", &p); });
    EXPECT_EQ(missing.rfind("error while reading proto from text file, " + (d / "none.prototxt").string()
                      + " was not found \nfull path is : ",
                  0),
        0u)
        << missing;
    EXPECT_NE(
        failure_of([&] { caffe::ReadNetParamsFromBinaryFileOrDie(d / "none.caffemodel", &p); }).find("was not found"),
        std::string::npos);

    const fs::path odd = d / "a&b\"c.prototxt";
    spit(odd, "layer { name: ");
    EXPECT_EQ(failure_of([&] { caffe::ReadNetParamsFromTextFileOrDie(odd, &p); }),
        "Check failed: ReadProtoFromTextFile(common::path_to_utf8_string(param_file), param) Failed to parse "
        "NetParameter file: \""
            + (d / "a&&b&\"c.prototxt").string() + "\"");

    std::string bytes = parse_net(kDescription).SerializeAsString();
    std::istringstream truncated(bytes.substr(0, bytes.size() / 2));
    EXPECT_EQ(failure_of([&] { caffe::ReadNetParamsFromBinaryStreamOrDie(truncated, &p); }),
        "Check failed: ReadProtoFromBinaryStream(is, param) Failed to parse NetParameter file: ");

    // An empty file parses as an empty description; it is the weights copy that refuses it.
    spit(d / "empty.caffemodel", "");
    caffe::NetParameter empty;
    caffe::ReadNetParamsFromBinaryFileOrDie(d / "empty.caffemodel", &empty);
    EXPECT_EQ(empty.layer_size(), 0);
    fs::remove_all(d);
}

TEST(NetReaders, OlderFormsAreUpgraded)
{
    caffe::NetParameter p = parse_net(R"(
        input: "data" input_shape { dim: 2 dim: 5 }
        layers { name: "ip" type: INNER_PRODUCT bottom: "data" top: "ip" blobs_lr: 2 inner_product_param { num_output: 3 } }
        layers { name: "relu" type: RELU bottom: "ip" top: "ip" })");
    EXPECT_TRUE(caffe::UpgradeNetAsNeeded("test", &p));
    ASSERT_EQ(p.layer_size(), 3);
    EXPECT_EQ(p.layer(0).type(), "Input");
    EXPECT_EQ(p.layer(1).type(), "InnerProduct");
    EXPECT_FLOAT_EQ(p.layer(1).param(0).lr_mult(), 2.f);
    caffe::Net<float> net(p);
    EXPECT_EQ(net.blob_by_name("ip")->shape(), (std::vector<int> { 2, 3 }));
    EXPECT_EQ(net.input_blobs().size(), 1u);
}

// The framework's older forms become today's: V0 layers (a padding layer folded into the
// convolution it fed), the data layers' own transformation fields, the BatchNorm's parameter
// specs. Each case is read and compared field by field with the description written today.
TEST(NetReaders, V0LayersTransformationFieldsAndOldBatchNormAreUpgraded)
{
    const struct {
        const char* why;
        const char* old;
        const char* today;
    } cases[] = {
        { "V0 layers",
            R"(layers { layer { name: "data" type: "data" source: "db" batchsize: 4 scale: 0.5 meanfile: "m" cropsize: 3 mirror: true } top: "data" top: "label" }
               layers { layer { name: "pad1" type: "padding" pad: 2 } bottom: "data" top: "pad1" }
               layers { layer { name: "conv1" type: "conv" num_output: 8 kernelsize: 3 stride: 2 biasterm: false } bottom: "pad1" top: "conv1" }
               layers { layer { name: "pool1" type: "pool" pool: AVE kernelsize: 2 stride: 2 } bottom: "conv1" top: "pool1" }
               layers { layer { name: "ip" type: "innerproduct" num_output: 5 blobs_lr: 1 blobs_lr: 2 weight_decay: 1 weight_decay: 0 } bottom: "pool1" top: "ip" }
               layers { layer { name: "loss" type: "softmax_loss" } bottom: "ip" bottom: "label" })",
            R"(layer { name: "data" type: "Data" top: "data" top: "label" transform_param { scale: 0.5 mirror: true crop_size: 3 mean_file: "m" } data_param { source: "db" batch_size: 4 } }
               layer { name: "conv1" type: "Convolution" bottom: "data" top: "conv1" convolution_param { num_output: 8 bias_term: false pad: 2 kernel_size: 3 stride: 2 } }
               layer { name: "pool1" type: "Pooling" bottom: "conv1" top: "pool1" pooling_param { pool: AVE kernel_size: 2 stride: 2 } }
               layer { name: "ip" type: "InnerProduct" bottom: "pool1" top: "ip" param { lr_mult: 1 decay_mult: 1 } param { lr_mult: 2 decay_mult: 0 } inner_product_param { num_output: 5 } }
               layer { name: "loss" type: "SoftmaxWithLoss" bottom: "ip" bottom: "label" })" },
        { "transformation fields of the data layers",
            R"(layer { name: "d" type: "Data" top: "x" data_param { source: "s" scale: 0.25 mirror: true } }
               layer { name: "i" type: "ImageData" top: "y" image_data_param { source: "t" crop_size: 7 mean_file: "mean" } }
               layer { name: "w" type: "WindowData" top: "z" window_data_param { source: "u" } })",
            R"(layer { name: "d" type: "Data" top: "x" transform_param { scale: 0.25 mirror: true } data_param { source: "s" } }
               layer { name: "i" type: "ImageData" top: "y" transform_param { crop_size: 7 mean_file: "mean" } image_data_param { source: "t" } }
               layer { name: "w" type: "WindowData" top: "z" window_data_param { source: "u" } })" },
        { "the old BatchNorm form",
            R"(layer { name: "bn" type: "BatchNorm" bottom: "x" top: "y" param { lr_mult: 0 } param { lr_mult: 0 } param { lr_mult: 0 } }
               layer { name: "kept" type: "BatchNorm" bottom: "y" top: "z" param { lr_mult: 0 } })",
            R"(layer { name: "bn" type: "BatchNorm" bottom: "x" top: "y" }
               layer { name: "kept" type: "BatchNorm" bottom: "y" top: "z" param { lr_mult: 0 } })" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        caffe::NetParameter p = parse_net(c.old);
        EXPECT_TRUE(caffe::UpgradeNetAsNeeded("test", &p));
        const caffe::NetParameter today = parse_net(c.today);
        std::string got, want;
        google::protobuf::TextFormat::PrintToString(p, &got);
        google::protobuf::TextFormat::PrintToString(today, &want);
        EXPECT_EQ(got, want);
        EXPECT_FALSE(caffe::UpgradeNetAsNeeded("test", &p)) << "an upgraded description needs nothing more";
    }
    caffe::NetParameter unknown = parse_net(R"(layers { layer { name: "x" type: "warp" } })");
    EXPECT_NE(failure_of([&] { caffe::UpgradeNetAsNeeded("test", &unknown); }).find("Unknown V0 layer type: warp"),
        std::string::npos);
    caffe::NetParameter stray = parse_net(R"(layers { layer { name: "p" type: "padding" pad: 1 } bottom: "a" top: "b" }
        layers { layer { name: "r" type: "relu" } bottom: "b" top: "c" })");
    EXPECT_NE(failure_of([&] { caffe::UpgradeNetAsNeeded("test", &stray); }).find("feeds neither"), std::string::npos);
}

// A network made from its description's file name, in a phase, and its weights copied from a
// text and from a binary file.
TEST(NetReaders, NetFromAFileNameAndTrainedLayersFromFiles)
{
    const fs::path dir = temp_dir();
    spit(dir / "net.prototxt", R"(
        layer { name: "in" type: "Input" top: "x" input_param { shape { dim: 2 dim: 3 } } }
        layer { name: "ip" type: "InnerProduct" bottom: "x" top: "y" inner_product_param { num_output: 2 } }
        layer { name: "drop" type: "Dropout" bottom: "y" top: "y" include { phase: TRAIN } })");
    const std::string weights = R"(layer { name: "ip" blobs { shape { dim: 2 dim: 3 } data: 1 data: 2 data: 3 data: 4 data: 5 data: 6 }
                                                  blobs { shape { dim: 2 } data: 7 data: 8 } })";
    spit(dir / "weights.prototxt", weights);
    caffe::WriteProtoToBinaryFile(parse_net(weights), (dir / "weights.caffemodel").string());
    for (const auto phase : { caffe::TEST, caffe::TRAIN }) {
        caffe::Net<double> net((dir / "net.prototxt").string(), phase);
        EXPECT_EQ(net.phase(), phase);
        EXPECT_EQ(net.layers().size(), phase == caffe::TRAIN ? 3u : 2u) << "the phase picks the layers";
    }
    for (const bool binary : { false, true }) {
        SCOPED_TRACE(binary ? "binary" : "text");
        caffe::Net<float> net((dir / "net.prototxt").string(), caffe::TEST);
        if (binary)
            net.CopyTrainedLayersFromBinaryProto((dir / "weights.caffemodel").string());
        else
            net.CopyTrainedLayersFromTextProto((dir / "weights.prototxt").string());
        const auto& params = net.learnable_params();
        ASSERT_EQ(params.size(), 2u);
        EXPECT_EQ(params[0]->cpu_data()[5], 6.f);
        EXPECT_EQ(params[1]->cpu_data()[1], 8.f);
    }
    EXPECT_NE(failure_of([&] { caffe::Net<float>((dir / "missing.prototxt").string(), caffe::TEST); }), "");
    fs::remove_all(dir);
}
