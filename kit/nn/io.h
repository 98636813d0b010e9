// Reading and writing network descriptions and weights (NetParameter) as text files, binary
// files and binary streams, with the upgrade of older description forms. A missing file, a
// file that does not parse and a truncated stream each throw the kit's exception.
#pragma once

#include "caffe.pb.h"

#include <filesystem>
#include <istream>
#include <string>

namespace caffe
{

bool ReadProtoFromTextFile(const std::string& filename, google::protobuf::Message* proto);
bool ReadProtoFromBinaryFile(const std::string& filename, google::protobuf::Message* proto);
bool ReadProtoFromBinaryStream(std::istream& is, google::protobuf::Message* proto);
void WriteProtoToTextFile(const google::protobuf::Message& proto, const std::string& filename);
void WriteProtoToBinaryFile(const google::protobuf::Message& proto, const std::string& filename);

void ReadNetParamsFromTextFileOrDie(const std::filesystem::path& param_file, NetParameter* param);
void ReadNetParamsFromBinaryFileOrDie(const std::filesystem::path& param_file, NetParameter* param);
void ReadNetParamsFromBinaryStreamOrDie(std::istream& is, NetParameter* param);

// Converts descriptions in the older forms (network input fields, V1 layers) to the current
// one; returns whether anything was converted. V0 layers are refused.
bool UpgradeNetAsNeeded(const std::string& param_file, NetParameter* param);

// Reads a description or weights by extension: ".proto", ".caffemodel" and ".binaryproto" as
// binary, anything else as text.
void ReadNetParamsByExtension(const std::filesystem::path& file, NetParameter* param);

} // namespace caffe
