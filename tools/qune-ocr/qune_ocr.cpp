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
// resolution S, resources S, zoning S, recognition S, re-reading S, output S, total S" (zoning is
// the page's zones and lines found; re-reading is the pass that refines the lines' readings: the
// recurrent re-reading, or the best-accuracy pass).
// With --engine rnn --layout line and the receipt model beside the general one it also tells, on
// one tab-separated line, both models' readings of the line, their mean probabilities, the
// learned choice's log-odds and which reading it kept ("qune-ocr: line readings:", see
// recurrent_reading.cpp; tools/ocrpages/line_model_choice.py harvests them).
//
// --lines prints the text lines the line finder sees, one a line as "x0 y0 x1 y1": pixels, the
// origin at the top left, x1 and y1 one past the line's last pixel; the black lines in reading
// order, then the lines of white text on a dark ground. It needs no resources.
// --detect-orientation prints "alphabet=NAME orientation=D confidence=X": the page's script and
// how far it is turned counter-clockwise from upright (D of 0, 90, 180, 270: turn it D degrees
// clockwise to read it), as the script-and-orientation engine finds them. Its model is
// rnn/orientation.xml of the resources (the folder given, $QUNE_RESOURCES, the build tree's,
// the installed, else the source tree's resources/kit); "alphabet=UNKNOWN_ALPHABET
// orientation=0 confidence=0" when it finds no text line. A grey picture is cut at its Otsu
// level for the engine; with --camera, as the page road cuts a camera's capture (halfway between
// its ink and its paper where that is lower).
// "best" (the default) reads again, as whole words, the words the lexicon does not know;
// "fast" keeps the character pass's reading. "zones" gives every text zone the classic zoning
// finds to the recurrent-network engine whole (the engine's best accuracy 2): its model's page
// segmentor cuts the zone into lines and the network reads them. The classic engine reads the
// page too, and a model line takes the place of the classic line it stands for only where the
// re-reading's acceptance test finds it more probable; the classic lines kept are then re-read
// as by the default reading (depth road::kDefaultRereadingDepth). It needs a model whose document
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
// line is read alone. Where rnn/ also holds receipt print's model ("receipt.rnn", Latin script),
// a --layout line picture is read with both and the reading the model is surer of kept, and the
// re-reading reads each page with the one its sample of lines reads surer with.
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
// road::kDefaultRereadingDepth) where the resources hold a model for the languages' script; without
// one the tool says so once and keeps the classic reading. Re-reading takes the place of the
// best-accuracy pass: --accuracy best alone turns it off. --threads N re-reads on N threads (the
// page is the same). --report-rereading prints every replacement and the counts on standard error.
// --rereading-debug FOLDER writes the step's debug output (the records it scored, the lines and
// word groups it replaced, one folder per element read) under FOLDER/roviv_posprocessing; the
// reading is the same. --zoning-debug FOLDER writes the zoning's logs (the blocks after each step
// of the page analysis) into FOLDER; the reading is the same.
//
// A TIFF of several pages is read page by page: the text has a form feed between pages, the hOCR
// one ocr_page for each; the engine's XML holds one page, so with --format xml (and with --lines
// and --detect-orientation) only the first is read, as standard error says.
//
// The reader is this file's command line (options.cpp), the kit's page road (kit/road) that
// prepares every page and chooses the engine's settings, the readings (classic_reading.cpp,
// recurrent_reading.cpp, tool_modes.cpp), the outputs (outputs.cpp) and its start in the
// settings read at load (self_start.cpp).
#include "classic_reading.h"
#include "failure.h"
#include "options.h"
#include "recurrent_reading.h"
#include "tool_modes.h"

#include <cstdio>
#include <exception>

using namespace qune_ocr;

namespace {

int run(const Options& o)
{
    if (o.lines)
        return print_lines(o);
    if (o.rnn)
        return read_recurrent(o);
    if (o.detect_orientation)
        return print_orientation(o);
    return read_classic(o);
}

} // namespace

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
