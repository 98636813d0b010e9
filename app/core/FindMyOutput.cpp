#include "core/FindMyOutput.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

constexpr std::array kExtensions = {".jpg", ".jpeg", ".bmp", ".png", ".tif", ".tiff", ".pdf", ".mp4", ".mov"};

bool listed(std::string name)
{
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return std::any_of(kExtensions.begin(), kExtensions.end(),
                       [&](const char* ext) { return name.find(ext) != std::string::npos; });
}

} // namespace

void FindMyOutput::findFilesIn(const std::string& folder)
{
    if (!arrayOutputPathFile_)
        arrayOutputPathFile_ = std::make_shared<SharedArray<OutputPathFile>>();
    else
        arrayOutputPathFile_->removeAll();

    struct Entry {
        fs::file_time_type modified;
        std::string name;
    };
    std::vector<Entry> entries;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code fe;
        if (!it->is_regular_file(fe))
            continue;
        entries.push_back({it->last_write_time(fe), it->path().filename().string()});
    }
    std::stable_sort(entries.begin(), entries.end(),
                     [](const Entry& a, const Entry& b) { return a.modified < b.modified; });
    std::vector<OutputPathFile> files;
    for (auto& e : entries)
        if (listed(e.name))
            files.push_back({e.name, folder + "/" + e.name});
    arrayOutputPathFile_->assign(std::move(files));
}
