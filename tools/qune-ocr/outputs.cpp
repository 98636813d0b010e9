#include "outputs.h"

#include "failure.h"
#include "messages.h"
#include "page_text.h"

#include "image/page_enlargement.h"
#include "quneocr.h"
#include "base/Utf8.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <unistd.h>

namespace fs = std::filesystem;

namespace qune_ocr {

namespace {

constexpr int TEXT_BUFFER = 1 << 16;
constexpr int ZONE_TEXT = 0, ZONE_TABLE = 2;
constexpr char kFormFeed = '\f';

std::string escape(const std::string& s)
{
    std::string out;
    for (char c : s) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default:
            // XML holds no control characters: the engine's reject mark and its kin are written
            // as the replacement character.
            if (static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n' && c != '\r')
                out += "\xEF\xBF\xBD";
            else
                out += c;
        }
    }
    return out;
}

std::wstring text_of(int status, const std::vector<wchar_t>& buffer)
{
    return status == 0 ? std::wstring(buffer.data()) : std::wstring();
}

bool reads_text(stt_infos* env, int zone)
{
    int type = -1;
    return vek_get_zone_type(env, zone, &type) == 0 && (type == ZONE_TEXT || type == ZONE_TABLE);
}

// The lines of a zone in reading order, each written line the engine's lines it holds: a text
// zone's lines one by one, a table's lines standing level across its cells together (so that
// text the engine laid out as a table is written too, row by row as it is printed).
std::vector<std::vector<int>> zone_lines(stt_infos* env, int zone)
{
    std::vector<int> lines;
    int type = -1;
    vek_get_zone_type(env, zone, &type);
    auto chain = [&](int first) {
        for (int l = first; l >= 0 && lines.size() < 1000000; l = vek_get_line_next_in_parent(env, l))
            lines.push_back(l);
    };
    if (type != ZONE_TABLE) {
        chain(vek_get_zone_first_child(env, zone));
        std::vector<std::vector<int>> out;
        for (int l : lines)
            out.push_back({l});
        return out;
    }
    std::vector<CellLine> placed;
    size_t cells = 0;
    for (int c = vek_get_zone_topleft_cell(env, zone); c >= 0 && ++cells < 100000; c = vek_get_cell_next_in_zone(env, c)) {
        const size_t from = lines.size();
        chain(vek_get_cell_first_line(env, c));
        for (size_t i = from; i < lines.size(); ++i) {
            CellLine p{lines[i], c, 0, 0, 0, 0};
            vek_get_line_coordinates(env, lines[i], &p.x0, &p.x1, &p.y0, &p.y1);
            placed.push_back(p);
        }
    }
    int skew = 0, unit = 512;
    if (vek_get_zone_skew(env, zone, &skew, &unit) != 0)
        skew = 0;
    return level_rows(placed, skew, unit);
}

} // namespace

std::string utf8(const std::wstring& w)
{
    std::string s;
    for (wchar_t c : w)
        common::append_utf8(char32_t(c), s);
    return s;
}

std::string plain_text(stt_infos* env)
{
    std::string out;
    std::vector<wchar_t> buffer(TEXT_BUFFER);
    for (int z = vek_get_zone_first(env); z >= 0; z = vek_get_zone_next(env, z)) {
        if (!reads_text(env, z))
            continue;
        std::string zone;
        for (const std::vector<int>& row : zone_lines(env, z)) {
            std::string written;
            for (int l : row) {
                buffer[0] = 0;
                const std::string text =
                    utf8(without_rejects(text_of(vek_get_line_solution(env, l, buffer.data(), TEXT_BUFFER), buffer)));
                if (!text.empty())
                    written += (written.empty() ? "" : " ") + text;
            }
            zone += written + "\n";
        }
        if (!zone.empty())
            out += zone + "\n";
    }
    return out;
}

std::string bbox(int x0, int x1, int y0, int y1)
{
    return "bbox " + std::to_string(x0) + " " + std::to_string(y0) + " " + std::to_string(x1) + " " +
           std::to_string(y1);
}

// `picture` is the page as given; the engine read it enlarged `factor` times, so its boxes are
// brought back to the page's pixels.

std::string line_text(stt_infos* env)
{
    std::string text = plain_text(env);
    while (!text.empty() && text.back() == '\n')
        text.pop_back();
    std::replace(text.begin(), text.end(), '\n', ' ');
    return text + "\n";
}

std::string hocr_head()
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Transitional//EN\" "
           "\"http://www.w3.org/TR/xhtml1/DTD/xhtml1-transitional.dtd\">\n"
           "<html xmlns=\"http://www.w3.org/1999/xhtml\">\n<head>\n<title></title>\n"
           "<meta http-equiv=\"Content-Type\" content=\"text/html;charset=utf-8\"/>\n"
           "<meta name=\"ocr-system\" content=\"qune-ocr\"/>\n"
           "<meta name=\"ocr-capabilities\" content=\"ocr_page ocr_carea ocr_line ocrx_word\"/>\n</head>\n<body>\n";
}

std::string hocr_tail() { return "</body>\n</html>\n"; }

std::string hocr_page(stt_infos* env, const road::Picture& picture, double factor, const std::string& name, HocrIds& ids)
{
    auto box = [factor, &picture](int x0, int x1, int y0, int y1) {
        const common::PageBox b = common::page_box_of_enlarged(x0, x1, y0, y1, factor, picture.width, picture.height);
        return bbox(b.x0, b.x1, b.y0, b.y1);
    };
    std::ostringstream o;
    o << "<div class=\"ocr_page\" id=\"page_" << ++ids.page << "\" title=\"image &quot;" << escape(name) << "&quot;; "
      << bbox(0, picture.width, 0, picture.height) << "; scan_res " << picture.dpi << " " << picture.dpi << "\">\n";
    std::vector<wchar_t> buffer(TEXT_BUFFER);
    for (int z = vek_get_zone_first(env); z >= 0; z = vek_get_zone_next(env, z)) {
        if (!reads_text(env, z))
            continue;
        int x0 = 0, x1 = 0, y0 = 0, y1 = 0;
        vek_get_zone_coordinates(env, z, &x0, &x1, &y0, &y1);
        o << " <div class=\"ocr_carea\" id=\"block_" << ++ids.area << "\" title=\"" << box(x0, x1, y0, y1) << "\">\n";
        // Each line its own box, a table's cells' lines too: the box tells where its row is.
        for (const std::vector<int>& row : zone_lines(env, z))
            for (int l : row) {
                vek_get_line_coordinates(env, l, &x0, &x1, &y0, &y1);
                o << "  <span class=\"ocr_line\" id=\"line_" << ++ids.line << "\" title=\"" << box(x0, x1, y0, y1) << "\">";
                for (int w = vek_get_line_first_word(env, l); w >= 0; w = vek_get_word_next_in_line(env, w)) {
                    buffer[0] = 0;
                    const std::string text =
                        utf8(without_rejects(text_of(vek_get_word_solution(env, w, buffer.data(), TEXT_BUFFER), buffer)));
                    if (text.empty()) // a speck with no reading is no word
                        continue;
                    if (vek_get_word_coordinates(env, w, &x0, &x1, &y0, &y1) != 0)
                        x0 = x1 = y0 = y1 = 0;
                    o << "<span class=\"ocrx_word\" id=\"word_" << ++ids.word << "\" title=\"" << box(x0, x1, y0, y1)
                      << "\">" << escape(text) << "</span> ";
                }
                o << "</span>\n";
            }
        o << " </div>\n";
    }
    o << "</div>\n";
    return o.str();
}

void write_out(const Options& o, const std::string& text)
{
    if (o.output.empty() || o.output == "-") {
        std::fwrite(text.data(), 1, text.size(), stdout);
        return;
    }
    std::ofstream out(o.output, std::ios::binary);
    out << text;
    if (!out.flush())
        throw Failure{EXIT_RECOGNITION, "cannot write " + o.output};
}

std::string pages_text(const std::vector<std::string>& pages)
{
    std::string text;
    for (size_t i = 0; i < pages.size(); ++i) {
        if (i)
            text += kFormFeed;
        text += pages[i];
    }
    return text;
}

void write_xml(const Options& o, stt_infos* env, const Messages& messages)
{
    const size_t before = messages.errors.size();
    if (vekFormat(env) != 0) {
        // The font metrics, read beside the dictionary when a page is formatted, are resources too.
        const bool metrics = messages.toldSince(before, OWNER_FORMATTING, CODE_FONT_METRICS);
        throw Failure{metrics ? EXIT_RESOURCES : EXIT_RECOGNITION, "formatting failed" + messages.since(before)};
    }
    // The engine writes its XML into a file; standard output gets a copy of it.
    const bool to_stdout = o.output.empty() || o.output == "-";
    const fs::path target = to_stdout ? fs::temp_directory_path() / ("qune-ocr-" + std::to_string(::getpid()) + ".xml")
                                      : fs::path(o.output);
    const int status = do_xml_output(env, target.c_str());
    if (status < 0)
        throw Failure{EXIT_RECOGNITION, "the XML output failed" + messages.last()};
    if (to_stdout) {
        std::ifstream in(target, std::ios::binary);
        std::cout << in.rdbuf();
        std::error_code ignored;
        fs::remove(target, ignored);
    }
}

} // namespace qune_ocr
