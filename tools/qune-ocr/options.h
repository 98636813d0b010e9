// qune-ocr's options as given on its command line.
#pragma once

#include "text/Languages.h"

#include <cstdio>
#include <string>
#include <vector>

namespace qune_ocr {

struct Options {
    std::vector<std::string> languages{"eng"};
    std::string format = "text";
    std::string resources;
    std::string picture, output;
    int dpi = 0;
    bool verbose = false;
    bool best = true;
    bool zones = false; // text zones read whole by the recurrent engine
    bool find_page = false;
    bool camera = false; // the picture is a page straightened from a camera's picture
    bool lines = false;
    bool rnn = false;
    bool line_layout = false;
    bool beam = false;
    bool decoder_given = false;  // --decoder chose; else the rnn engine searches where lexicons exist
    bool rereading_beam = false; // the re-reading's decoder searches through the lexicons
    bool detect_orientation = false;
    int rereading = -1;             // -1: on where a model exists; 0: off; else the work depth
    bool accuracy_given = false;
    bool rereading_given = false;
    int threads = 1;
    bool report_rereading = false;
    std::string rereading_debug; // the debug folder of the re-reading step; empty: none
    std::string zoning_debug;    // the folder of the zoning's logs; empty: none
};

void usage(std::FILE* to);
// The options of the command line; throws Failure (EXIT_USAGE) for wrong usage.
Options parse(int argc, char** argv);
// The kit's languages of the --lang codes.
std::vector<common::LanguageE> kit_languages(const std::vector<std::string>& codes);

} // namespace qune_ocr
