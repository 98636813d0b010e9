// The recurrent engine as qune-ocr sets it up: the letters it may write, its decoder's search
// through the languages' lexicons.
#pragma once

#include "options.h"

#include <vector>

struct roviv_engine;

namespace qune_ocr {

// The letters of the page's alphabets only (road::page_alphabets).
void keep_page_alphabets(const Options& o, roviv_engine* engine, bool camera_picture);
// The decoder searches its readings through the lexicons of the languages. camera: the page's
// camera picture setting (0 none, 1 a camera's capture, 2 a scan's faint letters read as a
// camera's).
void search_through_lexicons(const Options& o, roviv_engine* engine, int camera = 0);
// The recurrent engine's own rule: a line is searched through the lexicons of the languages when
// the resources hold every one, else read along the best path; --decoder chooses either way.
bool searches_lexicons(const Options& o);

} // namespace qune_ocr
