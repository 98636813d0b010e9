#include "al_page.h"

#include "al_bytes.h"
#include "al_library.h"
#include "al_rows.h"
#include "vek_logger.h"
#include "vek_prototype_library.h"
#include "vek_run_records.h"

#include <algorithm>

using namespace al;

namespace {

constexpr int CODE_LINE = 0x0611;
constexpr int LOG_PROTOTYPES = 0x20; // the logger's prototype switch
constexpr int LARGEST_HEIGHT = 300;
// The mode flag by which the line recogniser cuts a blob it reads badly into letters.
constexpr int MODE_CUT_BLOBS = 0x0004;

// Text types and the line kinds they read as.
struct KindOf {
    int textType, kind;
};
constexpr std::array KINDS = { KindOf { 0, 0 },  KindOf { 1, 1 },  KindOf { 8, 2 },  KindOf { 9, 3 },
                               KindOf { 10, 4 }, KindOf { 11, 5 }, KindOf { 12, 6 }, KindOf { 15, 7 } };
static_assert(KINDS.size() == 8);

// Record offsets the log reads.
constexpr int R_STATE = 0, R_HEIGHT = 430, R_WIDTH = 432, R_OCCURRENCES = 438;
constexpr std::array STATE_NAMES = { "Unknown", "Unconfirmed", "Confirmed", "ConfAmbigu" };

} // namespace

int al::line_kind(int textType)
{
    for (const KindOf& k : KINDS)
        if (k.textType == textType)
            return k.kind;
    return -1;
}

LineOptions al::line_options(int kind, int optionValue, int height, int penMode, int pitch, int flag, int caller,
                             int* grouping)
{
    LineOptions o {};
    o[OPT_MODE] = 285;
    o[OPT_VALUE] = uint16_t(optionValue);
    o[OPT_BOUND] = 2;
    o[OPT_HEIGHT] = uint16_t(height);
    o[OPT_PITCH] = uint16_t(pitch);
    o[OPT_PEN] = penMode != 0;
    o[OPT_CALLER] = uint16_t(caller);
    o[OPT_DOTLESS] = flag != 0;
    // A line read at double size has characters twice as tall.
    if (caller < 0)
        o[OPT_HEIGHT] = uint16_t(std::min(2 * height, LARGEST_HEIGHT));
    const int h = o[OPT_HEIGHT];
    *grouping = 0;
    switch (kind) {
    case 1:
        o[OPT_MODE] = 3, *grouping = 1;
        break;
    case 2:
        o[OPT_MODE] = 33, o[OPT_BOUND] = 5, o[OPT_HAND] = 1, o[OPT_PITCH] = 0, *grouping = 1;
        break;
    case 3:
        o[OPT_MODE] = 45, o[OPT_BOUND] = 4, o[OPT_HAND] = 1, o[OPT_PITCH] = 0, *grouping = 0;
        break;
    case 4:
    case 5:
        o[OPT_MODE] = 1, o[OPT_PITCH] = uint16_t((h + 5) / 10), *grouping = 2;
        break;
    case 6:
        o[OPT_MODE] = 137, o[OPT_PITCH] = uint16_t((7 * h + 30) / 60), *grouping = 4;
        break;
    case 7:
        o[OPT_MODE] = 65, o[OPT_BOUND] = 4, o[OPT_PITCH] = uint16_t((19 * h + 75) / 150), *grouping = 3;
        break;
    default:
        break;
    }
    return o;
}

int al::vek_al_segocr(const VekError* error, vek_al_callback_t callback, void* context, stt_segocr* settings,
                  boost::mutex* libraryWriter, boost::shared_mutex* libraryReader, const uint8_t* grey,
                  uint8_t* bitmap, int rows, int words, int left, int width, int level, stt_score* score)
{
    if (!settings)
        return -1;
    const int kind = line_kind(settings->text_type);
    if (kind < 0)
        return -1;
    int grouping = 0;
    LineOptions options = line_options(kind, settings->spacing_mode, settings->fixed16, settings->pen_mode,
                                       settings->spacing, settings->czech_or_slovak, level, &grouping);
    // The language detection's reading is not re-read.
    if (settings->camera_lines_reread && !settings->autolang)
        options[OPT_MODE] &= uint16_t(~MODE_CUT_BLOBS);
    // A camera's page cut from its finest soft letters learns no shapes of its own: its letters
    // are too blurred for a page's prototypes to read them better than the templates, the
    // re-reading reads its every line again, and teaching and searching the library took a fifth
    // of the page's recognition. Larger camera letters, read from their grey, keep the library:
    // it reads a heading's lone letters the templates take for marks.
    PrototypeLibrary library(settings->camera_cut_page ? nullptr : settings->shapes, libraryWriter, libraryReader);
    if (settings->camera_picture)
        library.standing_weight = STANDING_WEIGHT_SOFT;
    const auto line = vek_stages().vek_al_line;
    if (!line
        || line(error, callback, context, &library, settings->classifier, settings->lexicon_set, settings->allowed,
                options.data(), grouping, 0, 0, grey, bitmap, rows, words, left, width, level, score)
            < 0)
        return fail(error, CODE_LINE);
    return 0;
}

int vek_al_log_prototype(const VekError* error, stt_al* shapes, int block, int index)
{
    VekLogger* logger = error ? error->logger() : nullptr;
    const uint8_t* r = aluslock(shapes, block, index);
    if (!logger || !r)
        return -1;
    auto& out = logger->stream();
    const int height = get16(r, R_HEIGHT), width = get16(r, R_WIDTH);
    out << "\" Width=\"" << width << "\" Height=\"" << height;
    if (r[R_STATE] >= 1 && r[R_STATE] <= int(STATE_NAMES.size()))
        out << "\" State=\"" << STATE_NAMES[size_t(r[R_STATE] - 1)];
    out << "\">\n";
    // The character rows, past the two blank rows above.
    const auto* bits = reinterpret_cast<const uint32_t*>(r + RECORD_HEAD);
    logger->printBitmap(bits + 2 * wordsOf(width), height, width);
    stt_alblob s;
    alsoluchar(r, &s);
    out << "Solutions: ";
    for (int k = 0; k < s.count; ++k) {
        if (k)
            out << ", ";
        const int at = std::clamp(s.item(stt_alblob::OFFSET, k), 0, TEXT_UNITS - 1);
        char16_t text[TEXT_UNITS + 1] = {};
        for (int i = 0; at + i < TEXT_UNITS && s.text[at + i] != 0; ++i)
            text[i] = char16_t(s.text[at + i]);
        logger->logUnicode(text);
        out << "(" << s.item(stt_alblob::WEIGHT, k) << ")";
    }
    out << "</LOG_AL_PROTO>\n";
    logger->flushSS(0, vek::SEV_DUMP, 0);
    return 0;
}

int vek_al_log_prototypes(const VekError* error, stt_al* shapes)
{
    VekLogger* logger = error ? error->logger() : nullptr;
    if (!logger || !(logger->dumpFlags() & LOG_PROTOTYPES) || !shapes)
        return 0;
    int key = -1;
    if (vek_al_key_pro_first(error, shapes, &key) < 0)
        return 0; // an empty base block: nothing to log
    do {
        int block = 0, index = 0;
        if (altxread(shapes, key, &block, &index) < 0)
            return -1;
        const uint8_t* r = aluslock(shapes, block, index);
        if (!r)
            return -1;
        if (get16(r, R_OCCURRENCES) == 0)
            continue;
        logger->stream() << "<LOG_AL_PROTO KeyPro=\"" << key;
        if (vek_al_log_prototype(error, shapes, block, index) < 0)
            return -1;
    } while (vek_al_key_pro_next(error, shapes, &key) == 0);
    return 0;
}
