// What qune-ocr writes of a reading: the text, an hOCR document (one ocr_page a page read) and the
// engine's XML (one page: its format holds one).
#pragma once

#include "options.h"
#include "page_road.h"

#include <string>
#include <vector>

struct stt_infos;

namespace qune_ocr {

std::string utf8(const std::wstring& w);
// The text of the engine's reading, zone after zone, a blank line after each.
std::string plain_text(stt_infos* env);
// A page read as a picture of one line: its text on one line.
std::string line_text(stt_infos* env);
// The hOCR document around its pages, and one page: `picture` is the page as given (its size and
// resolution), which the engine read enlarged `factor` times, so its boxes are brought back to
// the page's pixels; `number` counts from 1.
// The ids of its areas, lines and words run on from page to page.
struct HocrIds {
    int page = 0, area = 0, line = 0, word = 0;
};
std::string hocr_head();
std::string hocr_page(stt_infos* env, const road::Picture& picture, double factor, const std::string& name, HocrIds& ids);
std::string hocr_tail();
// The engine's XML of the formatted page into the output file, or through a file of its own to
// standard output. `errors_before` tells which of the engine's messages are the formatting's.
struct Messages;
void write_xml(const Options& o, stt_infos* env, const Messages& messages);
// The text to the output file, or to standard output.
void write_out(const Options& o, const std::string& text);
// The pages' texts as one: a form feed between pages, as text files of several pages have it.
std::string pages_text(const std::vector<std::string>& pages);

} // namespace qune_ocr
