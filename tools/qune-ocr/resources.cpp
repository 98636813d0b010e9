#include "resources.h"

#include "failure.h"
#include "page_road.h"

#include <cstdlib>

namespace fs = std::filesystem;

namespace qune_ocr {

fs::path resource_folder(const Options& o)
{
    if (!o.resources.empty())
        return o.resources;
    if (const char* env = std::getenv("QUNE_RESOURCES"); env && *env)
        return env;
    for (const char* candidate : {QUNE_BUILD_RESOURCES, QUNE_INSTALLED_RESOURCES})
        if (fs::exists(fs::path(candidate) / "latin.ocr"))
            return candidate;
    return QUNE_INSTALLED_RESOURCES;
}

fs::path find_lexicon(const fs::path& folder, const std::string& file)
{
    for (const fs::path& p : {folder / "lexicons" / file, folder / file})
        if (fs::exists(p))
            return p;
    return {};
}

fs::path lexicon_path(const fs::path& folder, const std::string& file)
{
    if (fs::path p = find_lexicon(folder, file); !p.empty())
        return p;
    throw Failure{EXIT_RESOURCES, "the lexicon " + file + " is in neither " + (folder / "lexicons").string() +
                                      " nor " + folder.string()};
}

fs::path rnn_folder(const Options& o)
{
    if (!o.resources.empty())
        return fs::path(o.resources) / "rnn";
    if (const char* env = std::getenv("QUNE_RESOURCES"); env && *env)
        return fs::path(env) / "rnn";
    for (const char* candidate : {QUNE_BUILD_RESOURCES, QUNE_INSTALLED_RESOURCES})
        if (fs::is_directory(fs::path(candidate) / "rnn"))
            return fs::path(candidate) / "rnn";
    return fs::path(QUNE_INSTALLED_RESOURCES) / "rnn";
}

fs::path rnn_model(const Options& o, const fs::path& folder)
{
    const road::ScriptOf script = road::script_of(kit_languages(o.languages));
    if (!script.script)
        throw Failure{EXIT_USAGE, "the languages " + o.languages.front() + " and " + o.languages[script.other] +
                                      " are of different scripts"};
    for (const char* name : road::models_of(*script.script))
        if (fs::exists(folder / name))
            return name;
    const auto [own, combined] = road::models_of(*script.script);
    throw Failure{EXIT_RESOURCES, std::string("no recurrent-network model for ") + road::script_name(*script.script) +
                                      ": neither " + (folder / own).string() + " nor " + (folder / combined).string()};
}

fs::path receipt_model(const Options& o, const fs::path& folder)
{
    const road::ScriptOf script = road::script_of(kit_languages(o.languages));
    const char* name = script.script ? road::receipt_model_of(*script.script) : nullptr;
    if (!name || !fs::exists(folder / name))
        return {};
    return name;
}

fs::path orientation_model(const Options& o)
{
    std::vector<fs::path> folders;
    if (!o.resources.empty())
        folders.push_back(o.resources);
    else {
        if (const char* env = std::getenv("QUNE_RESOURCES"); env && *env)
            folders.push_back(env);
        folders.insert(folders.end(), {QUNE_BUILD_RESOURCES, QUNE_INSTALLED_RESOURCES, QUNE_SOURCE_RESOURCES});
    }
    for (const fs::path& f : folders)
        if (fs::exists(f / "rnn" / "orientation.xml"))
            return f / "rnn";
    throw Failure{EXIT_RESOURCES, "no script-and-orientation model rnn/orientation.xml in " +
                                      (o.resources.empty() ? std::string("the resource folders") : o.resources)};
}

Resources find_resources(const Options& o)
{
    Resources r;
    r.folder = resource_folder(o);
    const std::vector<common::LanguageE> languages = kit_languages(o.languages);
    try {
        r.dictionary = r.folder / road::dictionary_of(road::one_script(languages));
    } catch (const road::RoadError& e) {
        throw Failure{EXIT_USAGE, e.what()};
    }
    if (!fs::exists(r.dictionary))
        throw Failure{EXIT_RESOURCES, "no OCR dictionary " + r.dictionary.string() +
                                          " (build the resources, or give --resources DIR)"};
    for (const common::LanguageE l : languages)
        r.lexicons.push_back(lexicon_path(r.folder, road::kit_language(l)->lexicon));
    return r;
}

} // namespace qune_ocr
