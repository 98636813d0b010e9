// Pages for the framework's tests: printed text rendered with known word boxes, the recognized
// page files the exporter writes for them, and a runner for the tools that judge the outputs.
#pragma once

#include <opencv2/core.hpp>

#include <filesystem>
#include <string>
#include <vector>

namespace qune_test {

struct WordBox {
    std::string text;
    cv::Rect box; // pixels, y downwards
};
struct TextLine {
    std::vector<WordBox> words;
    cv::Rect box;
};

// A white page of `width` x `height` pixels with the lines printed from `top`, each word's box
// measured as it was drawn; `scale` is the Hershey font's.
struct RenderedPage {
    cv::Mat pixels; // BGR
    std::vector<TextLine> lines;
    std::string text() const; // lines joined by '\n'
};
RenderedPage renderPage(const std::vector<std::string>& lines, int width = 1240, int height = 1754, double scale = 1.6,
                        int top = 160);

// The recognized-page file of the page (one block, one paragraph per line group).
std::string pageFileOf(const std::vector<TextLine>& lines, int width, int height, int dpi = 150);
// A table block of rows of cells (each cell's text on one line), after the text.
std::string pageFileWithTable(const std::vector<TextLine>& lines, const std::vector<std::vector<std::string>>& table,
                              int width, int height, int dpi = 150);

struct ToolOutput {
    int exitCode = -1;
    std::string out; // standard output
};
// With `errors` the tool's standard error joins its output.
ToolOutput runTool(const std::vector<std::string>& argv, bool errors = false);

// A folder of the test's own, removed with its contents.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    const std::filesystem::path& path() const { return path_; }
    std::string operator/(const std::string& name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

void writeFile(const std::string& path, const std::string& bytes);
std::string readFile(const std::string& path);
// Words of a text, any white space between them.
std::vector<std::string> wordsOf(const std::string& text);
// Edits between the words of the truth and of the reading, in code points, per code point of the
// truth (the spaces between words count one each); 1 for an empty truth.
double characterErrorRate(const std::string& truth, const std::string& reading);

} // namespace qune_test
