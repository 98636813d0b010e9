#include "test_pages.h"

#include <opencv2/imgproc.hpp>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace qune_test {

std::string RenderedPage::text() const
{
    std::string t;
    for (const TextLine& l : lines) {
        for (size_t i = 0; i < l.words.size(); ++i)
            t += (i ? " " : "") + l.words[i].text;
        t += '\n';
    }
    return t;
}

RenderedPage renderPage(const std::vector<std::string>& lines, int width, int height, double scale, int top)
{
    RenderedPage page;
    page.pixels = cv::Mat(height, width, CV_8UC3, cv::Scalar(255, 255, 255));
    const int font = cv::FONT_HERSHEY_COMPLEX;
    const int thickness = 2;
    int baseline = 0;
    const cv::Size space = cv::getTextSize(" ", font, scale, thickness, &baseline);
    const int lineHeight = int(cv::getTextSize("Hg", font, scale, thickness, &baseline).height * 2.2);
    int y = top;
    for (const std::string& text : lines) {
        TextLine line;
        int x = 100;
        std::istringstream in(text);
        for (std::string word; in >> word;) {
            int base = 0;
            const cv::Size size = cv::getTextSize(word, font, scale, thickness, &base);
            cv::putText(page.pixels, word, {x, y}, font, scale, cv::Scalar(20, 20, 20), thickness, cv::LINE_AA);
            const cv::Rect box(x, y - size.height, size.width, size.height + base);
            line.words.push_back({word, box});
            line.box = line.box.area() ? (line.box | box) : box;
            x += size.width + space.width;
        }
        if (!line.words.empty())
            page.lines.push_back(line);
        y += lineHeight;
    }
    return page;
}

namespace {
std::string boxText(const cv::Rect& r)
{
    return std::to_string(r.x) + " " + std::to_string(r.y) + " " + std::to_string(r.x + r.width) + " " +
           std::to_string(r.y + r.height);
}
void linesInto(std::string& out, const std::vector<TextLine>& lines)
{
    out += "para\n";
    for (const TextLine& l : lines) {
        out += "line " + boxText(l.box) + "\n";
        for (const WordBox& w : l.words)
            out += "word " + boxText(w.box) + " " + w.text + "\n";
    }
}
} // namespace

std::string pageFileOf(const std::vector<TextLine>& lines, int width, int height, int dpi)
{
    return pageFileWithTable(lines, {}, width, height, dpi);
}

std::string pageFileWithTable(const std::vector<TextLine>& lines, const std::vector<std::vector<std::string>>& table,
                              int width, int height, int dpi)
{
    std::string out = "QUNEPAGE 1\npage " + std::to_string(width) + " " + std::to_string(height) + " " + std::to_string(dpi) + "\n";
    if (!lines.empty()) {
        out += "block 0 0 " + std::to_string(width) + " " + std::to_string(height / 2) + "\n";
        linesInto(out, lines);
    }
    if (!table.empty()) {
        const size_t columns = table.front().size();
        out += "table 50 " + std::to_string(height / 2) + " " + std::to_string(width - 50) + " " + std::to_string(height - 50) +
               " " + std::to_string(table.size()) + " " + std::to_string(columns) + "\n";
        for (size_t r = 0; r < table.size(); ++r)
            for (size_t c = 0; c < table[r].size(); ++c) {
                const cv::Rect cell(60 + int(c) * 200, height / 2 + 10 + int(r) * 60, 180, 50);
                out += "cell " + std::to_string(r) + " " + std::to_string(c) + " " + boxText(cell) + "\n";
                linesInto(out, {TextLine{{WordBox{table[r][c], cell}}, cell}});
            }
    }
    return out + "end\n";
}

ToolOutput runTool(const std::vector<std::string>& argv, bool errors)
{
    ToolOutput result;
    int pipeFds[2];
    if (argv.empty() || ::pipe(pipeFds) != 0)
        return result;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(pipeFds[1], 1);
        if (errors) {
            ::dup2(pipeFds[1], 2);
        } else {
            const int null = ::open("/dev/null", O_WRONLY);
            ::dup2(null, 2);
        }
        ::close(pipeFds[0]);
        std::vector<char*> args;
        for (const std::string& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        ::execvp(args[0], args.data());
        ::_exit(127);
    }
    ::close(pipeFds[1]);
    char buffer[4096];
    for (ssize_t n; (n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0;)
        result.out.append(buffer, size_t(n));
    ::close(pipeFds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

TempFolder::TempFolder()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "qune15-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()))
        path_ = pattern;
}

TempFolder::~TempFolder()
{
    std::error_code ec;
    if (!path_.empty())
        std::filesystem::remove_all(path_, ec);
}

void writeFile(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<std::string> wordsOf(const std::string& text)
{
    std::vector<std::string> words;
    std::istringstream in(text);
    for (std::string w; in >> w;)
        words.push_back(w);
    return words;
}

namespace {

std::u32string joinedCodePoints(const std::string& text)
{
    std::string utf8;
    for (const std::string& w : wordsOf(text))
        utf8 += (utf8.empty() ? "" : " ") + w;
    std::u32string out;
    for (size_t i = 0; i < utf8.size();) {
        const unsigned char c = static_cast<unsigned char>(utf8[i]);
        const int n = c < 0x80 ? 1 : c < 0xe0 ? 2 : c < 0xf0 ? 3 : 4;
        char32_t u = n == 1 ? c : n == 2 ? c & 0x1f : n == 3 ? c & 0x0f : c & 0x07;
        for (int k = 1; k < n && i + size_t(k) < utf8.size(); ++k)
            u = u << 6 | (static_cast<unsigned char>(utf8[i + size_t(k)]) & 0x3f);
        out += u;
        i += size_t(n);
    }
    return out;
}

} // namespace

double characterErrorRate(const std::string& truth, const std::string& reading)
{
    const std::u32string a = joinedCodePoints(truth), b = joinedCodePoints(reading);
    std::vector<size_t> row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j)
        row[j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        size_t diagonal = row[0];
        row[0] = i;
        for (size_t j = 1; j <= b.size(); ++j) {
            const size_t up = row[j];
            row[j] = std::min({ row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1) });
            diagonal = up;
        }
    }
    return a.empty() ? 1.0 : double(row[b.size()]) / double(a.size());
}

} // namespace qune_test
