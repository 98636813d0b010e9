// From blocks to zones: the polygonal outlines of a region's blocks, the joining of text zones that
// continue each other, the verification of text zones by recognition, reversed text inside graphic
// zones, and the page zoning driver.
#pragma once

#include "zn_base.h"

// One zone per block of the region [x0, x1) x [y0, y1); the blank tests read the bitmap seen
// through the orientation. 0, 1 when no block is left to zone, -1 on failure.
int vek_zn_sides(const VekError* e, stt_param* param, int inverted, int skew, int orientation, const uint8_t* bitmap,
                 int height, int width, int bytes_per_row, int x0, int x1, int y0, int y1, BlockList& blocks,
                 CellList& cells, SquareList& squares, LineList& lines, BoxList& boxes, ZoneList& zones,
                 SideList& sides);
// Takes a page box out of its line (the box stays in the list).
void zn_page_box_out_of_line(LineList& lines, BoxList& boxes, int line, int previous, int box);

int vek_zn_merge_text_zones(const VekError* e, stt_param* param, int inverted, int orientation, int char_height,
                            const uint8_t* bitmap, int height, int width, int bytes_per_row, const stt_image* mask,
                            const stt_image* table_image, ZoneList& zones, SideList& sides, LineList& lines);

// ---- Verification by recognition -------------------------------------------------------------------
int vek_zn_check_ocr(const VekError* e, stt_param* param, int inverted, int orientation, ZoneList& zones,
                     SideList& sides, CellList& cells, SquareList& squares, LineList& lines, BoxList& boxes,
                     const stt_image* page, const stt_image* cleaned, const uint8_t* grey, stt_image* mask,
                     BlockList& graphics);
int vek_zn_check_ocr_lines(const VekError* e, stt_param* param, int orientation, const uint8_t* bitmap, int first,
                           int second, int bytes_per_row, LineList& lines, BoxList& boxes, stt_score* score);
// Whether a line's ink boxes are a printed row: enough boxes, most of them letter-sized, most
// letters standing on one baseline, leaders between them aside (a table of contents' dots). Such a
// line is text whatever a trial reading of it scores.
bool zn_printed_row(const std::vector<vek_rect>& boxes);
// A line's ink boxes as they stand along a row laid askew by `skew` (rows per 512 columns, a
// zone's skew): each box moved up or down by the rise of the row between column x0 and its middle.
std::vector<vek_rect> zn_levelled(std::vector<vek_rect> boxes, int skew, int x0);
// Which lines of a zone the trial read badly stay text (whether each is a printed row, the zone's
// lines top to bottom): its printed rows where they are at least half its lines, else those of
// them standing in a run of two or more, one under the other: a block of print the zoning joined
// to a stamp's or a picture's many lines. None: the zone is a picture.
std::vector<size_t> zn_print_kept(const std::vector<bool>& printed);
// A line's pieces: its boxes parted, left to right, where `gap` columns or more of paper stand
// between the ink before and the ink after; each piece as [first column, last column + 1).
std::vector<std::pair<int, int>> zn_line_pieces(const std::vector<vek_rect>& boxes, int gap);
// Whether a line's ink boxes are a barcode's bars, not letters: twelve at least, nine in ten of
// them at most a quarter of the row's height wide and of that height.
bool zn_bar_row(const std::vector<vek_rect>& boxes);
// Whether the lines of a zone (each its boxes) are printed rows, a line of one slender box within
// the height of a printed row beside it set aside as a sliver (its index added to `slivers`).
bool zn_printed_rows(const std::vector<std::vector<vek_rect>>& rows, std::vector<size_t>* slivers = nullptr);
// Which of a row's ink boxes are leaders: runs of six like dots at least, each under half the
// row's tallest box each way, at one pitch and on one bottom (within an eighth of that height).
std::vector<bool> zn_leader_dots(const std::vector<vek_rect>& boxes);
// Whether a line's ink boxes come in two letter heights (small letters and tall ones), as words
// do and a row of figures, capitals or marks does not.
bool zn_lettered_row(const std::vector<vek_rect>& boxes);
// Whether a line's ink boxes are a row of figures or capitals, not words: five at least, nine in
// ten of them of one height (within an eighth), and not lettered.
bool zn_figure_row(const std::vector<vek_rect>& boxes);
// Whether a line's ink boxes (with the ink `pixels` of each) are a legend's row: its first box a
// filled swatch about as high as the row, words after it.
bool zn_legend_row(const std::vector<vek_rect>& boxes, const std::vector<int>& pixels);
// Which of a zone's ink boxes (with the ink `pixels` of each) are line art: a stroke drawn across
// the lines (a line chart's curve), at least four of the zone's letter heights both ways, at most
// one in five of its pixels ink, and holding no word inside it as a frame does.
std::vector<size_t> zn_line_art(const std::vector<vek_rect>& boxes, const std::vector<int>& pixels);
// Whether a drawing the graphics filter took out of the text (a line chart's strokes) is a figure
// by its size, `side` the figure's least: that long one way and half of it the other (a chart's
// curve with its axes apart, as on a bilevel copy whose one-pixel axes the filter took for
// rules, spans less than its frame); a rule or an underline is not.
bool zn_drawing_figure(const vek_rect& drawing, int side);
// Whether a line (its rectangle and ink boxes) is a chart's axis title: one word (no gap between
// its boxes a third of the line's height), set directly under a row of the figure's `labels`
// (within a line's height) and centred under a framed figure (its middle in the frame's middle
// half), inside the frame's width.
bool zn_axis_title(const vek_rect& line, std::vector<vek_rect> ink, const std::vector<vek_rect>& labels,
                   const std::vector<vek_rect>& frames);
// Whether an ink box of the black-and-white page is only the edge of a tint (the top of a chart's
// bar, which a threshold by local contrast blackens): a thin run along the box's length, paper on
// one side of it and tone on the other in the `grey` picture (`width` pixels a row), and the run
// itself no darker than the tone beside it, as a rule drawn there would be.
bool zn_tint_edge(const uint8_t* grey, int width, int height, const vek_rect& box);
// Whether rows r (`lines` of them) stand near a figure framed by f, as its labels would: within
// three of their heights of it, or beside it and no higher above it than half its height (a
// scale running up its axis).
bool zn_near_frame(const vek_rect& r, int lines, const vek_rect& f);
// Whether rows r (`lines` of them) run on past the side of every figure they stand near (by its
// frame among `framed`, the figures themselves in `figures`) by four of their heights or more,
// over or under it: the page's text going on past a mark laid on it (a receipt's totals under a
// stamp's ring), not a figure's labels, which keep within its width. False when near none.
bool zn_runs_past_figures(const vek_rect& r, int lines, const std::vector<vek_rect>& figures,
                          const std::vector<vek_rect>& framed);
// How many of a zone's rows count as its own rows of labels beside the framed `figures`: a row
// level with a figure's frame and within three of its heights of it (the zero of a scale at the
// axis's foot, zoned with the years under it) is the figure's scale and is not counted.
int zn_label_rows(const std::vector<vek_rect>& rows, const std::vector<vek_rect>& figures);
// Whether the painted region f is a mark laid over the print (a stamp or a pen stroke on a
// receipt), no figure: two `lines` of print or more, their middles within a letter height of its
// rows, reach into it or end within a letter height of it and run on four of their heights out of
// it, or stand in its rows, three heights long at least and nine tenths inside it (a stamp joined
// to a rule across the strip spans the print). The print under a stamp is often lost with the
// strokes it touches, and what is left of its lines ends at the stamp's edge; a chart's scale
// beside it is a few figures wide.
bool zn_over_print(const vek_rect& f, const std::vector<vek_rect>& lines);
// Whether line art among a zone's ink boxes (`art`, indices into `ink`, whose lines start at
// `line_starts`) is a mark laid over its rows of print: a row's letters, without the art, run
// up to it and on out of it, or stand in its rows nine tenths inside it (as zn_over_print's, but
// one row is enough: the art's box holds the letters it covers).
bool zn_mark_over_rows(const std::vector<vek_rect>& ink, const std::vector<size_t>& line_starts,
                       const std::vector<size_t>& art);
// The painted regions of a page: solid areas toned in the grey picture (`width` pixels a row), as
// a chart's bars or a photograph's tones are, each at least `part_side` pixels both ways; inside
// the `text` rectangles only tone the black-and-white page left white counts. Areas within `join`
// pixels of each other are made one region, kept when it is `min_side` pixels both ways.
// A painted region that is the dark ground of a scan about the paper: it reaches the picture's
// edge.
bool zn_scan_ground(const vek_rect& region, int width, int height);
// The toned cells of the painted regions' search: the page in cells of 8 x 8 pixels (the whole
// cells only), one a row of `width / 8` bytes, 1 where three in four of the cell's pixels are
// darker than paper in `grey` (`width` pixels a row), counting inside the `text` rectangles (by
// the cell's middle) only those the black-and-white page left white. Empty for a page under a
// cell or without its pictures.
std::vector<uint8_t> zn_toned_cells(const uint8_t* grey, int width, int height, const uint8_t* bitmap,
                                    int bytes_per_row, const std::vector<vek_rect>& text);
std::vector<vek_rect> zn_painted_regions(const uint8_t* grey, int width, int height, const uint8_t* bitmap,
                                         int bytes_per_row, const std::vector<vek_rect>& text, int part_side,
                                         int min_side, int join);
// A figure grown by the rules that frame it on the black-and-white page (a chart's axes, which
// run past its strokes or bars to the scale): every straight run of ink, across or down, at least
// half the figure's length that way, overlapping it that way and within a quarter of its width
// beside it or its height above or below it. Gaps of up to `gap` pixels do not end a run.
vek_rect zn_with_axes(const uint8_t* bitmap, int width, int height, int bytes_per_row, const vek_rect& figure,
                      int gap);
int vek_zn_line_boxes_rotate(const VekError* e, int orientation, line& l, BoxList& boxes, int b, int c);
std::ostream& operator<<(std::ostream& out, const stt_score& score);

// ---- Reversed text in graphic zones --------------------------------------------------------------------
int vek_zn_reversed(const VekError* e, stt_param* param, int* orientation, int* coordinate_orientation,
                    stt_image* page, ZoneList& zones, SideList& sides, CellList& cells, SquareList& squares,
                    LineList& lines, BoxList& boxes);
// The rows [y0, y1) of `zone` that a dark bar fills: the rows at its top and at its foot that are
// mostly light (under half their pixels black) are the page around the bar, not its ground. A
// zone dark throughout is all band; a zone with no dark row gives an empty band.
std::pair<int, int> zn_dark_band(const uint8_t* bitmap, int bytes_per_row, const vek_rect& zone);
// Makes dark the rows of `zone` outside the band [b0, b1) and, inside it, the light that runs
// from the band's edge as high as the band or under a third of it: what is left light at the
// edge are the letters that reach past it.
void zn_darken_around_band(uint8_t* bitmap, int bytes_per_row, const vek_rect& zone, int b0, int b1);
int vek_zn_lines_boxes_copy(const VekError* e, int first, LineList& source_lines, BoxList& source_boxes, int owner,
                            int* out_first, LineList& lines, BoxList& boxes);

// ---- The page zoning driver -------------------------------------------------------------------------------
int vek_zn_texts(const VekError* e, stt_param* param, stt_image* page, stt_image* cleaned, const uint8_t* grey,
                 int x0, int x1, int y0, int y1, ZoneList* zones, SideList* sides, GShapeList* gshapes,
                 CellList* cells, SquareList* squares, LineList* lines, BoxList* boxes, int* skew, int* orientation,
                 int* alphabet);
int vek_zn_texts_zone(const VekError* e, stt_param* param, int inverted, stt_image* page, stt_image* cleaned,
                      const uint8_t* grey, int zone_index, ZoneList& source_zones, SideList& source_sides,
                      ZoneList& zones, SideList& sides, CellList& cells, SquareList& squares, LineList& lines,
                      BoxList& boxes, int* skew, int* orientation, int* alphabet);
int vek_zn_texts_gshape(const VekError* e, int type, ZoneList& zones, SideList& sides, GShapeList& gshapes);
int vek_zn_texts_order(const VekError* e, int right_to_left, int orientation, int coordinate_orientation,
                       ZoneList* zones, SideList* sides, GShapeList* gshapes, const uint8_t* bitmap, int height,
                       int width, int bytes_per_row, int resolution);
int vek_zn_is_zone_inverted(const VekError* e, stt_param* param, const stt_image* page, const stt_zone* zone,
                            const SideList& sides);
