// qune-ocr: reads a picture with the OCR engine, through the C interfaces of the engine and of the
// image-geometry module (its resolution estimate and page finding); --lines runs the kit's line
// finder on the picture itself. This is the reader (qune-ocr-reader); users start it through
// qune-ocr (qune_ocr_start.cpp), which hands it the settings read only at load.
//
// usage: qune-ocr [--lang eng|fra|deu|ell|rus[+...]] [--format text|hocr|xml] [--resources DIR]
//                 [--dpi N] [--accuracy best|fast|zones] [--find-page] [--camera]
//                 [--engine classic|rnn] [--layout page|line] [--decoder best|beam] PICTURE [OUTPUT]
//        qune-ocr --lines PICTURE
//        qune-ocr [--resources DIR] --detect-orientation PICTURE
//
// With --find-page the picture is a photograph of a page: the image-geometry module finds the
// paper's four corners and straightens it before it is read, as the program's document road does;
// where its letters measure under 200 dpi the engine reads it as a camera's picture
// (vek_set_camera_picture), as it does any page whose letters measure under 150 dpi, and the
// re-reading's recognizer searches through the lexicons. --camera reads a page already
// straightened from a camera's picture (as the program's document capture hands its pages to
// the engine) as --find-page reads the page it straightens.
// --verbose tells, besides the engine's messages, the seconds each step took on one line of
// standard error: "qune-ocr: seconds: load S, find page S, correction S, enlargement S,
// resolution S, resources S, recognition S, re-reading S, output S, total S" (re-reading is the
// pass that refines the lines' readings: the recurrent re-reading, or the best-accuracy pass).
//
// --lines prints the text lines the line finder sees, one a line as "x0 y0 x1 y1": pixels, the
// origin at the top left, x1 and y1 one past the line's last pixel; the black lines in reading
// order, then the lines of white text on a dark ground. It needs no resources.
// --detect-orientation prints "alphabet=NAME orientation=D confidence=X": the page's script and
// how far it is turned counter-clockwise from upright (D of 0, 90, 180, 270: turn it D degrees
// clockwise to read it), as the script-and-orientation engine finds them. Its model is
// rnn/orientation.xml of the resources (the folder given, $QUNE_RESOURCES, the build tree's,
// the installed, else the source tree's resources/kit); "alphabet=UNKNOWN_ALPHABET
// orientation=0 confidence=0" when it finds no text line.
// "best" (the default) reads again, as whole words, the words the lexicon does not know;
// "fast" keeps the character pass's reading. "zones" gives every text zone the classic zoning
// finds to the recurrent-network engine whole (the engine's best accuracy 2): its model's page
// segmentor cuts the zone into lines and the network reads them. The classic engine reads the
// page too, and a model line takes the place of the classic line it stands for only where the
// re-reading's acceptance test finds it more probable; the classic lines kept are then re-read
// as by the default reading (depth DEFAULT_REREADING_DEPTH). It needs a model whose document
// names a segmentor: a model without one is refused with the engine's error (exit status 1). The languages choose the OCR dictionary of their
// alphabet ("latin.ocr", "greek.ocr", "cyrillic.ocr") and, beyond Latin, the characters the engine
// may answer with.
// The picture (PNG, JPEG, TIFF, PNM) is read by the kit's image library; the engine's resources
// (the OCR dictionary of the alphabet, the font metrics beside it and the lexicons) come from the
// folder given, else from $QUNE_RESOURCES, else from the build tree's or the installed data
// folder. Exit status: 0 read, 1 recognition failed or stopped, 2 wrong usage, 3 picture unreadable,
// 4 resources missing or unusable.
// The page is read at the resolution the picture declares (300 dpi when it declares none) unless
// its letters say otherwise: a figure that does not fit them (a 300-dpi scan marked 72 dpi) gives
// way to the image-geometry module's estimate, and the tool says so on standard error. --dpi is
// taken as given. The resolution used is in the hOCR page's scan_res.
// A page whose letters measure under 240 dpi (the estimate, else the resolution it is read at) is
// read enlarged to about 300 dpi, levelled to its paper and cut when under 150 dpi, as the
// framework reads it; the hOCR boxes are the picture's own pixels, the XML the enlarged ones.
// Before that the picture is made readable as a page: a picture declaring rows and dots of
// different resolutions (a fax's 200 x 100 dpi) is stretched to square pixels; a dithered 1-bit
// picture is read as the grey of its dots; a page of light letters on a dark ground as its
// negative; a page the script-and-orientation model (rnn/orientation.xml of the resources) finds
// turned a quarter, half or three quarter turn, in the languages' script, is turned upright (a
// page in languages of the Latin script whose lines plainly stand upright, the ink over their
// small letters outweighing that under them on most, is taken as upright without the model), and
// one skewed by four degrees or more is levelled (both told on standard error). The hOCR boxes
// are then those of the page so made.
//
// --engine rnn reads with the recurrent-network line recognizer (text output only): its model
// for the languages' script ("latin.rnn", "greek.rnn", "cyrillic.rnn", else the combined
// "lgc.rnn") comes from the rnn/ folder of the resources. --layout line takes the picture as one
// text line, read as the page road reads a picture of one line: made dark on light, its band of
// ink cut out with the picture's paper around it, the next line's tips at its foot dropped, its
// marks settled against its ink; with --layout page the kit's line finder cuts the page and each
// line is read alone.
// The classic engine reads a --layout line picture as a page and prints its text as one line.
// --decoder (rnn only) chooses how the network's output becomes text: "beam" searches it through
// the lexicons of the --lang languages (lexicons/ of the resources), so that a word the best path
// misspells reads as the lexicon's word where the network allows it; "best" takes the likeliest
// character of every step; both answer with every character of the model. Without --decoder the
// engine's rule holds: the beam where the resources hold the lexicon of every language, else the
// best path.
// With the classic engine, --decoder chooses the re-reading's decoder: "beam" by default (and
// always on a camera's picture), "best" for the best path.
//
// A picture of one text line (a line cut from a book's page, a label) with re-reading on and text
// output is read whole by the recurrent recognizer first, its decoder searching through the
// lexicons; a reading it is sure of is the answer, and the classic engine (its OCR dictionary
// too) is never started. Otherwise, and for hOCR and XML, the picture takes the page road.
// --rereading off|on|depth N: after the classic reading, the lines and words it doubts most (up
// to the work depth, a share of the page's lines in percent, 1000 for every line) are read again
// by the recurrent-network line recognizer, and a reading more probable than the classic one by
// the lexicon and its probabilities takes its place in every output. On by default (depth
// DEFAULT_REREADING_DEPTH) where the resources hold a model for the languages' script; without
// one the tool says so once and keeps the classic reading. Re-reading takes the place of the
// best-accuracy pass: --accuracy best alone turns it off. --threads N re-reads on N threads (the
// page is the same). --report-rereading prints every replacement and the counts on standard error.
// --rereading-debug FOLDER writes the step's debug output (the records it scored, the lines and
// word groups it replaced, one folder per element read) under FOLDER/roviv_posprocessing; the
// reading is the same. --zoning-debug FOLDER writes the zoning's logs (the blocks after each step
// of the page analysis) into FOLDER; the reading is the same.
#include "load_settings.h"
#include "page_text.h"
#include "quneimp.h"
#include "quneocr.h"
#include "reader_alphabets.h"
#include "vek_charsets.h"
#include "vek_limits.h"
#include "vek_load_file.h"

#include "base/resource_check.h"
#include "base/whole_number.h"
#include "image/image.h"
#include "image/image_file.h"
#include "image/page_enlargement.h"
#include "image/page_preparation.h"
#include "image/resolution_fit.h"
#include "image/scaling.h"
#include "binarize.h"
#include "leaders.h"
#include "line_finder.h"
#include "reading_order.h"
#include "roviv.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <unistd.h>
#include <emmintrin.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int EXIT_RECOGNITION = 1, EXIT_USAGE = 2, EXIT_PICTURE = 3, EXIT_RESOURCES = 4;
constexpr int SEVERITY_ERROR = 192;
constexpr int OWNER_FORMATTING = 0x1AA0, CODE_FONT_METRICS = 0x620; // the formatter's "font metrics unusable"
constexpr int OWNER_API = 0x1800, CODE_SHAPES_FAILED = 1106;          // "Fail to load shape dictionary."
constexpr int SEVERITY_WARNING = 180, SEVERITY_INFO = 160;
constexpr int OWNER_REREADING = 0x1AA0, CODE_REPLACED = 2090, CODE_SUMMARY = 2091; // the re-reading step's lines
constexpr int DEFAULT_DPI = 300;
constexpr int ENGINE_STOPPED = 1; // a status of the engine: its status callback asked it to stop
constexpr int TEXT_BUFFER = 1 << 16;
constexpr int CHARSET_MISSING = -2; // the engine's answer: no character set for a language
// The engine's accuracy settings: none, the best-accuracy pass over the lines, the zone road.
constexpr int ACCURACY_FAST = 0, ACCURACY_LINES = 1, ACCURACY_ZONES = 2;
constexpr int ZONE_TEXT = 0, ZONE_TABLE = 2;
constexpr int CORNER_SEARCH_MODE = 6;              // binary, edge, then line steps
constexpr int64_t MAX_PAGE_PIXELS = 32767LL * 32767; // the engine's coordinates are 16-bit

struct Failure {
    int status;
    std::string text;
};

// The engine's messages: errors are kept so that a failure can say what went wrong.
struct Messages {
    struct Error {
        int owner, code;
        std::string text;
    };
    bool verbose = false;
    bool report_rereading = false;
    bool loading = false; // warnings about the resources are told while they are loaded
    std::vector<Error> errors;
    static int deliver(void* context, int owner, int severity, int code, const char* text)
    {
        auto* m = static_cast<Messages*>(context);
        const std::string line = text ? text : "";
        if (severity >= SEVERITY_ERROR)
            m->errors.push_back({owner, code, line});
        else if (severity >= SEVERITY_WARNING && m->loading && !m->verbose)
            std::fprintf(stderr, "qune-ocr: warning: %s\n", line.c_str());
        if (m->verbose)
            std::fprintf(stderr, "qune-ocr: engine [%d] %s\n", severity, line.c_str());
        else if (m->report_rereading && owner == OWNER_REREADING && (code == CODE_REPLACED || code == CODE_SUMMARY))
            std::fprintf(stderr, "qune-ocr: %s\n", line.c_str());
        return 0;
    }
    static std::string told(const Error& e)
    {
        return e.text + " (" + std::to_string(e.owner) + "/" + std::to_string(e.code) + ")";
    }
    std::string last() const { return errors.empty() ? std::string() : ": " + told(errors.back()); }
    // Every error since `from`: the failing stage's own reason comes before the step's summary.
    std::string since(size_t from) const
    {
        std::string out;
        for (size_t i = from; i < errors.size(); ++i)
            out += (out.empty() ? ": " : "; ") + told(errors[i]);
        return out;
    }
    bool toldSince(size_t from, int owner, int code) const
    {
        for (size_t i = from; i < errors.size(); ++i)
            if (errors[i].owner == owner && errors[i].code == code)
                return true;
        return false;
    }
};

// The seconds of each step of a reading, told on standard error with --verbose so that the time
// can be seen where it goes. A mark charges the time since the previous mark to its step; the
// re-reading runs inside the engine's recognition and is told apart by the engine's progress
// reports of its phase, from the first to the last.
enum class Step { Load, FindPage, Correction, Enlargement, Resolution, Resources, Recognition, Rereading, Output };
class StepClock {
public:
    static constexpr std::array kNames = {"load",      "find page",   "correction", "enlargement", "resolution",
                                          "resources", "recognition", "re-reading", "output"};
    static_assert(kNames.size() == size_t(Step::Output) + 1);
    static constexpr int kRereadingPhase = 5; // the engine's phase of refining its lines' readings

    void mark(Step step)
    {
        const auto now = Clock::now();
        seconds_[size_t(step)] += std::chrono::duration<double>(now - last_).count();
        last_ = now;
    }
    // The re-reading's seconds, measured inside `within` (marked just now), charged to their own step.
    void separate_rereading(Step within)
    {
        if (!reread_seen_)
            return;
        const double s = std::chrono::duration<double>(reread_last_ - reread_first_).count();
        seconds_[size_t(within)] -= s;
        seconds_[size_t(Step::Rereading)] += s;
        reread_seen_ = false;
    }
    // The engine's progress callback (vek_status_cb): the times of its re-reading's reports.
    static int progress(void* context, int phase, int, int)
    {
        auto* c = static_cast<StepClock*>(context);
        if (c && phase == kRereadingPhase) {
            c->reread_last_ = Clock::now();
            if (!c->reread_seen_)
                c->reread_first_ = c->reread_last_, c->reread_seen_ = true;
        }
        return 0;
    }
    void tell() const
    {
        std::string line = "qune-ocr: seconds:";
        char item[64];
        double total = 0;
        for (size_t k = 0; k < kNames.size(); ++k) {
            std::snprintf(item, sizeof item, "%s %s %.3f", k ? "," : "", kNames[k], seconds_[k]);
            line += item;
            total += seconds_[k];
        }
        std::snprintf(item, sizeof item, ", total %.3f\n", total);
        std::fputs((line + item).c_str(), stderr);
    }

private:
    using Clock = std::chrono::steady_clock;
    Clock::time_point last_ = Clock::now();
    std::array<double, kNames.size()> seconds_{};
    bool reread_seen_ = false;
    Clock::time_point reread_first_, reread_last_;
};

// The engine reads its dictionary through the caller's callbacks.
void* open_file(const char* name) { return std::fopen(name, "rb"); }
int close_file(void* handle) { return handle ? std::fclose(static_cast<FILE*>(handle)) : -1; }
int read_file(void* handle, void* buffer, int count)
{
    if (!handle || count < 0)
        return -1;
    return int(std::fread(buffer, 1, size_t(count), static_cast<FILE*>(handle)));
}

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

// The share of lines (percent) re-read by default: measured on the page sets (see the closing
// note of the re-reading work): deeper reads more and replaces little more.
constexpr int DEFAULT_REREADING_DEPTH = 40;
// The work depth is a share of the page's lines in percent, or every line.
constexpr int MAX_REREADING_SHARE = 100, EVERY_LINE_DEPTH = 1000;
// The re-reading's decoder by default: the lexicon beam, which reads the doubtful lines of the
// Pango and real sets with fewer errors than the best path at about the same time a page.
constexpr bool REREADING_SEARCHES_LEXICONS = true;

// The languages the tool knows: the engine's language number and lexicon file (its own file names).
struct Language {
    int number;
    const char* lexicon;
};
const std::map<std::string, Language>& languages()
{
    static const std::map<std::string, Language> table{
        {"eng", {1, "eng.zlex"}},  {"fra", {3, "frn.zlex"}},  {"deu", {2, "grm.zlex"}}, {"spa", {4, "spn.zlex"}},
        {"ita", {5, "itl.zlex"}},  {"por", {11, "prt.zlex"}}, {"nld", {10, "dut.zlex"}}, {"swe", {7, "swd.zlex"}},
        {"ell", {17, "grk.zlex"}}, {"rus", {32, "rus.zlex"}}};
    return table;
}

// The engine's numbers of the languages.
std::vector<int64_t> language_numbers(const std::vector<std::string>& list)
{
    std::vector<int64_t> numbers;
    for (const std::string& l : list)
        numbers.push_back(languages().at(l).number);
    return numbers;
}

// The OCR dictionary of the languages' alphabet; languages of two alphabets are refused.
std::string dictionary_name(const std::vector<std::string>& list)
{
    const std::vector<int64_t> numbers = language_numbers(list);
    const char* file = nullptr;
    int64_t at = 0;
    switch (vek_get_alphabet_langs(numbers.data(), int64_t(numbers.size()), &file, &at)) {
    case 0: return file;
    case -3: throw Failure{EXIT_USAGE, "the languages " + list.front() + " and " + list[size_t(at)] + " are of different alphabets"};
    default: throw Failure{EXIT_USAGE, "no OCR dictionary reads " + list[size_t(at)]};
    }
}

// Whether the languages are all of the Latin script (read with its OCR dictionary).
bool latin_script(const std::vector<std::string>& list)
{
    try {
        return dictionary_name(list) == "latin.ocr";
    } catch (const Failure&) {
        return false;
    }
}

// The engine's classic alphabet code of the languages' script (1 Latin, 2 Greek, 3 Cyrillic), 0
// for languages of no one script the kit reads.
int script_alphabet(const std::vector<std::string>& list)
{
    try {
        const std::string name = dictionary_name(list);
        return name == "latin.ocr" ? 1 : name == "greek.ocr" ? 2 : name == "cyrillic.ocr" ? 3 : 0;
    } catch (const Failure&) {
        return 0;
    }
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
                if (!languages().count(l))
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
                o.rereading = DEFAULT_REREADING_DEPTH;
            } else if (v == "depth") {
                const std::string d = value();
                if (!common::whole_number(d, 1, MAX_REREADING_SHARE, o.rereading)
                    && !common::whole_number(d, EVERY_LINE_DEPTH, EVERY_LINE_DEPTH, o.rereading))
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
        o.rereading = o.accuracy_given && o.best ? 0 : DEFAULT_REREADING_DEPTH;
    if (o.decoder_given && !o.rnn && o.rereading == 0 && !o.zones)
        throw Failure{EXIT_USAGE, "--decoder goes with --engine rnn or with the re-reading (or --accuracy zones)"};
    o.rereading_beam = o.decoder_given ? o.beam : REREADING_SEARCHES_LEXICONS;
    if (rest.size() == 2)
        o.output = rest[1];
    return o;
}

fs::path resource_folder(const Options& o)
{
    if (!o.resources.empty())
        return o.resources;
    if (const char* env = std::getenv("QUNE_RESOURCES"); env && *env)
        return env;
    for (const char* candidate : {QUNE_BUILD_RESOURCES, QUNE_INSTALLED_RESOURCES})
        if (fs::exists(fs::path(candidate) / "latin.ocr"))
            return candidate;
    return QUNE_INSTALLED_RESOURCES;
}

// The lexicon file in the resources' lexicons folder or the folder itself; empty when in neither.
fs::path find_lexicon(const fs::path& folder, const std::string& file)
{
    for (const fs::path& p : {folder / "lexicons" / file, folder / file})
        if (fs::exists(p))
            return p;
    return {};
}

fs::path lexicon_path(const fs::path& folder, const std::string& file)
{
    if (fs::path p = find_lexicon(folder, file); !p.empty())
        return p;
    throw Failure{EXIT_RESOURCES, "the lexicon " + file + " is in neither " + (folder / "lexicons").string() +
                                      " nor " + folder.string()};
}

// Everything the engine was given, released in the reverse order.
struct Engine {
    Messages messages;
    VekLogger* logger = nullptr;
    stt_ocrenv* dictionary = nullptr;
    stt_zelklex* zelklex = nullptr;
    std::vector<void*> lexicons;
    stt_infos* env = nullptr;
    void* output = nullptr;
    roviv_engine* rereader = nullptr; // the environment holds its own clone
    std::vector<uint8_t> page_bits; // a cut page handed to the engine, which reads it until the end
    ~Engine()
    {
        if (env && output)
            vekFreeOutput(env, output);
        if (env)
            vekD_destroy_vek(env);
        if (rereader)
            roviv_close(rereader);
        for (void* l : lexicons)
            vekD_destroy_lex(zelklex, l);
        if (zelklex)
            vekD_free_zelklex(zelklex);
        if (dictionary)
            vekD_destroy_ocr(dictionary);
        if (logger)
            vekE_logger_destroy(logger);
    }
};

// The picture as grey rows for the engine (colour is weighed to grey here; a 1-bit picture
// goes in as it is).
struct Picture : common::PagePixels {
    int declared = 0; // what the file says, 0 for nothing usable
    // A camera's picture of the page: a photograph (--find-page), or small soft letters levelled
    // and cut (common::EnlargedPage::faint).
    bool camera_picture = false;
    // Of a page straightened from its photograph enlarged: the enlargement
    // (common::kSmallPhotoEnlargement), by which its letters measure larger than the photograph's
    // strokes are (common::enlarge_small_letters).
    int interpolated = 1;
    // Of a picture read as a camera's: a scan's faint letters rather than a camera's capture
    // (common::camera_picture_setting).
    bool scanned = false;
    // Of a camera's faint page: its soft grey rows (common::EnlargedPage::soft), which the
    // re-reading reads while the engine cuts its letters on `pixels`.
    std::vector<uint8_t> soft;
    int row = 0;
    static int read(void* context, int next, unsigned char* out) { return next_row(context, next, out, false); }
    static int read_soft(void* context, int next, unsigned char* out) { return next_row(context, next, out, true); }
    static int next_row(void* context, int next, unsigned char* out, bool soft)
    {
        auto* p = static_cast<Picture*>(context);
        p->row = next ? p->row + 1 : 0;
        const std::vector<uint8_t>& rows = soft ? p->soft : p->pixels;
        // Rows let go of once the engine holds its own grey are no more to be read.
        if (p->row < 0 || p->row >= p->height || rows.size() < size_t(p->row + 1) * size_t(p->width))
            return -1;
        std::memcpy(out, rows.data() + size_t(p->row) * size_t(p->width), size_t(p->width));
        return 0;
    }
};

// The picture file decoded by the kit's image library, or the tool's picture error.
common::BasicImage read_picture_file(const Options& o)
{
    if (!fs::exists(o.picture))
        throw Failure{EXIT_PICTURE, "no picture " + o.picture};
    common::BasicImage image;
    // A picture the engine would refuse is refused from its header, before it is decoded.
    common::set_max_image_file_side(VEK_MAX_COORDINATE);
    common::set_max_image_file_pixels(int64_t(VEK_MAX_AREA));
    try {
        image = common::read_image(o.picture);
    } catch (const std::exception& e) {
        throw Failure{EXIT_PICTURE, "cannot read the picture " + o.picture + ": " + e.what()};
    }
    return image;
}

using common::black_at;

// The largest picture the engine reads.
constexpr common::PageLimits kEngineLimits{VEK_MAX_COORDINATE, int64_t(VEK_MAX_AREA)};

// A picture declaring rows and dots of different resolutions (a fax's 200 x 100 dpi) stretched to
// square pixels at its finer resolution.
void make_pixels_square(Picture& p, int x_dpi, int y_dpi, bool verbose)
{
    switch (common::make_pixels_square(p, x_dpi, y_dpi, kEngineLimits)) {
    case common::SquarePixels::AlreadySquare: return;
    case common::SquarePixels::TooLarge:
        throw Failure{EXIT_PICTURE, "the picture " + std::to_string(x_dpi) + " x " + std::to_string(y_dpi) +
                                        " dpi is larger than the engine reads once its pixels are made square"};
    case common::SquarePixels::Stretched: break;
    }
    if (p.declared)
        p.declared = p.dpi;
    if (verbose)
        std::fprintf(stderr, "qune-ocr: the picture is %d x %d dpi: read stretched to square pixels at %d dpi\n", x_dpi,
                     y_dpi, p.dpi);
}

// A dithered page made smaller in grey is read with its dots' pattern smoothed out.
bool smooth_grey_pattern(const Options& o, Picture& p)
{
    if (!common::grey_dither_pattern(p))
        return false;
    common::smooth_grey_pattern(p);
    if (o.verbose)
        std::fprintf(stderr, "qune-ocr: the picture's grey is a dither's pattern: read smoothed\n");
    return true;
}

Picture load_picture(const Options& o)
{
    const common::BasicImage image = read_picture_file(o);
    Picture p;
    p.width = image.width();
    p.height = image.height();
    if (p.width <= 0 || p.height <= 0)
        throw Failure{EXIT_PICTURE, "the picture " + o.picture + " is empty"};
    p.declared = image.x_resolution() >= 50 && image.x_resolution() <= 1200 ? image.x_resolution() : 0;
    p.dpi = o.dpi ? o.dpi : p.declared ? p.declared : DEFAULT_DPI;
    const common::ImageType type = image.type();
    if (type == common::ImageType(1)) {
        p.bilevel = true;
        p.bytes_per_row = common::bilevel_bytes_per_row(p.width);
        p.pixels.assign(size_t(p.bytes_per_row) * size_t(p.height), 0);
        for (int y = 0; y < p.height; ++y)
            for (int x = 0; x < p.width; ++x)
                if (image.get_pixel(x, y))
                    p.pixels[size_t(y) * size_t(p.bytes_per_row) + size_t(x / 8)] |= uint8_t(0x80 >> (x % 8));
        if (!o.dpi)
            make_pixels_square(p, image.x_resolution(), image.y_resolution(), o.verbose);
        if (common::dithered(p)) {
            common::smooth_dither_to_grey(p);
            if (o.verbose)
                std::fprintf(stderr, "qune-ocr: the picture is dithered: read as the grey of its dots\n");
        }
        return p;
    }
    p.pixels.resize(size_t(p.width) * size_t(p.height));
    for (int y = 0; y < p.height; ++y) {
        const unsigned char* row = image.get_nth_line(y);
        for (int x = 0; x < p.width; ++x) {
            uint8_t grey;
            if (type == common::ImageType(2)) {
                grey = row[x];
            } else {
                const int step = type == common::ImageType(3) ? 3 : 4;
                const unsigned char* px = row + size_t(x) * size_t(step);
                grey = uint8_t((299 * px[0] + 587 * px[1] + 114 * px[2] + 500) / 1000);
            }
            p.pixels[size_t(y) * size_t(p.width) + size_t(x)] = grey;
        }
    }
    if (!o.dpi)
        make_pixels_square(p, image.x_resolution(), image.y_resolution(), o.verbose);
    smooth_grey_pattern(o, p);
    return p;
}

// The page of a photograph: the corner search of the image-geometry module on the grey picture,
// then its projective correction to the straightened page.
Picture find_page(const Options& o, Picture photo, StepClock& clock)
{
    if (photo.bilevel)
        throw Failure{EXIT_PICTURE, "--find-page needs a grey or colour photograph, not a 1-bit picture"};
    ImageCApi in{photo.width, photo.height, photo.dpi, photo.dpi, 1, 0, photo.pixels.data()};
    struct Search {
        void* engine = create_corner_search_enginee(CORNER_SEARCH_MODE);
        ~Search()
        {
            if (engine)
                destroy_corner_search_enginee(engine);
        }
    } search;
    if (!search.engine)
        throw Failure{EXIT_RECOGNITION, "the image-geometry module cannot make its corner search"};
    ControlPointCorners c{};
    if (perform_corner_searching(search.engine, &in, &c) != 1)
        throw Failure{EXIT_PICTURE, "no page was found in the photograph " + o.picture};
    clock.mark(Step::FindPage);
    int width = 0, height = 0;
    if (obtain_output_image_dimension(&c, &width, &height) != 0 || width <= 0 || height <= 0 ||
        int64_t(width) * height > MAX_PAGE_PIXELS)
        throw Failure{EXIT_PICTURE, "the page found in " + o.picture + " has no usable size"};
    const ControlPointCorners found = c;
    // A small page is straightened from the photograph enlarged, at the enlarged size; only the
    // page's box is enlarged, the straightening reading nothing else.
    std::vector<uint8_t> large;
    int interpolated = 1;
    const common::PageBox box{*std::min_element(c.x, c.x + 4), *std::max_element(c.x, c.x + 4) + 2,
                              *std::min_element(c.y, c.y + 4), *std::max_element(c.y, c.y + 4) + 2};
    if (std::max(width, height) < common::kSmallStraightenedSide &&
        common::enlarge_photo_box(photo.pixels.data(), photo.width, photo.height, size_t(photo.width), box, large)) {
        constexpr int k = common::kSmallPhotoEnlargement;
        in = ImageCApi{photo.width * k, photo.height * k, photo.dpi, photo.dpi, 1, 0, large.data()};
        for (int i = 0; i < 4; ++i)
            c.x[i] *= k, c.y[i] *= k;
        interpolated = k;
        if (obtain_output_image_dimension(&c, &width, &height) != 0 || width <= 0 || height <= 0 ||
            int64_t(width) * height > MAX_PAGE_PIXELS)
            throw Failure{EXIT_PICTURE, "the page found in " + o.picture + " has no usable size"};
    }
    clock.mark(Step::Enlargement);
    if (o.verbose)
        std::fprintf(stderr, "qune-ocr: page corners (%d,%d) (%d,%d) (%d,%d) (%d,%d), straightened %d x %d\n",
                     found.x[0], found.y[0], found.x[1], found.y[1], found.x[2], found.y[2], found.x[3], found.y[3],
                     width, height);
    Picture page;
    page.width = width, page.height = height, page.dpi = photo.dpi, page.declared = photo.declared;
    page.camera_picture = true;
    page.interpolated = interpolated;
    page.pixels.assign(size_t(width) * size_t(height), 255);
    ImageCApi out{width, height, photo.dpi, photo.dpi, 1, 0, page.pixels.data()};
    if (perform_projective_correction(&c, &in, &out) != 0)
        throw Failure{EXIT_RECOGNITION, "the page found in " + o.picture + " could not be straightened"};
    clock.mark(Step::Correction);
    return page;
}

// A 1-bit picture's rows as grey (black 0, white 255).
std::vector<uint8_t> grey_of_bilevel(const Picture& p)
{
    std::vector<uint8_t> grey(size_t(p.width) * size_t(p.height));
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x)
            grey[size_t(y) * size_t(p.width) + size_t(x)] =
                p.pixels[size_t(y) * size_t(p.bytes_per_row) + size_t(x / 8)] & (0x80 >> (x % 8)) ? 0 : 255;
    return grey;
}

// The image-geometry module's estimate of the resolution from the height of the page's letters,
// 0 when it has none.
int estimated_resolution(const Picture& p)
{
    // A 1-bit page is measured as grey: the module's grey analysis is the one it estimates
    // resolutions with on scans and photos alike, so both kinds of picture get one yardstick.
    std::vector<uint8_t> grey;
    if (p.bilevel)
        grey = grey_of_bilevel(p);
    ImageCApi record{p.width, p.height, 0, 0, 1, 0,
                     const_cast<unsigned char*>(p.bilevel ? grey.data() : p.pixels.data())};
    void* corrector = corrector_create();
    if (!corrector)
        return 0;
    int dpi = 0;
    estimate_spatial_resolution(corrector, &record, &dpi);
    destroy_corrector(corrector);
    // A picture of one line: its letters are its band of ink, whatever specks the module measured.
    const unsigned char* rows = p.bilevel ? grey.data() : p.pixels.data();
    return common::estimate_for_line_picture(dpi, common::one_line_band(rows, p.width, p.height, p.width));
}

// The resolution to read at: the declared one unless the letters contradict it. Returns the
// resolution the letters measure: the estimate, else the one the page is read at (--dpi is
// taken as the letters' own).
int fit_resolution(const Options& o, Picture& p)
{
    if (o.dpi)
        return o.dpi;
    const int declared = p.dpi;
    const int estimate = estimated_resolution(p);
    const int fitted = common::fitted_resolution(declared, estimate);
    if (o.verbose)
        std::fprintf(stderr, "qune-ocr: the letters' resolution estimate is %d dpi\n", estimate);
    if (fitted != declared) {
        p.dpi = std::clamp(fitted, 72, 1200);
        std::fprintf(stderr, "qune-ocr: %s %d dpi does not fit its letters: read at %d dpi\n",
                     p.declared ? "the picture declares" : "the default of", declared, p.dpi);
    }
    return estimate > 0 ? estimate : p.dpi;
}

// The picture the engine reads: the page itself (its pixels handed over from `p`, which keeps its
// size and resolution: a page is megabytes, never copied), or the page enlarged when its letters
// are small (`factor` says how much; 1 when not).
Picture picture_to_read(const Options& o, Picture& p, int letters, double* factor)
{
    *factor = 1.0;
    std::vector<uint8_t> grey;
    if (p.bilevel)
        grey = grey_of_bilevel(p);
    common::EnlargedPage enlarged;
    if (!common::enlarge_small_letters(p.bilevel ? grey.data() : p.pixels.data(), p.width, p.height, size_t(p.width),
                                       letters, enlarged, p.interpolated))
        return std::move(p);
    if (double(enlarged.width) * enlarged.height > double(VEK_MAX_AREA) || enlarged.width > VEK_MAX_COORDINATE ||
        enlarged.height > VEK_MAX_COORDINATE)
        return std::move(p); // the engine would refuse it: the page is read at its own size
    Picture read;
    read.width = enlarged.width, read.height = enlarged.height;
    read.dpi = std::clamp(enlarged.dpi, 72, 1200), read.declared = p.declared;
    read.pixels = std::move(enlarged.pixels);
    const int camera = common::camera_picture_setting(enlarged, p.camera_picture);
    read.camera_picture = camera != 0;
    read.scanned = camera == 2;
    if (read.camera_picture)
        read.soft = std::move(enlarged.soft);
    *factor = enlarged.factor;
    if (o.verbose)
        std::fprintf(stderr, "qune-ocr: letters at %d dpi: read enlarged %.2f times, %d x %d at %d dpi\n", letters,
                     enlarged.factor, read.width, read.height, read.dpi);
    return read;
}

std::string utf8(const std::wstring& w)
{
    std::string s;
    for (wchar_t c : w) {
        const auto u = uint32_t(c);
        if (u < 0x80) {
            s += char(u);
        } else if (u < 0x800) {
            s += char(0xC0 | (u >> 6)), s += char(0x80 | (u & 0x3F));
        } else if (u < 0x10000) {
            s += char(0xE0 | (u >> 12)), s += char(0x80 | ((u >> 6) & 0x3F)), s += char(0x80 | (u & 0x3F));
        } else {
            s += char(0xF0 | (u >> 18)), s += char(0x80 | ((u >> 12) & 0x3F)), s += char(0x80 | ((u >> 6) & 0x3F));
            s += char(0x80 | (u & 0x3F));
        }
    }
    return s;
}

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

// The lines of a zone in reading order: a text zone's own, a table's cell by cell (each cell's
// lines together), so that text the engine laid out as a table is written too.
std::vector<int> zone_lines(stt_infos* env, int zone)
{
    std::vector<int> lines;
    int type = -1;
    vek_get_zone_type(env, zone, &type);
    auto chain = [&](int first) {
        for (int l = first; l >= 0 && lines.size() < 1000000; l = vek_get_line_next_in_parent(env, l))
            lines.push_back(l);
    };
    if (type == ZONE_TABLE) {
        size_t cells = 0;
        for (int c = vek_get_zone_topleft_cell(env, zone); c >= 0 && ++cells < 100000; c = vek_get_cell_next_in_zone(env, c))
            chain(vek_get_cell_first_line(env, c));
    } else {
        chain(vek_get_zone_first_child(env, zone));
    }
    return lines;
}

std::string plain_text(stt_infos* env)
{
    std::string out;
    std::vector<wchar_t> buffer(TEXT_BUFFER);
    for (int z = vek_get_zone_first(env); z >= 0; z = vek_get_zone_next(env, z)) {
        if (!reads_text(env, z))
            continue;
        std::string zone;
        for (int l : zone_lines(env, z)) {
            buffer[0] = 0;
            zone += utf8(qune_ocr::without_rejects(text_of(vek_get_line_solution(env, l, buffer.data(), TEXT_BUFFER), buffer))) + "\n";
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
std::string hocr(stt_infos* env, const Picture& picture, double factor, const std::string& name)
{
    auto bbox = [factor, &picture](int x0, int x1, int y0, int y1) {
        const common::PageBox b = common::page_box_of_enlarged(x0, x1, y0, y1, factor, picture.width, picture.height);
        return ::bbox(b.x0, b.x1, b.y0, b.y1);
    };
    std::ostringstream o;
    o << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Transitional//EN\" "
         "\"http://www.w3.org/TR/xhtml1/DTD/xhtml1-transitional.dtd\">\n"
         "<html xmlns=\"http://www.w3.org/1999/xhtml\">\n<head>\n<title></title>\n"
         "<meta http-equiv=\"Content-Type\" content=\"text/html;charset=utf-8\"/>\n"
         "<meta name=\"ocr-system\" content=\"qune-ocr\"/>\n"
         "<meta name=\"ocr-capabilities\" content=\"ocr_page ocr_carea ocr_line ocrx_word\"/>\n</head>\n<body>\n";
    o << "<div class=\"ocr_page\" id=\"page_1\" title=\"image &quot;" << escape(name) << "&quot;; "
      << ::bbox(0, picture.width, 0, picture.height) << "; scan_res " << picture.dpi << " " << picture.dpi << "\">\n";
    std::vector<wchar_t> buffer(TEXT_BUFFER);
    int area = 0, line = 0, word = 0;
    for (int z = vek_get_zone_first(env); z >= 0; z = vek_get_zone_next(env, z)) {
        if (!reads_text(env, z))
            continue;
        int x0 = 0, x1 = 0, y0 = 0, y1 = 0;
        vek_get_zone_coordinates(env, z, &x0, &x1, &y0, &y1);
        o << " <div class=\"ocr_carea\" id=\"block_" << ++area << "\" title=\"" << bbox(x0, x1, y0, y1) << "\">\n";
        for (int l : zone_lines(env, z)) {
            vek_get_line_coordinates(env, l, &x0, &x1, &y0, &y1);
            o << "  <span class=\"ocr_line\" id=\"line_" << ++line << "\" title=\"" << bbox(x0, x1, y0, y1) << "\">";
            for (int w = vek_get_line_first_word(env, l); w >= 0; w = vek_get_word_next_in_line(env, w)) {
                buffer[0] = 0;
                const std::string text =
                    utf8(qune_ocr::without_rejects(text_of(vek_get_word_solution(env, w, buffer.data(), TEXT_BUFFER), buffer)));
                if (text.empty()) // a speck with no reading is no word
                    continue;
                if (vek_get_word_coordinates(env, w, &x0, &x1, &y0, &y1) != 0)
                    x0 = x1 = y0 = y1 = 0;
                o << "<span class=\"ocrx_word\" id=\"word_" << ++word << "\" title=\"" << bbox(x0, x1, y0, y1)
                  << "\">" << escape(text) << "</span> ";
            }
            o << "</span>\n";
        }
        o << " </div>\n";
    }
    o << "</div>\n</body>\n</html>\n";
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

// The font metrics are read only when a page is formatted (the XML output); for the other
// formats a missing or damaged file would pass unseen, so it is told when the resources load.
void warn_about_font_metrics(const fs::path& folder, const std::string& format)
{
    if (format == "xml")
        return; // formatting refuses it with its reason
    const fs::path metrics = folder / "fontmetrics.bin";
    std::ifstream in(metrics, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "qune-ocr: warning: %s is missing: the XML output would not be possible\n",
                     metrics.c_str());
        return;
    }
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string problem;
    if (common::check_resource(metrics.string(), reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(),
                               problem) == common::ResourceCheck::Damaged)
        std::fprintf(stderr, "qune-ocr: warning: %s: the XML output would not be possible\n", problem.c_str());
}

// Each byte with its bits in the reverse order.
constexpr auto kReversedBits = [] {
    std::array<uint8_t, 256> t{};
    for (int v = 0; v < 256; ++v) {
        int r = 0;
        for (int b = 0; b < 8; ++b)
            r |= (v >> b & 1) << (7 - b);
        t[size_t(v)] = uint8_t(r);
    }
    return t;
}();

// The page made binary: bilevel pictures as they are, others by Otsu's level of their grey.
common::BasicImage binary_page(const common::BasicImage& image)
{
    const int w = image.width(), h = image.height();
    common::BasicImage page(common::ImageSize{w, h}, common::IMAGE_TYPE_BINARY, 300, 300);
    if (image.type() == common::IMAGE_TYPE_BINARY) {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                page.set_pixel(x, y, image.get_pixel(x, y) ? 1 : 0);
        return page;
    }
    // Grey and colour rows are read straight from the buffer: a page is millions of pixels. Grey
    // pages are read in place, colour ones through one grey copy.
    std::vector<uint8_t> grey;
    if (image.type() != common::IMAGE_TYPE_GREY) {
        grey.resize(size_t(w) * size_t(h));
        const bool rgb = image.type() == common::IMAGE_TYPE_RGB;
        for (int y = 0; y < h; ++y) {
            uint8_t* out = grey.data() + size_t(y) * size_t(w);
            if (rgb) {
                const unsigned char* row = image.get_nth_line(y);
                for (int x = 0; x < w; ++x)
                    out[x] = uint8_t((row[3 * x] * 299 + row[3 * x + 1] * 587 + row[3 * x + 2] * 114) / 1000);
            } else {
                for (int x = 0; x < w; ++x)
                    out[x] = uint8_t(image.get_pixel(x, y));
            }
        }
    }
    auto grey_row = [&](int y) -> const uint8_t* {
        return grey.empty() ? image.get_nth_line(y) : grey.data() + size_t(y) * size_t(w);
    };
    // Four partial counts, so that runs of one grey value do not wait on one counter.
    uint32_t partial[4][256] = {};
    for (int y = 0; y < h; ++y) {
        const uint8_t* in = grey_row(y);
        int x = 0;
        for (; x + 4 <= w; x += 4) {
            ++partial[0][in[x]];
            ++partial[1][in[x + 1]];
            ++partial[2][in[x + 2]];
            ++partial[3][in[x + 3]];
        }
        for (; x < w; ++x)
            ++partial[0][in[x]];
    }
    uint32_t histogram[256];
    for (int v = 0; v < 256; ++v)
        histogram[v] = partial[0][v] + partial[1][v] + partial[2][v] + partial[3][v];
    bool separable = false;
    const uint8_t level = bi_otsu_level(histogram, &separable);
    page.set_all_pixels_to_white();
    if (!separable)
        return page;
    for (int y = 0; y < h; ++y) {
        const uint8_t* in = grey_row(y);
        unsigned char* row = page.get_nth_line(y);
        int x = 0;
        // Sixteen pixels at a time: a pixel is black when the smaller of it and the level is
        // itself; the compare's mask has the first pixel in the low bit, a row's byte has it high.
        const __m128i limit = _mm_set1_epi8(char(level));
        for (; x + 16 <= w; x += 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + x));
            const unsigned mask = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(v, limit), v)));
            row[x >> 3] = kReversedBits[mask & 255];
            row[(x >> 3) + 1] = kReversedBits[mask >> 8];
        }
        for (; x + 8 <= w; x += 8) { // eight pixels a byte, first pixel in the high bit
            unsigned byte = 0;
            for (int k = 0; k < 8; ++k)
                byte |= unsigned(in[x + k] <= level) << (7 - k);
            row[x >> 3] = uint8_t(byte);
        }
        for (; x < w; ++x)
            if (in[x] <= level)
                row[x >> 3] = uint8_t(row[x >> 3] | (0x80u >> (x & 7)));
    }
    return page;
}

int print_lines(const Options& o)
{
    const common::BasicImage image = read_picture_file(o);
    if (image.width() <= 0 || image.height() <= 0)
        throw Failure{EXIT_PICTURE, "the picture " + o.picture + " is empty"};
    const common::BasicImage page = binary_page(image);
    ocr_rnn::BasicSegmentedText horizontal, vertical;
    std::shared_mutex mutex;
    ocr_rnn::LineFinderSettings settings;
    settings.nb_threads = 4;
    ocr_rnn::LineFinder(settings, mutex).segment(page, page, horizontal, vertical);
    for (const auto& line : horizontal.lines) {
        const auto& b = line.bounding_box;
        std::printf("%d %d %d %d\n", int(b.min_corner.x), int(b.min_corner.y), int(b.max_corner.x), int(b.max_corner.y));
    }
    return 0;
}

// The model document of the languages' script, or the combined one when the script has none.
fs::path rnn_model(const Options& o, const fs::path& folder)
{
    std::string script;
    for (const std::string& l : o.languages) {
        const std::string s = l == "ell" ? "greek" : l == "rus" ? "cyrillic" : "latin";
        if (!script.empty() && s != script)
            throw Failure{EXIT_USAGE, "the languages " + o.languages.front() + " and " + l + " are of different scripts"};
        script = s;
    }
    for (const std::string& name : {script, std::string("lgc")})
        if (fs::exists(folder / (name + ".rnn")))
            return name + ".rnn";
    throw Failure{EXIT_RESOURCES, "no recurrent-network model for " + script + ": neither " +
                                      (folder / (script + ".rnn")).string() + " nor " + (folder / "lgc.rnn").string()};
}

fs::path rnn_folder(const Options& o)
{
    if (!o.resources.empty())
        return fs::path(o.resources) / "rnn";
    if (const char* env = std::getenv("QUNE_RESOURCES"); env && *env)
        return fs::path(env) / "rnn";
    for (const char* candidate : {QUNE_BUILD_RESOURCES, QUNE_INSTALLED_RESOURCES})
        if (fs::is_directory(fs::path(candidate) / "rnn"))
            return fs::path(candidate) / "rnn";
    return fs::path(QUNE_INSTALLED_RESOURCES) / "rnn";
}

// The recognizer's `threshold` setting of its models, with which their training lines were marked.
constexpr int RNN_INK_THRESHOLD = 128;

struct RnnEngine {
    roviv_engine* engine = nullptr;
    roviv_ocr_result* result = roviv_create_ocr_result();
    ~RnnEngine()
    {
        roviv_delete_ocr_result(result);
        roviv_close(engine);
    }
};

// The text of the held result, one line of text a line of the result, words split by spaces.
std::string rnn_text(roviv_ocr_result* result)
{
    std::wstring text;
    std::vector<wchar_t> buffer(4096);
    const int page = roviv_get_first_page(result);
    for (int z = roviv_get_first_text_zone(result, page); z >= 0; z = roviv_get_next_text_zone(result, z))
        for (int l = roviv_get_first_line(result, z); l >= 0; l = roviv_get_next_line(result, l)) {
            std::wstring line;
            for (int w = roviv_get_first_word(result, l); w >= 0; w = roviv_get_next_word(result, w)) {
                if (!line.empty())
                    line += L' ';
                for (int b = roviv_get_first_blob(result, w); b >= 0; b = roviv_get_next_blob(result, b))
                    if (roviv_get_blob_value(result, b, buffer.data(), int(buffer.size())) == 0)
                        line += buffer.data();
            }
            text += line + L'\n';
        }
    return utf8(text);
}

// The recurrent reader writes only the letters of the languages' alphabets (a Latin page's
// re-reading gets no Cyrillic "е" for "e"), and Latin ones always: Greek and Russian text
// carries Latin names and terms. A scan's Latin text may quote Greek (learned books do; a Greek
// look-alike letter inside a Latin word is folded after the reading); a camera's small soft
// letters are read as Greek far more often than Greek is quoted, so its Greek needs the
// language. Digits, punctuation and symbols stay.
void keep_page_alphabets(const Options& o, roviv_engine* engine, bool camera_picture)
{
    const auto has = [&](const char* l) { return std::find(o.languages.begin(), o.languages.end(), l) != o.languages.end(); };
    const std::vector<int> alphabets = rereading::reader_alphabets(has("ell"), has("rus"), camera_picture);
    if (roviv_set_page_alphabets(engine, alphabets.data(), int(alphabets.size())) != 0)
        throw Failure{EXIT_RECOGNITION,
                      std::string("the engine refuses the page's alphabets: ") + roviv_get_last_error(engine)};
}

// The recurrent engine's decoder searches its readings through the lexicons of the languages.
// camera: the page's camera picture setting (0 none, 1 a camera's capture, 2 a scan's faint
// letters read as a camera's).
void search_through_lexicons(const Options& o, roviv_engine* engine, int camera = 0)
{
    const fs::path resources = resource_folder(o);
    for (const std::string& l : o.languages) {
        const fs::path lexicon = lexicon_path(resources, languages().at(l).lexicon);
        if (roviv_set_lexicon_file(engine, languages().at(l).number, lexicon.c_str()) != 0)
            throw Failure{EXIT_RESOURCES, "the engine refuses the lexicon of " + l + ": " + roviv_get_last_error(engine)};
    }
    std::vector<int> numbers;
    for (const int64_t n : language_numbers(o.languages))
        numbers.push_back(int(n));
    if (roviv_set_languages(engine, numbers.data(), int(numbers.size())) != 0)
        throw Failure{EXIT_RESOURCES, std::string("the engine cannot open the lexicons: ") + roviv_get_last_error(engine)};
    // The languages' character sets would also forbid what lines of those languages carry
    // beside their letters (the Greek and Russian sets hold no digit, punctuation or Latin
    // letter): the decoder changes, the characters stay every one the model reads.
    if (roviv_set_character_set(engine, L"") != 0)
        throw Failure{EXIT_RECOGNITION, std::string("the engine refuses its character set: ") + roviv_get_last_error(engine)};
    keep_page_alphabets(o, engine, camera != 0);
    // A camera's small soft letters: the search takes a known word over a misread one readily.
    if (roviv_set_camera_lines(engine, camera) != 0)
        throw Failure{EXIT_RECOGNITION, std::string("the engine refuses the camera lines setting: ") + roviv_get_last_error(engine)};
}

// The recurrent engine's own rule: a line is searched through the lexicons of the languages when
// the resources hold every one, else read along the best path; --decoder chooses either way.
bool searches_lexicons(const Options& o)
{
    if (o.decoder_given)
        return o.beam;
    const fs::path resources = resource_folder(o);
    return std::all_of(o.languages.begin(), o.languages.end(), [&](const std::string& l) {
        return !find_lexicon(resources, languages().at(l).lexicon).empty();
    });
}

common::BasicImage prepared_for_lines(const Options& o, common::BasicImage image, bool one_line);

// The recurrent reader's whole reading of a one-line picture, as the page road prepares and
// settles it (exported by the module, declared here): 1 and its text, 0 when the picture is not
// one line.
extern "C" int vek_read_line_picture(roviv_engine* engine, const unsigned char* grey, uint64_t width,
                                     uint64_t height, uint64_t resolution, wchar_t* text, int64_t capacity);

// The page's pictures as the recurrent reader takes them: the grey, its ink at the models'
// threshold, and the page's own binarization (Otsu's level of the whole picture, also the line
// finder's page).
struct RnnPagePictures {
    int w = 0, h = 0, row_bytes = 0;
    std::vector<uint8_t> bits, otsu_bits, grey;

    bool has_ink(const roviv_box* box) const
    {
        const int x0 = box ? int(box->left) : 0, x1 = box ? int(std::ceil(box->right)) : w;
        const int y0 = box ? int(box->top) : 0, y1 = box ? int(std::ceil(box->bottom)) : h;
        for (int y = std::max(0, y0); y < std::min(h, y1); ++y)
            for (int x = std::max(0, x0); x < std::min(w, x1); ++x)
                if (bits[size_t(y) * size_t(row_bytes) + size_t(x / 8)] & (0x80 >> (x % 8)))
                    return true;
        return false;
    }
    // The ink a region is read by: the models' level where it shows any, else Otsu's.
    std::vector<uint8_t>& ink_of(const roviv_box* box) { return has_ink(box) ? bits : otsu_bits; }
};

// The recognizer reads lines prepared as its training lines were (rnnfeatures): the grey made by
// the kit's own conversion, ink the grey at or below the engine's threshold. The normalizer sizes
// and centres a line by these pixels; Otsu's level of a whole unevenly lit line turns its dark
// end into ink and shrinks the text to a sliver of the 32 rows. A line with no pixel that dark
// (faint print) is read by Otsu's level rather than not at all.
RnnPagePictures rnn_page_pictures(const common::BasicImage& image, const common::BasicImage& page)
{
    RnnPagePictures p;
    p.w = page.width();
    p.h = page.height();
    p.row_bytes = (p.w + 7) / 8;
    p.bits.assign(size_t(p.row_bytes) * size_t(p.h), 0);
    p.otsu_bits.assign(p.bits.size(), 0);
    p.grey.assign(size_t(p.w) * size_t(p.h), 0);
    const bool bilevel = image.type() == common::IMAGE_TYPE_BINARY;
    common::BasicImage grey_image;
    if (image.type() == common::IMAGE_TYPE_RGB)
        grey_image.create_grey_level_from_rgb(image);
    else if (bilevel)
        grey_image.create_grey_level_from_binary(image);
    else
        grey_image = image.copy();
    // Row by row where both are laid out as the pictures are (grey a byte a pixel, the page's bits
    // from the high bit of each row's bytes): a call a pixel took a hundredth of a line's reading.
    const bool rows = grey_image.type() == common::IMAGE_TYPE_GREY && page.type() == common::IMAGE_TYPE_BINARY;
    for (int y = 0; y < p.h; ++y) {
        const unsigned char* grey_row = rows ? grey_image.get_nth_line(y) : nullptr;
        const unsigned char* page_row = rows ? page.get_nth_line(y) : nullptr;
        uint8_t* bits = p.bits.data() + size_t(y) * size_t(p.row_bytes);
        uint8_t* otsu = p.otsu_bits.data() + size_t(y) * size_t(p.row_bytes);
        for (int x = 0; x < p.w; ++x) {
            const uint8_t g = rows ? grey_row[x] : uint8_t(grey_image.get_pixel(x, y));
            p.grey[size_t(y) * size_t(p.w) + size_t(x)] = g;
            const uint8_t bit = uint8_t(0x80 >> (x % 8));
            const bool paged = rows ? ((page_row[x / 8] >> (7 - x % 8)) & 1) != 0 : page.get_pixel(x, y) != 0;
            if (bilevel ? paged : g <= RNN_INK_THRESHOLD)
                bits[x / 8] |= bit;
            if (paged)
                otsu[x / 8] |= bit;
        }
    }
    return p;
}

// Reads regions of one page's pictures through the recurrent engine.
class RnnRegionReader {
public:
    RnnRegionReader(const RnnEngine& e, RnnPagePictures& p, const common::BasicImage& page, int dpi)
        : e_(e), p_(p), page_(page), dpi_(dpi)
    {
    }

    // A region of the page (the whole page without a box) read where it stands.
    std::string read_region(const roviv_box* box) const
    {
        std::vector<uint8_t>& ink = p_.ink_of(box);
        if (roviv_read_one_line(e_.engine, e_.result, ink.data(), p_.grey.data(), p_.w, p_.h, p_.row_bytes, dpi_,
                                dpi_, box, nullptr, nullptr, 0, 100) != 0)
            throw Failure{EXIT_RECOGNITION, std::string("recognition failed: ") + roviv_get_last_error(e_.engine)};
        return rnn_text(e_.result);
    }

    // A line (or a piece of one) read on paper of its own: half its height of white on either
    // side, a quarter above and below, and no ink from beyond its box. Read at the very edge of
    // its crop the model loses or misreads the first and last letters (a line's final stop, a
    // dash, a leader's number read alone: "9" read ")").
    std::string read_alone(const roviv_box& box) const
    {
        const int x0 = std::max(0, int(box.left)), x1 = std::min(p_.w, int(std::ceil(box.right)));
        const int y0 = std::max(0, int(box.top)), y1 = std::min(p_.h, int(std::ceil(box.bottom)));
        const int side = (y1 - y0 + 1) / 2, above = (y1 - y0 + 1) / 4;
        const int pw = x1 - x0 + 2 * side, ph = y1 - y0 + 2 * above;
        const int prb = (pw + 7) / 8;
        std::vector<uint8_t> piece_bits(size_t(prb) * size_t(ph)), piece_grey(size_t(pw) * size_t(ph), 255);
        const std::vector<uint8_t>& ink = p_.ink_of(&box);
        for (int y = 0; y < y1 - y0; ++y)
            for (int x = 0; x < x1 - x0; ++x) {
                const size_t from_x = size_t(x0 + x), from_y = size_t(y0 + y), to_x = size_t(side + x),
                             to_y = size_t(above + y);
                piece_grey[to_y * size_t(pw) + to_x] = p_.grey[from_y * size_t(p_.w) + from_x];
                if (ink[from_y * size_t(p_.row_bytes) + from_x / 8] & (0x80 >> (from_x % 8)))
                    piece_bits[to_y * size_t(prb) + to_x / 8] |= uint8_t(0x80 >> (to_x % 8));
            }
        if (roviv_read_one_line(e_.engine, e_.result, piece_bits.data(), piece_grey.data(), pw, ph, prb, dpi_, dpi_,
                                nullptr, nullptr, nullptr, 0, 100) != 0)
            throw Failure{EXIT_RECOGNITION, std::string("recognition failed: ") + roviv_get_last_error(e_.engine)};
        std::string t = rnn_text(e_.result);
        while (!t.empty() && t.back() == '\n')
            t.pop_back();
        return t;
    }

    // A line with leaders: the text between them read piece by piece, each leader its dots.
    // A line that reads as nothing adds no empty line.
    std::string read_line(const roviv_box& box) const
    {
        const std::vector<ocr_rnn::LeaderRun> leaders =
            ocr_rnn::leader_runs(page_, {box.left, box.top, box.right, box.bottom});
        if (leaders.empty()) {
            const std::string words = read_alone(box);
            return words.empty() ? words : words + "\n";
        }
        std::string line;
        auto add = [&](const std::string& words) {
            if (words.empty())
                return;
            if (!line.empty())
                line += ' ';
            line += words;
        };
        double from = box.left;
        for (const ocr_rnn::LeaderRun& leader : leaders) {
            const roviv_box piece{from, double(leader.x0), box.top, box.bottom};
            if (piece.left < piece.right && p_.has_ink(&piece))
                add(read_alone(piece));
            add(std::string(size_t(leader.dots), '.'));
            from = leader.x1 + 1;
        }
        const roviv_box piece{from, box.right, box.top, box.bottom};
        if (piece.left < piece.right && p_.has_ink(&piece))
            add(read_alone(piece));
        return line.empty() ? line : line + "\n";
    }

private:
    const RnnEngine& e_;
    RnnPagePictures& p_;
    const common::BasicImage& page_;
    int dpi_;
};

// The recognizer scales a line to its 32 rows, but measures it first at full size, in memory
// that grows with the square of its height: a picture read as it is taller than this is read
// shrunk to it (a 20000-row one took 9 GB).
constexpr int TALLEST_LINE_READ_AS_IS = 2000;

// The pictures shrunk `times` over: each pixel the mean grey of those it stands for, ink where
// half of them or more are.
RnnPagePictures rnn_pictures_shrunk(const RnnPagePictures& p, int times)
{
    RnnPagePictures q;
    q.grey = common::grey_shrunk(p.grey.data(), p.w, p.h, times, q.w, q.h);
    q.row_bytes = (q.w + 7) / 8;
    std::vector<uint32_t> ink(q.grey.size()), otsu(q.grey.size()), n(q.grey.size());
    for (int y = 0; y < p.h; ++y)
        for (int x = 0; x < p.w; ++x) {
            const size_t i = size_t(y / times) * size_t(q.w) + size_t(x / times);
            const size_t byte = size_t(y) * size_t(p.row_bytes) + size_t(x / 8);
            const uint8_t bit = uint8_t(0x80 >> (x % 8));
            ink[i] += (p.bits[byte] & bit) != 0;
            otsu[i] += (p.otsu_bits[byte] & bit) != 0;
            ++n[i];
        }
    q.bits.assign(size_t(q.row_bytes) * size_t(q.h), 0);
    q.otsu_bits.assign(q.bits.size(), 0);
    for (int y = 0; y < q.h; ++y)
        for (int x = 0; x < q.w; ++x) {
            const size_t i = size_t(y) * size_t(q.w) + size_t(x);
            const size_t byte = size_t(y) * size_t(q.row_bytes) + size_t(x / 8);
            const uint8_t bit = uint8_t(0x80 >> (x % 8));
            if (2 * ink[i] >= n[i])
                q.bits[byte] |= bit;
            if (2 * otsu[i] >= n[i])
                q.otsu_bits[byte] |= bit;
        }
    return q;
}

// A one-line picture cut, padded and settled as the page road's whole reading of one is; a
// picture that is not one band of ink (two lines) or has no ink at the model's level (faint
// print) is read as it is.
std::string rnn_one_line_text(const RnnEngine& e, RnnPagePictures& p, const RnnRegionReader& reader,
                              const common::BasicImage& page, int dpi)
{
    std::vector<wchar_t> buffer(TEXT_BUFFER);
    const int status = vek_read_line_picture(e.engine, p.grey.data(), uint64_t(p.w), uint64_t(p.h), uint64_t(dpi),
                                             buffer.data(), int64_t(buffer.size()));
    if (status < 0)
        throw Failure{EXIT_RECOGNITION, "the line could not be read"};
    if (status != 1 && p.h > TALLEST_LINE_READ_AS_IS) {
        RnnPagePictures shrunk = rnn_pictures_shrunk(p, (p.h + TALLEST_LINE_READ_AS_IS - 1) / TALLEST_LINE_READ_AS_IS);
        return RnnRegionReader(e, shrunk, page, dpi).read_region(nullptr);
    }
    if (status != 1)
        return reader.read_region(nullptr);
    std::string text = utf8(buffer.data());
    if (!text.empty())
        text += '\n';
    return text;
}

// The page's lines found by the line finder, read one by one; they go block by block and column
// by column, not across the page's columns.
std::string rnn_page_text(common::BasicImage& page, const RnnRegionReader& reader, int dpi)
{
    const int w = page.width(), h = page.height();
    page.set_resolution(dpi, dpi);
    ocr_rnn::BasicSegmentedText horizontal, vertical;
    std::shared_mutex mutex;
    ocr_rnn::LineFinderSettings settings;
    settings.nb_threads = 1;
    ocr_rnn::LineFinder(settings, mutex).segment(page, page, horizontal, vertical);
    std::vector<ocr_rnn::LineBox> boxes;
    for (const auto& line : horizontal.lines) {
        const auto& b = line.bounding_box;
        boxes.push_back({b.min_corner.x, b.min_corner.y, b.max_corner.x, b.max_corner.y});
    }
    std::string text;
    for (const size_t i : ocr_rnn::reading_order(boxes, ocr_rnn::ruled_rows(boxes, page))) {
        const auto& b = horizontal.lines[i].bounding_box;
        const roviv_box box{std::max(0.0, b.min_corner.x), std::min(double(w), b.max_corner.x),
                            std::max(0.0, b.min_corner.y), std::min(double(h), b.max_corner.y)};
        if (box.left < box.right && box.top < box.bottom &&
            !ocr_rnn::is_edge_border_piece({box.left, box.top, box.right, box.bottom}, page))
            text += reader.read_line(box);
    }
    return text;
}

// The recurrent engine made from the model with the page's decoder settings.
void open_rnn_engine(const Options& o, const fs::path& folder, const fs::path& model, RnnEngine& e)
{
    const std::string folder_text = folder.string();
    const char* paths[] = {folder_text.c_str()};
    if (!e.result)
        throw Failure{EXIT_RECOGNITION, "no memory for the result"};
    if (roviv_create_engine(&e.engine, model.c_str(), paths, paths + 1, nullptr) != 0)
        throw Failure{EXIT_RESOURCES, "the model " + (folder / model).string() + " is not usable: " +
                                          roviv_get_last_error(e.engine)};
    if (searches_lexicons(o))
        search_through_lexicons(o, e.engine);
    if (roviv_set_one_alphabet_words(e.engine, 1) != 0)
        throw Failure{EXIT_RECOGNITION, std::string("the engine refuses one-alphabet words: ") + roviv_get_last_error(e.engine)};
}

int run_rnn(const Options& o)
{
    const fs::path folder = rnn_folder(o);
    const fs::path model = rnn_model(o, folder);
    common::BasicImage image = read_picture_file(o);
    if (image.width() <= 0 || image.height() <= 0)
        throw Failure{EXIT_PICTURE, "the picture " + o.picture + " is empty"};
    image = prepared_for_lines(o, std::move(image), o.line_layout);
    const int dpi = o.dpi ? o.dpi : image.x_resolution() >= 50 && image.x_resolution() <= 1200 ? image.x_resolution()
                                                                                              : DEFAULT_DPI;
    RnnEngine e;
    open_rnn_engine(o, folder, model, e);
    common::BasicImage page = binary_page(image);
    RnnPagePictures pictures = rnn_page_pictures(image, page);
    const RnnRegionReader reader(e, pictures, page, dpi);
    write_out(o, o.line_layout ? rnn_one_line_text(e, pictures, reader, page, dpi) : rnn_page_text(page, reader, dpi));
    return 0;
}

// The folder of the script-and-orientation model.
fs::path orientation_model(const Options& o)
{
    std::vector<fs::path> folders;
    if (!o.resources.empty())
        folders.push_back(o.resources);
    else {
        if (const char* env = std::getenv("QUNE_RESOURCES"); env && *env)
            folders.push_back(env);
        folders.insert(folders.end(), {QUNE_BUILD_RESOURCES, QUNE_INSTALLED_RESOURCES, QUNE_SOURCE_RESOURCES});
    }
    for (const fs::path& f : folders)
        if (fs::exists(f / "rnn" / "orientation.xml"))
            return f / "rnn";
    throw Failure{EXIT_RESOURCES, "no script-and-orientation model rnn/orientation.xml in " +
                                      (o.resources.empty() ? std::string("the resource folders") : o.resources)};
}

// The engine's script-and-orientation entries (exported by the module, declared here).
extern "C" {
struct stt_hqocrlib;
struct stt_rnn_alphabet_orientation;
struct ALPHABET_ORIENATATION_RESULT {
    int32_t alphabet;
    int32_t orientation;
    double first_confidence;
    double second_confidence;
};
stt_hqocrlib* load_roviv_library(const char*, const void*, VekLogger* logger);
int free_roviv_library(stt_hqocrlib* library);
stt_rnn_alphabet_orientation* load_rnn_alphabet_orientation_engine(stt_hqocrlib* library, const char* path);
int set_env_rnn_alphabet_orientation(stt_infos* env, int flag, stt_rnn_alphabet_orientation* handle);
int destroy_rnn_alphabet_orientation_engine(stt_rnn_alphabet_orientation* handle);
int vek_recognize_alphabet_and_orientation(stt_infos* env, ALPHABET_ORIENATATION_RESULT* result, int count);
}

// The script-and-orientation engine's finding on a binary page in the engine's rows (whole
// 32-bit words a row, the first pixel in the high bit, black 1).
struct PageOrientation {
    int alphabet = 0;    // the engine's classic alphabet code
    int turned = 0;      // quarter turns counter-clockwise from upright
    double confidence = 0.0;
};

PageOrientation find_orientation(const fs::path& model, const std::vector<uint8_t>& bits, int w, int h, int bpr,
                                 bool verbose)
{
    struct Session {
        Messages messages;
        VekLogger* logger = nullptr;
        stt_hqocrlib* library = nullptr;
        stt_rnn_alphabet_orientation* engine = nullptr;
        stt_infos* env = nullptr;
        ~Session()
        {
            if (env)
                vekD_destroy_vek(env);
            if (engine)
                destroy_rnn_alphabet_orientation_engine(engine);
            if (library)
                free_roviv_library(library);
            if (logger)
                vekE_logger_destroy(logger);
        }
    } s;
    s.messages.verbose = verbose;
    s.logger = vekE_logger_create(Messages::deliver, &s.messages);
    s.library = s.logger ? load_roviv_library(nullptr, nullptr, s.logger) : nullptr;
    if (!s.library)
        throw Failure{EXIT_RECOGNITION, "the engine's recurrent-network library cannot start" + s.messages.last()};
    s.engine = load_rnn_alphabet_orientation_engine(s.library, model.c_str());
    if (!s.engine)
        throw Failure{EXIT_RESOURCES, "the script-and-orientation model " + model.string() + " cannot be used" +
                                          s.messages.last()};
    s.env = vekE_create_vek(s.logger);
    if (!s.env ||
        vek_set_image(s.env, const_cast<uint8_t*>(bits.data()), uint64_t(w), uint64_t(h), uint64_t(bpr)) != 0 ||
        set_env_rnn_alphabet_orientation(s.env, 1, s.engine) != 0)
        throw Failure{EXIT_RECOGNITION, "the page cannot be handed to the engine" + s.messages.last()};
    ALPHABET_ORIENATATION_RESULT best{0, 0, 0, 0};
    if (vek_recognize_alphabet_and_orientation(s.env, &best, 1) != 0)
        throw Failure{EXIT_RECOGNITION, "the script-and-orientation step failed" + s.messages.last()};
    return {best.alphabet >= 0 && best.alphabet <= 9 ? best.alphabet : 0,
            best.orientation >= 0 && best.orientation < 4 ? best.orientation : 0, best.first_confidence};
}

// A binary page in the engine's rows, copied from the kit's binary image.
std::vector<uint8_t> engine_rows(const common::BasicImage& page, int& bpr)
{
    const int w = page.width(), h = page.height();
    bpr = 4 * ((w + 31) / 32); // whole 32-bit words a row
    std::vector<uint8_t> bits(size_t(bpr) * size_t(h), 0);
    // The same bit order (first pixel in the high bit, black 1): whole rows copied.
    for (int y = 0; y < h; ++y)
        std::memcpy(bits.data() + size_t(y) * size_t(bpr), page.get_nth_line(y), size_t((w + 7) / 8));
    return bits;
}

int print_orientation(const Options& o)
{
    const fs::path model = orientation_model(o) / "orientation.xml";
    const common::BasicImage image = read_picture_file(o);
    if (image.width() <= 0 || image.height() <= 0)
        throw Failure{EXIT_PICTURE, "the picture " + o.picture + " is empty"};
    if (image.width() > 32767 || image.height() > 32767)
        throw Failure{EXIT_PICTURE, "the picture " + o.picture + " is larger than the engine reads"};
    const common::BasicImage page = binary_page(image);
    int bpr = 0;
    const std::vector<uint8_t> bits = engine_rows(page, bpr);
    const PageOrientation best = find_orientation(model, bits, page.width(), page.height(), bpr, o.verbose);
    // The engine's classic alphabet codes.
    static const char* const names[] = {"UNKNOWN_ALPHABET", "LATIN_ALPHABET",  "GREEK_ALPHABET",
                                        "CYRILLIC_ALPHABET", "HEBREW_ALPHABET", "KOREAN_ALPHABET",
                                        "CHINESE_ALPHABET",  "THAI_ALPHABET",   "JAPANESE_ALPHABET",
                                        "ARABIC_ALPHABET"};
    std::printf("alphabet=%s orientation=%d confidence=%.3f\n", names[best.alphabet], 90 * best.turned,
                best.confidence);
    return 0;
}

// A page of light letters on a dark ground is read as its negative.
// True when the page was light on a dark ground, and is now its negative.
bool invert_dark_ground(const Options& o, Picture& p, bool one_line = false)
{
    const bool inverted = common::invert_dark_ground(p, one_line);
    if (inverted && o.verbose)
        std::fprintf(stderr, "qune-ocr: the %s is light on a dark ground: read as its negative\n",
                     one_line ? "line" : "page");
    return inverted;
}

// A page skewed by four degrees or more is levelled before it is read.
void level_large_skew(Picture& p)
{
    if (const double degrees = common::level_large_skew(p, kEngineLimits))
        std::fprintf(stderr, "qune-ocr: the page is skewed %.1f degrees: read levelled\n", degrees);
}

// A page fed sideways or upside down is turned upright before it is read, as the
// script-and-orientation engine finds it turned. Without the model the page is read as it is.
// True when the page lay turned, and is now upright.
bool turn_upright(const Options& o, Picture& p)
{
    fs::path model;
    try {
        model = orientation_model(o) / "orientation.xml";
    } catch (const Failure&) {
        return false;
    }
    // A page in languages of the Latin script whose lines plainly stand upright needs no model, nor
    // does a page in any script whose marks plainly stand over its lines.
    const bool latin = latin_script(o.languages);
    const int script = script_alphabet(o.languages);
    const auto plain = [&](const std::vector<uint8_t>& bits, int w, int h, int bpr) {
        return (latin && common::plainly_upright_latin(bits, w, h, bpr)) ||
               (script != 0 && common::plainly_upright_by_marks(bits, w, h, bpr));
    };
    const auto find = [&](const std::vector<uint8_t>& bits, int w, int h, int bpr, common::FoundOrientation& found) {
        if (plain(bits, w, h, bpr)) {
            found = {script, 0, 1.0};
            if (o.verbose)
                std::fprintf(stderr, "qune-ocr: the page's lines stand plainly upright\n");
            return true;
        }
        const PageOrientation engine = find_orientation(model, bits, w, h, bpr, o.verbose);
        found = {engine.alphabet, engine.turned, engine.confidence};
        return true;
    };
    // A turn the engine finds unsurely is taken where the page turned so plainly stands upright.
    const int quarters = common::turn_upright(p, find, plain);
    if (quarters)
        std::fprintf(stderr, "qune-ocr: the page is turned %d degrees counter-clockwise: read turned upright\n",
                     90 * quarters);
    return quarters != 0;
}

// A prepared picture as the recurrent road's image, at the picture's resolution.
common::BasicImage image_of(const Picture& p)
{
    common::BasicImage out(common::ImageSize{p.width, p.height},
                           p.bilevel ? common::IMAGE_TYPE_BINARY : common::IMAGE_TYPE_GREY, p.dpi, p.dpi);
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x)
            out.set_pixel(x, y, p.bilevel ? (common::black_at(p.pixels, p.bytes_per_row, x, y) ? 1u : 0u)
                                          : p.pixels[size_t(y) * size_t(p.width) + size_t(x)]);
    return out;
}

// The recurrent road's page prepared as the classic road prepares its own: a fax's rows stretched
// to square pixels, a dithered page smoothed to grey, light letters on a dark ground made dark on
// light, a page turned sideways or upside down turned upright, uneven light evened out. A page a
// degree or more askew is levelled too: the line finder boxes each line upright, and a slanted
// line's box takes in the ends of the lines above and below it, which the recognizer then reads
// with it. Under half a degree a line's drift across a page is less than the white between lines.
// The grey stays the recognizer's own (a colour page weighed as its training lines were); so does
// the pattern of a dithered page made smaller in grey, which the classic road smooths: this
// recognizer reads such lines smoothed now better, now worse than as they are.
// A picture of one line (one_line) is only made square, smoothed and turned dark on light: the
// orientation, light and skew of a page are measured over many lines.
common::BasicImage prepared_for_lines(const Options& o, common::BasicImage image, bool one_line)
{
    constexpr double kLeastDegrees = 0.5;
    Picture p;
    p.width = image.width(), p.height = image.height();
    p.dpi = image.x_resolution() >= 50 && image.x_resolution() <= 1200 ? image.x_resolution() : DEFAULT_DPI;
    p.bilevel = image.type() == common::IMAGE_TYPE_BINARY;
    if (p.bilevel) {
        p.bytes_per_row = common::bilevel_bytes_per_row(p.width);
        p.pixels.assign(size_t(p.bytes_per_row) * size_t(p.height), 0);
        for (int y = 0; y < p.height; ++y)
            for (int x = 0; x < p.width; ++x)
                if (image.get_pixel(x, y))
                    common::set_black(p.pixels, p.bytes_per_row, x, y);
    } else {
        common::BasicImage grey;
        if (image.type() == common::IMAGE_TYPE_RGB)
            grey.create_grey_level_from_rgb(image);
        else
            grey = image.copy();
        p.pixels.resize(size_t(p.width) * size_t(p.height));
        for (int y = 0; y < p.height; ++y)
            for (int x = 0; x < p.width; ++x)
                p.pixels[size_t(y) * size_t(p.width) + size_t(x)] = uint8_t(grey.get_pixel(x, y));
    }
    bool changed = false;
    if (!o.dpi && image.x_resolution() != image.y_resolution()) {
        const int before = p.height;
        make_pixels_square(p, image.x_resolution(), image.y_resolution(), o.verbose);
        changed = p.height != before;
    }
    if (p.bilevel && common::dithered(p)) {
        common::smooth_dither_to_grey(p);
        changed = true;
        if (o.verbose)
            std::fprintf(stderr, "qune-ocr: the picture is dithered: read as the grey of its dots\n");
    }
    changed = invert_dark_ground(o, p, one_line) || changed;
    if (one_line && !changed)
        return image;
    if (one_line)
        return image_of(p);
    changed = turn_upright(o, p) || changed;
    // The line finder cuts the page at one grey level: under a shadow, lines would go black whole.
    if (common::even_out_light(p)) {
        changed = true;
        if (o.verbose)
            std::fprintf(stderr, "qune-ocr: the page is lit unevenly: read as if lit evenly\n");
    }
    if (const double degrees = common::page_skew_degrees(p);
        std::abs(degrees) >= kLeastDegrees && common::level_by(p, degrees, kEngineLimits)) {
        changed = true;
        if (o.verbose)
            std::fprintf(stderr, "qune-ocr: the page is %.1f degrees askew: its lines are found levelled\n", degrees);
    }
    if (!changed)
        return image;
    return image_of(p);
}

// The re-reading step's entries (exported by the module, declared here).
extern "C" {
int set_env_roviv(stt_infos* env, int flag, roviv_engine* engine);
int vek_read_line_picture_first(stt_infos* env, roviv_engine* engine, const unsigned char* grey, uint64_t width,
                                uint64_t height, uint64_t resolution, wchar_t* text, int64_t capacity);
int vek_may_be_line_picture(const unsigned char* grey, uint64_t width, uint64_t height);
int vek_set_nb_threads_in_roviv_reprocessing(stt_infos* env, int32_t count);
int vek_set_debug_roviv_postprocessing(stt_infos* env, uint64_t flag);
int vek_set_debug_segmentation(stt_infos* env, uint64_t flag);
}

// The recurrent reader the re-reading step uses; false, told once, when the resources hold no
// usable model for the languages' script: the page is then read as without re-reading.
bool make_rereader(const Options& o, Engine& e)
{
    fs::path folder, model;
    try {
        folder = rnn_folder(o);
        model = rnn_model(o, folder);
    } catch (const Failure& f) {
        std::fprintf(stderr, "qune-ocr: no re-reading (%s): the classic reading is kept\n", f.text.c_str());
        return false;
    }
    const std::string folder_text = folder.string();
    const char* paths[] = {folder_text.c_str()};
    if (roviv_create_engine(&e.rereader, model.c_str(), paths, paths + 1, nullptr) != 0) {
        std::fprintf(stderr, "qune-ocr: no re-reading (the model %s is not usable: %s): the classic reading is kept\n",
                     (folder / model).c_str(), roviv_get_last_error(e.rereader));
        roviv_close(e.rereader);
        e.rereader = nullptr;
        return false;
    }
    keep_page_alphabets(o, e.rereader, false); // a camera's picture narrows them once it is known
    return true; // the lexicon of the run judges its readings
}

// The recurrent engine that reads the text zones whole: without its model the zones cannot be read
// at all, so a missing or unusable model is an error, not a fallback.
void make_zone_reader(const Options& o, Engine& e)
{
    const fs::path folder = rnn_folder(o);
    const fs::path model = rnn_model(o, folder);
    const std::string folder_text = folder.string();
    const char* paths[] = {folder_text.c_str()};
    if (roviv_create_engine(&e.rereader, model.c_str(), paths, paths + 1, nullptr) != 0) {
        const std::string why = roviv_get_last_error(e.rereader);
        roviv_close(e.rereader);
        e.rereader = nullptr;
        throw Failure{EXIT_RESOURCES, "the model " + (folder / model).string() + " is not usable: " + why};
    }
    keep_page_alphabets(o, e.rereader, false);
}

void hand_rereader(const Options& o, Engine& e)
{
    if (set_env_roviv(e.env, 1, e.rereader) != 0 || vek_set_roviv_reprocessing(e.env, 1) != 0 ||
        vek_set_work_depth(e.env, uint64_t(o.rereading)) != 0 ||
        vek_set_nb_threads_in_roviv_reprocessing(e.env, o.threads) != 0)
        throw Failure{EXIT_RECOGNITION, "the engine refuses the re-reading settings" + e.messages.last()};
    if (!o.rereading_debug.empty() && (vek_set_debug_directory(e.env, o.rereading_debug.c_str()) != 0 ||
                                       vek_set_debug_roviv_postprocessing(e.env, 1) != 0))
        throw Failure{EXIT_USAGE, "the engine refuses the re-reading debug folder " + o.rereading_debug +
                                      e.messages.last()};
}

// The picture read whole by the recurrent reader, before the classic engine: true and its text
// when it is one text line whose reading stands without the classic one. The reader searches
// its reading through the languages' lexicons (a clone of the re-reader, whose own decoding the
// page road keeps): on single lines of faces and books it never saw, the search reads better
// than the likeliest character of every step. A page of many lines is known as such before the
// clone is made and its lexicons loaded, which it would never use.
bool read_line_picture_first(const Options& o, const Engine& e, const Picture& p, std::string& text)
{
    std::vector<uint8_t> grey;
    if (p.bilevel)
        grey = grey_of_bilevel(p);
    const unsigned char* pixels = p.bilevel ? grey.data() : p.pixels.data();
    if (vek_may_be_line_picture(pixels, uint64_t(p.width), uint64_t(p.height)) == 0)
        return false;
    struct Clone {
        roviv_engine* engine = nullptr;
        ~Clone() { roviv_close(engine); }
    } clone;
    if (roviv_clone_engine(e.rereader, &clone.engine) != 0 || !clone.engine)
        return false;
    search_through_lexicons(o, clone.engine);
    std::vector<wchar_t> buffer(TEXT_BUFFER);
    const int status = vek_read_line_picture_first(e.env, clone.engine, pixels,
                                                   uint64_t(p.width), uint64_t(p.height), uint64_t(p.dpi),
                                                   buffer.data(), int64_t(buffer.size()));
    if (status != 1)
        return false; // the page road reads it, and says what went wrong if anything did
    text = utf8(buffer.data());
    return true;
}

// What a page is read with: the OCR dictionary of the languages and their lexicons, each found
// before the picture is read.
struct Resources {
    fs::path folder, dictionary;
    std::vector<fs::path> lexicons;
};

Resources find_resources(const Options& o)
{
    Resources r;
    r.folder = resource_folder(o);
    r.dictionary = r.folder / dictionary_name(o.languages);
    if (!fs::exists(r.dictionary))
        throw Failure{EXIT_RESOURCES, "no OCR dictionary " + r.dictionary.string() +
                                          " (build the resources, or give --resources DIR)"};
    for (const std::string& l : o.languages)
        r.lexicons.push_back(lexicon_path(r.folder, languages().at(l).lexicon));
    return r;
}

// The picture as loaded (its page found, its resolution fitted), which the hOCR boxes are given
// in, and the picture the engine reads, enlarged by `factor` when its letters are small. Read at
// its own size, the page's pixels are in `read` alone.
struct Pictures {
    Picture loaded, read;
    double factor = 1.0;
    const Picture& loaded_with_pixels() const { return factor == 1.0 ? read : loaded; }
};

// Lets go of a picture's rows that nothing reads any more, before the engine's own buffers are
// made: they are reused for them rather than fresh memory faulted in.
void release_rows(std::vector<uint8_t>& rows) { std::vector<uint8_t>().swap(rows); }

Pictures prepare_pictures(const Options& o, StepClock& clock)
{
    Pictures p;
    p.loaded = load_picture(o);
    clock.mark(Step::Load);
    if (o.find_page)
        p.loaded = find_page(o, std::move(p.loaded), clock);
    else if (o.camera)
        p.loaded.camera_picture = true; // as the program's document capture hands its pages on
    invert_dark_ground(o, p.loaded);
    turn_upright(o, p.loaded);
    level_large_skew(p.loaded);
    const int letters = fit_resolution(o, p.loaded);
    clock.mark(Step::Resolution);
    if (o.verbose)
        std::fprintf(stderr, "qune-ocr: read at %d dpi\n", p.loaded.dpi);
    p.read = picture_to_read(o, p.loaded, letters, &p.factor);
    clock.mark(Step::Enlargement);
    if (p.factor == 1.0)
        p.read.camera_picture = false; // letters as large as a scan's read as a scan's
    if (common::read_bits_as_grey(p.read)) {
        common::soften_bits_to_grey(p.read);
        if (o.verbose)
            std::fprintf(stderr, "qune-ocr: a 1-bit page at %d dpi: read as the softened grey of its bits\n",
                         p.read.dpi);
    }
    return p;
}

// The engine's logger, the lexicons, and the environment holding them.
void start_engine(const Options& o, const Resources& r, Engine& e)
{
    e.messages.verbose = o.verbose;
    e.messages.report_rereading = o.report_rereading;
    e.logger = vekE_logger_create(Messages::deliver, &e.messages);
    if (!e.logger)
        throw Failure{EXIT_RECOGNITION, "the engine cannot make its logger"};
    vekE_logger_set_level(e.logger, o.verbose || o.report_rereading ? SEVERITY_INFO : SEVERITY_WARNING);
    e.messages.loading = true;
    e.zelklex = vekE_load_zelklex("zelklex", nullptr, e.logger);
    if (!e.zelklex)
        throw Failure{EXIT_RESOURCES, "the lexicon engine cannot start" + e.messages.last()};
    for (const fs::path& p : r.lexicons) {
        void* lexicon = vekD_load_lex(e.zelklex, p.c_str());
        if (!lexicon)
            throw Failure{EXIT_RESOURCES, "the lexicon " + p.string() + " is not usable" + e.messages.last()};
        e.lexicons.push_back(lexicon);
    }
    e.messages.loading = false;
    e.env = vekE_create_vek(e.logger);
    if (!e.env)
        throw Failure{EXIT_RECOGNITION, "the engine cannot make its environment" + e.messages.last()};
    if (vekD_set_env_lex(e.env, e.zelklex, e.lexicons[0]) != 0)
        throw Failure{EXIT_RESOURCES, "the engine refuses its resources" + e.messages.last()};
    for (size_t i = 1; i < e.lexicons.size(); ++i)
        if (vekD_add_env_lex(e.env, e.lexicons[i]) != 0)
            throw Failure{EXIT_RESOURCES, "the engine refuses the lexicon of " + o.languages[i] + e.messages.last()};
}

// A picture of one text line whose whole reading stands alone needs no classic reading: the OCR
// dictionary is not even loaded. Read at its own size: the reader scales the line itself, and
// small letters (which make the picture read as a camera's) are no matter to it. True when the
// line's text is written.
bool write_line_read_first(const Options& o, const Engine& e, const Picture& picture, StepClock& clock)
{
    clock.mark(Step::Resources);
    std::string text;
    const bool read_first = read_line_picture_first(o, e, picture, text);
    clock.mark(Step::Recognition);
    if (!read_first)
        return false;
    write_out(o, text + "\n");
    clock.mark(Step::Output);
    if (o.verbose)
        clock.tell();
    return true;
}

// The OCR dictionary given to the environment, which beyond Latin answers with the characters of
// its languages only. The callbacks read the file itself: its check is the decoded form's match.
void load_dictionary(const Options& o, const Resources& r, Engine& e)
{
    e.messages.loading = true;
    e.dictionary = vekE_load_ocr_file(r.dictionary.c_str(), open_file, close_file, read_file, e.logger);
    if (!e.dictionary) {
        // The shape library beside the dictionary has its own reasons, told as such.
        const bool shapes = e.messages.toldSince(0, OWNER_API, CODE_SHAPES_FAILED);
        throw Failure{EXIT_RESOURCES, (shapes ? "the shape library beside the OCR dictionary " + r.dictionary.string()
                                              : "the OCR dictionary " + r.dictionary.string()) +
                                          " is not usable" + e.messages.since(0)};
    }
    warn_about_font_metrics(r.folder, o.format);
    e.messages.loading = false;
    if (vekD_set_env_ocr(e.env, e.dictionary) != 0)
        throw Failure{EXIT_RESOURCES, "the engine refuses its resources" + e.messages.last()};
    const std::vector<int64_t> numbers = language_numbers(o.languages);
    switch (vek_set_limit_charset_langs(e.env, numbers.data(), int64_t(numbers.size()))) {
    case 0: break;
    case CHARSET_MISSING: throw Failure{EXIT_RECOGNITION, "the engine has no character set for the languages"};
    default: throw Failure{EXIT_RESOURCES, "the engine refuses the characters of the languages" + e.messages.last()};
    }
}

// The settings of the page's reading: the re-reading's, the accuracy, the debug folder, the
// camera's and the resolution.
void configure_reading(const Options& o, Engine& e, const Picture& read, bool reread)
{
    // The recurrent re-reading searches its readings through the lexicons (always on a camera's
    // picture, whose soft letters the best path misreads most).
    if (reread && (o.rereading_beam || read.camera_picture))
        search_through_lexicons(o, e.rereader, !read.camera_picture ? 0 : read.scanned ? 2 : 1);
    if (o.zones)
        keep_page_alphabets(o, e.rereader, read.camera_picture);
    const int accuracy = o.zones ? ACCURACY_ZONES : !reread && o.best ? ACCURACY_LINES : ACCURACY_FAST;
    if (vek_set_best_accuracy(e.env, uint64_t(accuracy)) != 0)
        throw Failure{EXIT_RESOURCES, "the engine refused the accuracy setting" + e.messages.last()};
    if (reread)
        hand_rereader(o, e);
    if (!o.zoning_debug.empty() && (vek_set_debug_directory(e.env, o.zoning_debug.c_str()) != 0 ||
                                    vek_set_debug_segmentation(e.env, 1) != 0))
        throw Failure{EXIT_USAGE, "the engine refuses the zoning debug folder " + o.zoning_debug + e.messages.last()};
    if (read.camera_picture && vek_set_camera_picture(e.env, read.scanned ? 2 : 1) != 0)
        throw Failure{EXIT_RECOGNITION, "the engine refuses the camera picture setting" + e.messages.last()};
    if (vek_set_resolution(e.env, uint64_t(read.dpi)) != 0)
        throw Failure{EXIT_PICTURE, "the engine refuses the resolution " + std::to_string(read.dpi)};
}

// A camera's faint page: the engine takes the cut picture as its black and white page and the
// soft grey beside it, which the re-reading's line images are drawn from.
void hand_picture(Engine& e, Picture& read)
{
    std::vector<uint8_t>& cut = e.page_bits;
    if (!read.bilevel && !read.soft.empty()) {
        cut = common::bits_of_cut_page(read.pixels.data(), read.width, read.height);
        release_rows(read.pixels); // the engine reads the cut from its bits and the grey from `soft`
    }
    const int set = read.bilevel
        ? vek_set_image(e.env, read.pixels.data(), uint64_t(read.width), uint64_t(read.height),
                        uint64_t(read.bytes_per_row))
        : !cut.empty()
        ? vek_set_image(e.env, cut.data(), uint64_t(read.width), uint64_t(read.height),
                        uint64_t(common::cut_page_bytes_per_row(read.width))) ||
              vek_set_image_add_grey(e.env, Picture::read_soft, &read)
        : vek_set_image_grey(e.env, Picture::read, &read, uint64_t(read.width), uint64_t(read.height));
    if (set != 0)
        throw Failure{EXIT_PICTURE, "the engine refuses the picture" + e.messages.last()};
    // The page analysis weighs each box's ink against its ground in the grey: the soft edges and
    // shadows of a photograph, which the binarization cuts into marks and letter-sized strokes,
    // are dropped rather than read as rows of punctuation. Not on a camera's picture: its small
    // soft letters stand out from their ground no more than such marks, and lose strokes so.
    if (!read.bilevel && !read.camera_picture && vek_set_page_analysis_color(e.env, 1) != 0)
        throw Failure{EXIT_PICTURE, "the engine refuses to analyse the page in grey" + e.messages.last()};
}

// `read`: the picture handed to the engine, whose grey rows the zoning reads once into the engine's
// own grey page: they are let go of then, before the recognition's buffers are made. A 1-bit
// picture is the engine's page itself and is kept.
void recognise(Engine& e, Picture& read)
{
    if (vekZones(e.env) != 0)
        throw Failure{EXIT_RECOGNITION, "page zoning failed" + e.messages.last()};
    if (!read.bilevel) {
        release_rows(read.pixels);
        release_rows(read.soft);
    }
    const size_t before_recognition = e.messages.errors.size();
    const int recognised = vekOcr(e.env, &e.output);
    if (recognised == ENGINE_STOPPED) // no page is written from a stopped run
        throw Failure{EXIT_RECOGNITION, "recognition was stopped" + e.messages.since(before_recognition)};
    if (recognised != 0) // the failing stage's own reason, then the step's summary
        throw Failure{EXIT_RECOGNITION, "recognition failed" + e.messages.since(before_recognition)};
}

void write_xml(const Options& o, Engine& e)
{
    const size_t before = e.messages.errors.size();
    if (vekFormat(e.env) != 0) {
        // The font metrics, read beside the dictionary when a page is formatted, are resources too.
        const bool metrics = e.messages.toldSince(before, OWNER_FORMATTING, CODE_FONT_METRICS);
        throw Failure{metrics ? EXIT_RESOURCES : EXIT_RECOGNITION, "formatting failed" + e.messages.since(before)};
    }
    // The engine writes its XML into a file; standard output gets a copy of it.
    const bool to_stdout = o.output.empty() || o.output == "-";
    const fs::path target = to_stdout ? fs::temp_directory_path() / ("qune-ocr-" + std::to_string(::getpid()) + ".xml")
                                      : fs::path(o.output);
    const int status = do_xml_output(e.env, target.c_str());
    if (status < 0)
        throw Failure{EXIT_RECOGNITION, "the XML output failed" + e.messages.last()};
    if (to_stdout) {
        std::ifstream in(target, std::ios::binary);
        std::cout << in.rdbuf();
        std::error_code ignored;
        fs::remove(target, ignored);
    }
}

void write_reading(const Options& o, Engine& e, const Pictures& pictures)
{
    if (o.format == "text" && o.line_layout) {
        std::string text = plain_text(e.env);
        while (!text.empty() && text.back() == '\n')
            text.pop_back();
        std::replace(text.begin(), text.end(), '\n', ' ');
        write_out(o, text + "\n");
    } else if (o.format == "text") {
        write_out(o, plain_text(e.env));
    } else if (o.format == "hocr") {
        write_out(o, hocr(e.env, pictures.loaded, pictures.factor, fs::path(o.picture).filename().string()));
    } else {
        write_xml(o, e);
    }
}

int run(const Options& o)
{
    if (o.lines)
        return print_lines(o);
    if (o.rnn)
        return run_rnn(o);
    if (o.detect_orientation)
        return print_orientation(o);
    StepClock clock;
    const Resources resources = find_resources(o);
    Pictures pictures = prepare_pictures(o, clock);
    Engine e;
    start_engine(o, resources, e);
    // The zone road's reader also re-reads the classic lines its choice keeps.
    if (o.zones)
        make_zone_reader(o, e);
    const bool reread = o.zones || (o.rereading > 0 && make_rereader(o, e));
    if (reread && o.format == "text" && write_line_read_first(o, e, pictures.loaded_with_pixels(), clock))
        return 0;
    if (pictures.factor != 1.0)
        release_rows(pictures.loaded.pixels); // the output needs only its size
    load_dictionary(o, resources, e);
    configure_reading(o, e, pictures.read, reread);
    hand_picture(e, pictures.read);
    if (o.verbose && vekD_set_status_report(e.env, StepClock::progress, &clock) != 0)
        throw Failure{EXIT_RECOGNITION, "the engine refuses its progress report" + e.messages.last()};
    clock.mark(Step::Resources);
    recognise(e, pictures.read);
    clock.mark(Step::Recognition);
    clock.separate_rereading(Step::Recognition);
    write_reading(o, e, pictures);
    clock.mark(Step::Output);
    if (o.verbose)
        clock.tell();
    return 0;
}

// The settings read only at load (load_settings.h) that the caller did not set: the tool starts
// itself once more with them. It does so before any library's initializer has run (the
// program's pre-initializers run first): a second start after every library had started cost a
// tenth of a second a picture. If the new start fails, the run goes on as it was started.
// Started by qune-ocr (qune_ocr_start.cpp), the reader finds them set and starts once.
void load_settings_first(int, char** argv, char** envp)
{
    static char* environment[4096];
    if (qune_ocr::with_load_settings(envp, environment, std::size(environment)) > 0)
        execve("/proc/self/exe", argv, environment);
}

} // namespace

// The pre-initializer's entry: ahead of every shared library's initializer.
__attribute__((section(".preinit_array"), used)) static void (*const load_settings_entry)(int, char**, char**) =
    load_settings_first;

int main(int argc, char** argv)
{
    try {
        return run(parse(argc, argv));
    } catch (const Failure& f) {
        std::fprintf(stderr, "qune-ocr: %s\n", f.text.c_str());
        if (f.status == EXIT_USAGE)
            usage(stderr);
        return f.status;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "qune-ocr: %s\n", e.what());
        return EXIT_RECOGNITION;
    }
}
