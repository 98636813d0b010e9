// The page road: a decoded picture and the reader's options in, the page as the OCR engine reads
// it and the engine's settings out. The command-line reader (qune-ocr) and the framework's
// recognition (Qune15) both read their pages through it, so that a page reads alike through
// either.
//
// The engine reads a page of dark type on light paper, upright and level, in square pixels, in
// grey or in clean black and white, at the resolution its letters measure. Pictures of other
// pages are made so first: a fax's rows stretched to its dots' resolution, a dithered 1-bit page
// smoothed to grey (and a dithered page made smaller in grey, its dots' pattern smoothed out), a
// page of light letters on a dark ground read as its negative, a page fed sideways or upside down
// turned upright (as the script-and-orientation engine finds it turned), a page skewed by four
// degrees or more levelled, a declared resolution that does not fit the letters replaced by the
// letters' own, small letters enlarged, a low-resolution 1-bit page softened to grey. What the
// engine is then told (its dictionary, lexicons and characters, the re-reading's model, depth,
// alphabets and lexicon search, a camera's picture, the resolution, how the page is handed over)
// follows from the page so prepared and the languages.
#pragma once

#include "image/page_pixels.h"
#include "road_errors.h"
#include "road_languages.h"
#include "road_orientation.h"
#include "road_turn.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace road {

// The OCR engine's largest page (its coordinates are 16-bit; vek_limits.h).
constexpr int kEngineSide = 32767;
constexpr int64_t kEngineArea = 75000000;
constexpr common::PageLimits kEngineLimits{kEngineSide, kEngineArea};
// The resolution of a picture that declares none usable (under 50 or over 1200 dpi).
constexpr int kDefaultDpi = 300, kLeastDeclaredDpi = 50, kMostDeclaredDpi = 1200;
// The share of a page's lines (percent) the re-reading reads again by default: measured on the
// page sets, deeper reads more and replaces little more. The work depth is such a share, or every
// line.
constexpr int kDefaultRereadingDepth = 40, kMostRereadingShare = 100, kEveryLineDepth = 1000;
// A page enlarged this many times for reading (letters of 150 dpi and under read at 300) has soft
// letters that run together or break apart, and the engine's trial reading of its doubtful zones
// is left out (vek_set_soft_letters).
constexpr double kSoftLettersEnlargement = 2.0;
// The engine's accuracy settings (vek_set_best_accuracy): none, the best-accuracy pass over the
// lines, the text zones read whole by the recurrent engine.
enum class Accuracy { Fast = 0, Lines = 1, Zones = 2 };

// What the road tells as it goes: `said` what a user should know (a page turned or levelled, a
// resolution that does not fit), `detail` the steps taken (told when asked, --verbose). Either
// may be empty.
struct Notes {
    std::function<void(const std::string&)> said, detail;
    // Each stage of the preparation as it ends, for a reader that times them.
    enum class Stage { Resolution, Enlargement };
    std::function<void(Stage)> reached;
    void say(const std::string& text) const;
    void tell(const std::string& text) const;
    void reach(Stage stage) const;
};

// The page as the road holds it: its pixels (PagePixels), the resolution the file declares (0
// for none usable), and what it is.
struct Picture : common::PagePixels {
    int declared = 0;
    // A camera's picture of the page: a photograph, or small soft letters levelled and cut
    // (common::EnlargedPage::faint).
    bool camera_picture = false;
    // Of a page straightened from its photograph enlarged: the enlargement
    // (common::kSmallPhotoEnlargement), by which its letters measure larger than the photograph's
    // strokes are (common::enlarge_small_letters).
    int interpolated = 1;
    // Of a picture read as a camera's: a scan's faint letters rather than a camera's capture
    // (camera_picture_setting).
    bool scanned = false;
    // Of a camera's faint page: its soft grey rows (common::EnlargedPage::soft), which the
    // re-reading reads while the engine cuts its letters on `pixels`.
    std::vector<uint8_t> soft;
    // Its pixels are others than the file's: stretched square, a dither's grey, a pattern smoothed.
    bool remade = false;
};

// A decoded picture as its reader hands it over: rows `stride` bytes apart of 1-bit pixels (the
// first pixel in the high bit, 1 black), of grey, of a 1-bit picture's grey (0 black, any other
// value white), or of colour in the order named (three bytes a pixel, four with an alpha byte
// after them, which is passed over).
struct PictureRows {
    enum class Kind { Bits, Grey, BlackAndWhite, Rgb, Bgr, Rgba };
    Kind kind = Kind::Grey;
    int width = 0, height = 0;
    const uint8_t* rows = nullptr;
    size_t stride = 0;
    // The resolutions the file declares across and down (0 for none).
    int dpi_across = 0, dpi_down = 0;
};

// The grey the engine reads of a colour pixel.
inline uint8_t grey_of(int red, int green, int blue) { return uint8_t((299 * red + 587 * green + 114 * blue + 500) / 1000); }

// The picture as the road takes it: grey (colour weighed to grey) or 1-bit, at `given_dpi` when
// given (then taken as the letters' own, its pixels as they are), else at the declared resolution
// (kDefaultDpi for none), its pixels made square when the file declares rows and dots of
// different resolutions (a fax's), a dithered 1-bit picture read as the grey of its dots and a
// dithered picture made smaller in grey with its pattern smoothed out. Throws RoadError (the
// picture's fault) when it is empty or too large once square.
Picture take_picture(const PictureRows& rows, int given_dpi, const Notes& notes);

// A picture declaring rows and dots of different resolutions (a fax's 200 x 100 dpi) stretched to
// square pixels at its finer resolution (told); RoadError when it would be too large then.
void make_pixels_square(Picture& p, int x_dpi, int y_dpi, const Notes& notes);

// The engine entries the road asks of the page: the image-geometry module's estimate of the
// resolution from the height of a page's grey letters (0 for none), and the script-and-
// orientation engine (road_orientation.h) with its model document (empty: no model, the page is
// read as it lies). A model the engine cannot use leaves the page as it lies too: why is handed to
// `orientation_off` (unset: said among the notes).
struct EngineEntries {
    std::function<int(const uint8_t* grey, int width, int height)> estimate_resolution;
    OrientationEntries orientation;
    std::string orientation_model;
    std::function<void(const std::string& why)> orientation_off;
};

// What the page is and how it is read.
struct ReadingOptions {
    std::vector<common::LanguageE> languages{common::ENGLISH};
    int given_dpi = 0; // 0: the picture's, fitted to its letters
    // A page straightened from a camera's picture (a photograph's page found, the program's
    // document capture).
    bool camera = false;
    // Find the page's turn and turn it upright (the framework's orientation detection and
    // turning; always on the command line).
    bool turn = true;
};

// The page prepared: as loaded and made readable (its turn, skew, ground and resolution
// settled), which the reading's boxes are given back in, and as the engine reads it, enlarged by
// `factor` when its letters are small. Read at its own size, the page's pixels are in `read`
// alone.
struct PreparedPage {
    Picture loaded, read;
    double factor = 1.0;
    int letters = 0;     // the resolution the page's letters measure (the estimate, else `loaded.dpi`)
    int turned = 0;      // quarter turns clockwise that set it upright
    double levelled = 0; // degrees it was levelled by
    bool inverted = false;
    // A 1-bit page read as the softened grey of its bits: its bits as they were, which the page
    // is still (the engine alone reads the grey).
    Picture bits;
    const Picture& loaded_with_pixels() const { return factor == 1.0 ? read : loaded; }
    // The page as prepared, before the engine's own softening of its bits.
    const Picture& page() const { return !bits.pixels.empty() ? bits : loaded_with_pixels(); }
};

// The page made readable and the picture the engine reads. `page` is handed over (a page is
// megabytes, never copied). Throws RoadError.
PreparedPage prepare_page(Picture page, const ReadingOptions& options, const EngineEntries& entries, const Notes& notes);

// The steps of prepare_page, for a road that takes some of them alone. A page of light letters on
// a dark ground made its negative (a picture of one line: its letters' box); true when it was one.
bool invert_dark_ground(common::PagePixels& p, bool one_line = false);
// A page printed in faint ink (a faded thermal receipt, a pale scan on grey paper): of the pixels
// darker than its paper (its median grey) by kInkBelowPaper, the typical (kTypicalInk of them
// darker) no darker than kFaintInkGrey on paper of kWhitePaperGrey or lighter, on a page of lines
// of greyer paper no darker than that share of the paper's grey (pale ink at 130 on paper at 190
// stands out no more than ink at 160 on white, and the engine's levels lose it alike; a picture
// of one line, one_line_band, is judged as on white). Its grey is stretched from its darkest ink
// (kDarkestInk of those pixels darker) to its paper over black to white: the letters' heights
// are measured on the stretched page as on any (on the faint one they measure a receipt at 60 to
// 100 dpi and it is read enlarged four times), and the engine's levels cut its letters whole.
// True when it was one.
constexpr int kInkBelowPaper = 30, kFaintInkGrey = 140, kWhitePaperGrey = 240, kFaintInkContrast = 40;
constexpr double kTypicalInk = 0.3, kDarkestInk = 0.05, kLeastInkShare = 0.002;
bool stretch_faint_ink(common::PagePixels& p);
// A page skewed by four degrees or more levelled; the degrees levelled, 0 when the page was left.
constexpr double kLeastLevelledDegrees = 4.0;
double level_large_skew(common::PagePixels& p, const common::PageLimits& limits = kEngineLimits);
// The page's skew where it is that large, else 0: what level_large_skew would level it by.
double large_skew_degrees(const common::PagePixels& p);
// The quarter turns clockwise that set the page upright as the engine finds it, the page turned
// so; 0 when it stands upright, shows no text to judge by, is a picture of one line, or no
// usable model is given (told). A turn the engine finds unsurely is taken where the page turned
// so plainly stands upright: in languages of the Latin script by its lines (the ink over their
// small letters outweighing that under them on most), in any script by its marks over its lines.
// `measured`, when given, receives the letters' estimate of the page as it lay (0: none made).
// `camera`: the page is a camera's capture (turn_upright).
int turn_page_upright(common::PagePixels& p, const std::vector<common::LanguageE>& languages,
                      const EngineEntries& entries, const Notes& notes, int* measured = nullptr, bool camera = false);
// The resolution to read at: the declared one unless the letters contradict it (then the scanner
// resolution nearest theirs, told). Returns the resolution the letters measure: the estimate,
// else the one the page is read at. `measured` above 0 is the estimate of these very pixels,
// made before: it is taken instead of measuring again.
int fit_resolution(Picture& p, const EngineEntries& entries, const Notes& notes, int measured = 0);
// The image-geometry module's estimate of a page's resolution from the height of its letters (a
// 1-bit page measured as its grey), 0 when it has none; a picture of one line measures its band.
int estimated_resolution(const common::PagePixels& p, const EngineEntries& entries);

// The engine reads a grey page below this resolution enlarged (its binarization's working
// resolution, 290 dpi, or twice the page's), and a 1-bit page at its own size: there a stroke or
// a gap is a pixel wide, and the zoning cuts a heading at a column's gutter or a table's columns
// apart where it joins them on the grey page. Such a 1-bit page is handed over as grey; not a
// fax's, stretched to square pixels: its bits are the fax's own dots, not a cut of finer grey,
// and its rows repeated soften into no truer edge (its four sweep pages read as well as bits).
constexpr int kBitsReadAsGreyBelowDpi = 290;
bool read_bits_as_grey(bool bilevel, bool stretched, int dpi);
bool read_bits_as_grey(const common::PagePixels& p);

// A 1-bit page's rows as grey (black 0, white 255).
std::vector<uint8_t> grey_of_bits(const common::PagePixels& p);

// What the reading asks of the engine beyond the page.
struct ReadingChoice {
    std::vector<common::LanguageE> languages{common::ENGLISH};
    // The re-reading of the doubtful lines by the recurrent recognizer: its work depth (a share
    // of the lines in percent, kEveryLineDepth for all), 0 for none.
    int rereading_depth = kDefaultRereadingDepth;
    // The re-reading's decoder searches through the languages' lexicons (the default: it reads
    // the doubtful lines of the Pango and real sets with fewer errors than the best path at about
    // the same time a page); always on a camera's picture, whose soft letters the best path
    // misreads most.
    bool rereading_searches_lexicons = true;
    bool best = true;   // without re-reading, the best-accuracy pass over the lines
    bool zones = false; // the text zones read whole by the recurrent engine
};

// The engine's settings for a prepared page.
struct EngineSettings {
    const char* dictionary = nullptr;     // the OCR dictionary of the languages' script
    std::vector<int64_t> languages;       // their engine numbers: characters, lexicons in order
    std::vector<const char*> lexicons;    // each language's lexicon file, in the same order
    std::array<const char*, 2> models{};  // the re-reading's models, the first the resources hold
    const char* receipt_model = nullptr;  // receipt print's model beside them (receipt_model_of), or null
    bool reread = false;                  // a re-reading asked (a model found makes it so)
    int rereading_depth = 0;
    // The re-reader's decoder searches through the lexicons, with a camera's lines setting (0
    // none, 1 a camera's capture, 2 a scan's faint letters read as a camera's).
    bool rereader_searches_lexicons = false;
    int camera_lines = 0;
    std::vector<int> page_alphabets;      // the letters the re-reader may write
    Accuracy accuracy = Accuracy::Lines;  // with re-reading: Fast (it takes the pass's place)
    int camera_picture = 0;               // vek_set_camera_picture: 0 none, else 1 or 2 as above
    // vek_set_soft_letters: the page's letters enlarged at least kSoftLettersEnlargement times.
    bool soft_letters = false;
    int dpi = 0;                          // vek_set_resolution
    // How the page is handed over: its bits (vek_set_image), its grey rows (vek_set_image_grey),
    // or a camera's faint page as the cut picture's bits and its soft grey beside them
    // (vek_set_image + vek_set_image_add_grey).
    enum class Handover { Bits, Grey, CutWithSoftGrey } handover = Handover::Grey;
    // The page analysed in its grey too: a photograph's soft edges and shadows, which the
    // binarization cuts into marks, are dropped rather than read as rows of punctuation. Not on a
    // camera's picture: its small soft letters stand out from their ground no more than such
    // marks, and lose strokes so.
    bool analyse_in_grey = false;
};

// The languages' script, or the RoadError (Fault::Usage) naming two of other scripts.
Script one_script(const std::vector<common::LanguageE>& languages);
// The settings of the reading of `page`; `rereader` says whether a re-reading model was found
// (EngineSettings::models).
EngineSettings engine_settings(const PreparedPage& page, const ReadingChoice& choice, bool rereader);
// The re-reading's share of the lines at the framework's work depth (0..255, 100 and above the
// whole default share).
int rereading_depth_at_work_depth(int work_depth);

} // namespace road
