// Writing the Whiteboard's page pictures: one JPEG file per page named
// "<prefix>_<yyyyMMdd_HHmmss>_p<page from 000>.jpg", or one PDF with a page per picture, each page
// the picture's size in points. Every write is checked: a page counts as written only when its
// file is whole on disk.
#pragma once

#include <QImage>

#include <filesystem>
#include <string>
#include <vector>

namespace whiteboard {

enum class SaveFormat { PDF = 0, JPG = 1 };

// "%@_%@_p%03ld%@": prefix, time stamp, page index (at least three digits), extension.
std::string pageFileName(const std::string& prefix, const std::string& stamp, long index, const std::string& ext = ".jpg");
// The chosen path without a final ".jpg" (the whole path otherwise).
std::string jpegPrefix(const std::string& chosen);
// Quality from the Snapshot section's Quality value: "2" 95, "1" 75, anything else 50.
int jpegQuality(const std::string& qualitySetting);

struct PageWriteResult {
    std::vector<bool> written;        // per page
    std::vector<std::filesystem::path> files;
    std::string error;               // the first failure, empty when every page was written
};

PageWriteResult writeJpegPages(const std::vector<QImage>& pages, const std::string& prefix, const std::string& stamp,
                               int quality);
PageWriteResult writePdfPages(const std::vector<QImage>& pages, const std::filesystem::path& path);

} // namespace whiteboard
