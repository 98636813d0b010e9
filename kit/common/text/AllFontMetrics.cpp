#include "text/AllFontMetrics.h"

#include "base/basic_exception.h"
#include "base/resource_check.h"
#include "base/resource_paths.h"
#include "serial/Load.h"

#include <fstream>
#include <iterator>
#include <mutex>
#include <vector>

namespace common {

namespace {

constexpr const char* DEFAULT_FILES[5] = { "fontmetrics.bin", "korean_fontmetrics.bin", "japanese_fontmetrics.bin",
    "chinese_fontmetrics.bin", "chinese_traditional_fontmetrics.bin" };

// A font-metrics file whose bytes differ from its check file is refused before it is read.
void refuse_if_damaged(const boost::filesystem::path& path)
{
    std::string problem; // a missing file is told by the load
    if (check_resource_file(path.string(), problem) == ResourceCheck::Damaged)
        throw KitError(problem);
}

std::mutex& fallback_mutex()
{
    static std::mutex m;
    return m;
}

boost::filesystem::path& fallback_folder()
{
    static boost::filesystem::path folder;
    return folder;
}

// One lock for the five loads of every catalogue: they all append to a font list.
std::mutex& load_mutex()
{
    static std::mutex m;
    return m;
}

} // namespace

void AllFontMetrics::setResourcesFallbackFolder(boost::filesystem::path folder)
{
    std::lock_guard<std::mutex> lock(fallback_mutex());
    if (fallback_folder().empty())
        fallback_folder() = std::move(folder);
}

boost::filesystem::path AllFontMetrics::resourcesFallbackFolder()
{
    std::lock_guard<std::mutex> lock(fallback_mutex());
    return fallback_folder();
}

void AllFontMetrics::setResourceFilePath(E_Script group, const boost::filesystem::path& file)
{
    setResourcesFallbackFolder(file.parent_path());
    paths_[group_index(group)] = file;
}

boost::filesystem::path AllFontMetrics::resourceFilePath(E_Script group) const { return paths_[group_index(group)]; }

void AllFontMetrics::load(E_Script group) const
{
    const int g = group_index(group);
    std::lock_guard<std::mutex> lock(load_mutex());
    if (!maps_[g].values.empty())
        return;
    if (paths_[g].empty()) {
        const boost::filesystem::path folder = resourcesFallbackFolder();
        if (!folder.empty()) {
            paths_[g] = folder / DEFAULT_FILES[g];
        } else {
            const auto roots = get_resource_roots();
            try {
                paths_[g] = search_file(DEFAULT_FILES[g], roots.begin(), roots.end(), nullptr);
            } catch (const KitError&) {
                paths_[g] = roots.front() / DEFAULT_FILES[g]; // reported as a missing file by the load
            }
        }
    }
    refuse_if_damaged(paths_[g]);
    try {
        zelk_serialization::load(maps_[g], "font_metrics", paths_[g]);
    } catch (...) {
        maps_[g].clear();
        throw;
    }
    for (const auto& entry : maps_[g].values)
        fonts_.emplace_back(static_cast<E_Script>(g), entry.first);
}

std::vector<int> AllFontMetrics::fontIndexesForLanguage(int language) const
{
    load(DEFAULT_SCRIPT);
    int ownGroup = -1;
    switch (language) {
    case KOREAN:
        ownGroup = KOREAN_SCRIPT;
        break;
    case TCHINESE:
        ownGroup = TCHINESE_SCRIPT;
        break;
    case SCHINESE:
        ownGroup = SCHINESE_SCRIPT;
        break;
    case JAPANESE:
        ownGroup = JAPANESE_SCRIPT;
        break;
    }
    if (ownGroup > 0)
        load(static_cast<E_Script>(ownGroup));

    auto takes = [language](const FontMetrics& f) {
        const bool latin = f.scripts & 1, cyrillic = f.scripts & 4;
        switch (language) {
        case GREEK:
            return (f.scripts & 2) != 0;
        case SERBIAN:
        case RUSSIAN:
        case BYELORUSSIAN:
        case UKRAINIAN:
        case MACEDONIAN:
        case BULGARIAN:
        case BOSNIAN_CYR:
            return cyrillic;
        case KAZAKH:
        case MONGOLIAN_CYR:
            return cyrillic && !f.no_kazakh_mongolian_cyr;
        case HEBREW:
            return (f.scripts & 8) != 0;
        case THAI:
            return (f.scripts & 32) != 0;
        case TATAR:
        case AZERI_LAT:
            return latin && !f.no_latin_schwa;
        case TURKISH:
        case LITHUANIAN:
        case LATVIAN:
        case CATALAN:
        case ESPERANTO:
        case MALTESE:
        case MAORI:
        case MINANGKABAU:
        case SAMOA:
        case WELSH:
            return latin && !f.no_baltic_code_page;
        default:
            return latin;
        }
    };

    std::vector<int> indexes;
    for (size_t i = 0; i < fonts_.size(); ++i) {
        const auto& [group, name] = fonts_[i];
        if (group == DEFAULT_SCRIPT) {
            const FontMetrics* f = maps_[0].find(name);
            if (f && takes(*f))
                indexes.push_back(static_cast<int>(i));
        } else if (group == ownGroup) {
            indexes.push_back(static_cast<int>(i));
        }
    }
    return indexes;
}

int AllFontMetrics::fontIndex(const std::wstring& name) const
{
    if (name == FontMetrics::TimesNewRoman_FontName && timesIndex_ >= 0)
        return timesIndex_;
    if (name == FontMetrics::Tahoma_FontName && tahomaIndex_ >= 0)
        return tahomaIndex_;
    load(DEFAULT_SCRIPT);
    for (size_t i = 0; i < fonts_.size(); ++i) {
        if (fonts_[i].second != name)
            continue;
        const int index = static_cast<int>(i);
        if (name == FontMetrics::TimesNewRoman_FontName)
            timesIndex_ = index;
        else if (name == FontMetrics::Tahoma_FontName)
            tahomaIndex_ = index;
        return index;
    }
    return -1;
}

const FontMetrics* AllFontMetrics::fontMetrics(int index) const
{
    if (index < 0 || static_cast<size_t>(index) >= fonts_.size())
        return nullptr;
    const auto& [group, name] = fonts_[index];
    return maps_[group].find(name);
}

const FontMetrics* AllFontMetrics::fontMetrics(E_Script group, const std::wstring& name) const
{
    if (group < 0 || group > 4)
        return nullptr;
    load(group);
    return maps_[group].find(name);
}

const FontMetrics* AllFontMetrics::fontMetrics(const std::wstring& family, bool bold, bool italic) const
{
    for (int g : { DEFAULT_SCRIPT, JAPANESE_SCRIPT, KOREAN_SCRIPT, SCHINESE_SCRIPT, TCHINESE_SCRIPT })
        for (const auto& [name, f] : maps_[g].values)
            if (f.familyName() == family && f.bold == bold && f.italic == italic)
                return &f;
    return nullptr;
}

} // namespace common
