#include "options.h"

#include "failure.h"

#include "base/whole_number.h"
#include "page_road.h"

#include <cstdlib>
#include <filesystem>
#include <sstream>

namespace fs = std::filesystem;

namespace qune_ocr {

namespace {

using road::kDefaultRereadingDepth;
using road::kEveryLineDepth;
using road::kMostRereadingShare;
// The re-reading's decoder by default: the lexicon beam, which reads the doubtful lines of the
// Pango and real sets with fewer errors than the best path at about the same time a page.
constexpr bool REREADING_SEARCHES_LEXICONS = true;

} // namespace

std::vector<common::LanguageE> kit_languages(const std::vector<std::string>& codes)
{
    std::vector<common::LanguageE> languages;
    for (const std::string& code : codes)
        languages.push_back(road::kit_language_named(code)->language); // parse refused any other
    return languages;
}

void usage(std::FILE* to)
{
    std::fprintf(to, "usage: qune-ocr [--lang eng|fra|deu|ell|rus[+...]] [--format text|hocr|xml] [--resources DIR]\n"
                     "                [--dpi N] [--accuracy best|fast|zones] [--find-page] [--camera] [--verbose]\n"
                     "                [--engine classic|rnn] [--layout page|line] [--decoder best|beam]\n"
                     "                [--rereading off|on|depth N] [--threads N] [--report-rereading]\n"
                     "                [--rereading-debug FOLDER] [--zoning-debug FOLDER] PICTURE [OUTPUT]\n"
                     "       qune-ocr --lines PICTURE\n"
                     "       qune-ocr [--resources DIR] --detect-orientation PICTURE\n"
                     "  --decoder best|beam  with --engine rnn: beam searches the text through the\n"
                     "                       lexicons of the --lang languages (the default where the\n"
                     "                       resources hold them all); best takes the likeliest\n"
                     "                       character of each step; with the re-reading, its\n"
                     "                       decoder (beam by default)\n");
}

Options parse(int argc, char** argv)
{
    Options o;
    std::vector<std::string> rest;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc)
                throw Failure{EXIT_USAGE, a + " needs a value"};
            return argv[++i];
        };
        if (a == "--lang" || a == "-l") {
            o.languages.clear();
            std::stringstream list(value());
            for (std::string l; std::getline(list, l, '+');) {
                if (!road::kit_language_named(l))
                    throw Failure{EXIT_USAGE, "unknown language '" + l + "'"};
                o.languages.push_back(l);
            }
            if (o.languages.empty())
                throw Failure{EXIT_USAGE, "--lang needs a language"};
        } else if (a == "--format" || a == "-f") {
            o.format = value();
            if (o.format != "text" && o.format != "hocr" && o.format != "xml")
                throw Failure{EXIT_USAGE, "unknown format '" + o.format + "'"};
        } else if (a == "--resources") {
            // The engine looks files up in folders of its own, not from the working folder.
            o.resources = value();
            if (!o.resources.empty())
                o.resources = fs::absolute(o.resources).string();
        } else if (a == "--dpi") {
            if (!common::whole_number(value(), 50, 1200, o.dpi))
                throw Failure{EXIT_USAGE, "--dpi takes 50..1200"};
        } else if (a == "--accuracy") {
            const std::string v = value();
            if (v != "best" && v != "fast" && v != "zones")
                throw Failure{EXIT_USAGE, "--accuracy takes best, fast or zones"};
            o.best = v == "best";
            o.zones = v == "zones";
            o.accuracy_given = true;
        } else if (a == "--rereading") {
            const std::string v = value();
            if (v == "off") {
                o.rereading = 0;
            } else if (v == "on") {
                o.rereading = kDefaultRereadingDepth;
            } else if (v == "depth") {
                const std::string d = value();
                if (!common::whole_number(d, 1, kMostRereadingShare, o.rereading)
                    && !common::whole_number(d, kEveryLineDepth, kEveryLineDepth, o.rereading))
                    throw Failure{EXIT_USAGE, "--rereading depth takes 1..100 or 1000"};
            } else {
                throw Failure{EXIT_USAGE, "--rereading takes off, on or depth N"};
            }
            o.rereading_given = true;
        } else if (a == "--threads") {
            if (!common::whole_number(value(), 1, 64, o.threads))
                throw Failure{EXIT_USAGE, "--threads takes 1..64"};
        } else if (a == "--report-rereading") {
            o.report_rereading = true;
        } else if (a == "--rereading-debug") {
            o.rereading_debug = value();
            if (o.rereading_debug.empty())
                throw Failure{EXIT_USAGE, "--rereading-debug takes a folder"};
        } else if (a == "--zoning-debug") {
            o.zoning_debug = value();
            if (o.zoning_debug.empty())
                throw Failure{EXIT_USAGE, "--zoning-debug takes a folder"};
        } else if (a == "--find-page") {
            o.find_page = true;
        } else if (a == "--camera") {
            o.camera = true;
        } else if (a == "--engine") {
            const std::string v = value();
            if (v != "classic" && v != "rnn")
                throw Failure{EXIT_USAGE, "--engine takes classic or rnn"};
            o.rnn = v == "rnn";
        } else if (a == "--layout") {
            const std::string v = value();
            if (v != "page" && v != "line")
                throw Failure{EXIT_USAGE, "--layout takes page or line"};
            o.line_layout = v == "line";
        } else if (a == "--decoder") {
            const std::string v = value();
            if (v != "best" && v != "beam")
                throw Failure{EXIT_USAGE, "--decoder takes best or beam"};
            o.beam = v == "beam";
            o.decoder_given = true;
        } else if (a == "--lines") {
            o.lines = true;
        } else if (a == "--detect-orientation") {
            o.detect_orientation = true;
        } else if (a == "--verbose" || a == "-v") {
            o.verbose = true;
        } else if (a == "--help" || a == "-h") {
            usage(stdout);
            std::exit(0);
        } else if (a.size() > 1 && a[0] == '-') {
            throw Failure{EXIT_USAGE, "unknown option " + a};
        } else {
            rest.push_back(a);
        }
    }
    if (rest.empty() || rest.size() > 2)
        throw Failure{EXIT_USAGE, "give one picture and at most one output file"};
    o.picture = rest[0];
    if (o.rnn && o.format != "text")
        throw Failure{EXIT_USAGE, "--engine rnn writes text only"};
    if (o.rnn && (o.find_page || o.camera))
        throw Failure{EXIT_USAGE, "--find-page and --camera go with the classic engine only"};
    if (o.lines && rest.size() != 1)
        throw Failure{EXIT_USAGE, "--lines takes one picture"};
    if (o.detect_orientation && (rest.size() != 1 || o.lines))
        throw Failure{EXIT_USAGE, "--detect-orientation takes one picture"};
    if (o.rereading_given && o.rereading > 0 && o.accuracy_given && o.best)
        throw Failure{EXIT_USAGE, "--rereading takes the place of --accuracy best: give one of them"};
    if (o.zones && (o.rnn || o.rereading_given || o.line_layout || o.report_rereading || !o.rereading_debug.empty()))
        throw Failure{EXIT_USAGE, "--accuracy zones reads the zones with the recurrent engine alone: it takes no "
                                  "--engine, --layout line or re-reading option"};
    if (o.rereading == -1)
        o.rereading = o.accuracy_given && o.best ? 0 : kDefaultRereadingDepth;
    if (o.decoder_given && !o.rnn && o.rereading == 0 && !o.zones)
        throw Failure{EXIT_USAGE, "--decoder goes with --engine rnn or with the re-reading (or --accuracy zones)"};
    o.rereading_beam = o.decoder_given ? o.beam : REREADING_SEARCHES_LEXICONS;
    if (rest.size() == 2)
        o.output = rest[1];
    return o;
}

} // namespace qune_ocr
