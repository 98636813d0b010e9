// Recognition of one part: the shape library first (through the stage table's library
// entries), the template classifier second, with the look-alike readings added.
#pragma once

#include "al_line.h"

#include <string>
#include <unordered_map>
#include <vector>

namespace al {

// The readings of one word's cuts, kept while the word is read. The blob's cut search, the
// combinations inside the blob and the word's combinations cut the same stretch of ink again
// and again (a quarter of the readings of a heavy-ink page), and while one word is read the
// shape library and the template classifier answer the same for the same ink: both learn only
// between words. A reading is kept by its exact input (the cut's bits and grey, the options and
// sizes it reads with), so a kept answer is the answer the readers would give again.
class ReadingMemo {
public:
    // One reading of a part: what the recognition writes into the part, and the piece width it
    // was read with (which the reading only carries).
    struct PartReading {
        int16_t top = 0, bottom = 0;
        int32_t weight = NO_READING, key_pro = -1;
        stt_alblob sols;
        int piece_width = 0;
    };
    // The shape library's segmentation of one padded bitmap (count 0: it did not segment).
    struct Segmentation {
        int count = 0;
        std::vector<int> keys, tops, bottoms, widths;
        std::vector<stt_alblob> sols;
    };

    // Null when that input was not read yet.
    const PartReading* part(const std::string& key) const;
    const Segmentation* segmentation(const std::string& key) const;
    void keep(std::string key, const PartReading& r);
    void keep(std::string key, Segmentation s);

    // The inputs a part's reading depends on: the options the readers take, the sizes and the
    // cut (the piece width is carried into the reading, not read: it is no part of the key).
    static std::string part_key(const stt_oper& oper, int H, int light, int dropBullets, const Cut& cut);
    static std::string segmentation_key(const Bits& padded);

private:
    // A word keeps at most this many readings of each kind; past it new readings are not kept
    // (a word of 512 breaks stays within some megabytes).
    static constexpr size_t MAX_KEPT = 4096;
    std::unordered_map<std::string, PartReading> parts_;
    std::unordered_map<std::string, Segmentation> segmentations_;
};

// Recognises the part's cut: fills sols, weight, key_pro, top and bottom (rows of ink in the
// line). Width 0 leaves the part unrecognised. 0, or -1.
// With a memo, a cut read before in the same word takes the kept reading (the debug output of a
// logger that dumps turns the memo off, so that every reading is logged).
int vek_al_part_reco(const VekError* error, const Recognizers& rec, const stt_oper& oper, int slant, int H, int light,
                     int dropBullets, const Cut& cut, int pieceWidth, stt_part& part, ReadingMemo* memo = nullptr);

// The template classifier's reading of a bitmap (with its grey raster of rows x width bytes
// when given), one equal share of its width a character; and the reading with the options'
// variants: gaps closed first, or light print read a second time with thickened strokes (16
// heavier) when the first reading is not one good character. H is the expected character
// height; light mode reads as the normal one. 0, or -1 after reporting.
int vek_al_recognit_1(const VekError* error, const Recognizers& rec, const stt_oper& oper, const Bits& bits,
                      stt_alblob& out, const uint8_t* grey = nullptr);
int vek_al_recognit(const VekError* error, const Recognizers& rec, const stt_oper& oper, int light, const Bits& bits,
                    stt_alblob& out, const uint8_t* grey = nullptr, int H = 0);

// The look-alike readings a template answer gains, each when the charset (null: all) permits
// it: e for c and _ for - (2 heavier), l in the place of a ] of its weight, the dotless i and
// l with stroke for the vertical stroke (and l); with dropBullets, every bullet-like reading
// (the reject mark included) taken out.
void add_look_alikes(stt_alblob& out, const uint8_t* charset, int dropBullets);

// The shape library through the stage table: a bitmap (two blank rows above and below
// included) looked up, its key and readings (key -1 and 0 without a library; -1 after a report
// when the lookup fails); and a bitmap taught with its readings, false (key -1) without a
// library.
int library_seek(const VekError* error, const Recognizers& rec, const Bits& padded, int level, stt_alblob& out,
                 int* key);
bool library_adapt(const VekError* error, const Recognizers& rec, const Bits& padded, int level,
                   const stt_alblob& sols, int* key);

// Lets the shape library cut the part that starts at break b (its first part; `bits` its cut,
// every row of the line, `dx` the cut's first column after the break) into prototypes: each
// segment becomes a part with the library's readings, new breaks between them. 1 when the
// library segmented the part, 0 when not, -1 on failure. With a memo, the library's answer for
// a bitmap it segmented before in the same word is taken from it.
int vek_al_part_prsegm(const VekError* error, const Recognizers& rec, const Bits& bits, int dx, BreakPool& breaks,
                       int b, PartPool& parts, ReadingMemo* memo = nullptr);

// The topology score of two neighbouring texts, with a raised "o" tried as a degree sign (0 when
// the stage table has no topology score).
int vek_al_topolo(const Recognizers& rec, std::u16string& first, std::u16string& second, int height, int dtop,
                  int dbottom);

// Joins two solution lists into one list of joined texts (product rule over both weights and
// the topology of the junction). 0, or -1.
int vek_al_typo1_char(const Recognizers& rec, int limit, stt_alblob& A, stt_alblob& B, stt_alblob& out, int gap,
                      int aTop, int aBottom, int bTop, int bBottom, int top, int bottom);

} // namespace al
