// Where qune-ocr finds the engine's resources: the folder given (--resources), else
// $QUNE_RESOURCES, else the build tree's or the installed data folder.
#pragma once

#include "options.h"

#include <filesystem>
#include <string>
#include <vector>

namespace qune_ocr {

std::filesystem::path resource_folder(const Options& o);
// The lexicon file in the resources' lexicons folder or the folder itself; empty when in neither.
std::filesystem::path find_lexicon(const std::filesystem::path& folder, const std::string& file);
// The same, or the resources' failure saying where it was looked for.
std::filesystem::path lexicon_path(const std::filesystem::path& folder, const std::string& file);
// The recurrent models' folder, and the model of the languages' script in it (the combined one
// when the script has none); languages of two scripts are refused.
std::filesystem::path rnn_folder(const Options& o);
std::filesystem::path rnn_model(const Options& o, const std::filesystem::path& folder);
// The receipt print's model of the languages' script in the folder (road::receipt_model_of);
// empty where the script has none or the folder holds none.
std::filesystem::path receipt_model(const Options& o, const std::filesystem::path& folder);
// The folder of the script-and-orientation model (rnn/orientation.xml), also looked for in the
// source tree's resources.
std::filesystem::path orientation_model(const Options& o);

// What a page is read with: the OCR dictionary of the languages and their lexicons, each found
// before the picture is read.
struct Resources {
    std::filesystem::path folder, dictionary;
    std::vector<std::filesystem::path> lexicons;
};
Resources find_resources(const Options& o);

} // namespace qune_ocr
