// Recognition of one part: the shape library first (through the stage table's library
// entries), the template classifier second, with the look-alike readings added.
#pragma once

#include "al_line.h"

namespace al {

// Recognises the part's cut: fills sols, weight, key_pro, top and bottom (rows of ink in the
// line). Width 0 leaves the part unrecognised. 0, or -1.
int vek_al_part_reco(const VekError* error, const Recognizers& rec, const stt_oper& oper, int slant, int H, int light,
                     int dropBullets, const Cut& cut, int pieceWidth, stt_part& part);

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
// library segmented the part, 0 when not, -1 on failure.
int vek_al_part_prsegm(const VekError* error, const Recognizers& rec, const Bits& bits, int dx, BreakPool& breaks,
                       int b, PartPool& parts);

// The topology score of two neighbouring texts, with a raised "o" tried as a degree sign (0 when
// the stage table has no topology score).
int vek_al_topolo(const Recognizers& rec, std::u16string& first, std::u16string& second, int height, int dtop,
                  int dbottom);

// Joins two solution lists into one list of joined texts (product rule over both weights and
// the topology of the junction). 0, or -1.
int vek_al_typo1_char(const Recognizers& rec, int limit, stt_alblob& A, stt_alblob& B, stt_alblob& out, int gap,
                      int aTop, int aBottom, int bTop, int bBottom, int top, int bottom);

} // namespace al
