// The engine's XML documents of a recognised page: the page document (styles, fonts, typefaces,
// cell styles, lists, sections, columns and zones down to every character, shapes, colours) and
// the alternatives document (every character hypothesis with its weights). The writer reads
// the page only through the engine's result accessors, handed in as a table by the engine that
// owns them, and writes well-formed XML 1.0 in UTF-8: markup characters escaped, characters
// beyond the Basic Multilingual Plane as one four-byte sequence, no control characters.
// One writer serves one thread and one stream; the page must not change while it writes.
#pragma once

#include <cstdint>
#include <cstdio>

struct stt_infos;

// The result accessors the writer reads through, under the engine's names.
struct XmlAccess {
    using E = stt_infos*;
    int (*vek_get_page_language)(E, int*) = nullptr;
    int (*vek_get_page_resolution)(E, int*) = nullptr;
    int (*vek_get_page_size)(E, int*, int*) = nullptr;
    int (*vek_get_page_margin_top)(E, int*) = nullptr;
    int (*vek_get_page_margin_left)(E, int*) = nullptr;
    int (*vek_get_page_margin_bottom)(E, int*) = nullptr;
    int (*vek_get_page_margin_right)(E, int*) = nullptr;

    int (*vek_get_pstyle_first)(E) = nullptr;
    int (*vek_get_pstyle_next)(E, int) = nullptr;
    int (*vek_get_pstyle_text_align)(E, int, int*) = nullptr;
    int (*vek_get_pstyle_text_indent)(E, int, int*) = nullptr;
    int (*vek_get_pstyle_margin_left)(E, int, int*) = nullptr;
    int (*vek_get_pstyle_margin_right)(E, int, int*) = nullptr;
    int (*vek_get_pstyle_margin_top)(E, int, int*) = nullptr;
    int (*vek_get_pstyle_margin_bottom)(E, int, int*) = nullptr;
    int (*vek_get_pstyle_line_height)(E, int, int*) = nullptr;
    int (*vek_get_pstyle_font)(E, int, int*) = nullptr;
    int (*vek_get_pstyle_bcolor)(E, int, int*) = nullptr;
    int (*vek_get_pstyle_fcolor)(E, int, int*) = nullptr;
    int (*vek_get_pstyle_first_partab)(E, int) = nullptr;
    int (*vek_get_partab_next_in_pstyle)(E, int) = nullptr;
    int (*vek_get_partab_width)(E, int, int*) = nullptr;
    int (*vek_get_partab_value)(E, int, int*) = nullptr;
    int (*vek_get_partab_align)(E, int, int*) = nullptr;
    int (*vek_get_partab_padding_left)(E, int, int*) = nullptr;
    int (*vek_get_partab_padding_right)(E, int, int*) = nullptr;
    int (*vek_get_partab_leader)(E, int, int*) = nullptr;

    int (*vek_get_font_first)(E) = nullptr;
    int (*vek_get_font_next)(E, int) = nullptr;
    int (*vek_get_font_typeface)(E, int, int*) = nullptr;
    int (*vek_get_font_size)(E, int, int*) = nullptr;
    int (*vek_get_font_stretch)(E, int, int*) = nullptr;

    int (*vek_get_typeface_first)(E) = nullptr;
    int (*vek_get_typeface_next)(E, int) = nullptr;
    const char* (*vek_get_typeface_font_name)(E, int) = nullptr;
    const char* (*vek_get_typeface_family_name)(E, int) = nullptr;
    int (*vek_get_typeface_weight)(E, int, int*) = nullptr;
    int (*vek_get_typeface_style)(E, int, int*) = nullptr;
    int (*vek_get_typeface_asian)(E, int, int*) = nullptr;
    int (*vek_get_typeface_first_glyph)(E, int) = nullptr;
    int (*vek_get_glyph_next_in_typeface)(E, int) = nullptr;
    int (*vek_get_glyph_unicode)(E, int, uint16_t*) = nullptr;

    int (*vek_get_cellstyle_first)(E) = nullptr;
    int (*vek_get_cellstyle_next)(E, int) = nullptr;
    int (*vek_get_cellstyle_align)(E, int, int*) = nullptr;
    int (*vek_get_cellstyle_valign)(E, int, int*) = nullptr;
    int (*vek_get_cellstyle_padding_left)(E, int, int*) = nullptr;
    int (*vek_get_cellstyle_padding_right)(E, int, int*) = nullptr;
    int (*vek_get_cellstyle_border)(E, int, int*) = nullptr;
    int (*vek_get_cellstyle_font)(E, int, int*) = nullptr;
    int (*vek_get_cellstyle_bcolor)(E, int) = nullptr;
    int (*vek_get_cellstyle_border_width_left)(E, int, int*) = nullptr;
    int (*vek_get_cellstyle_border_width_right)(E, int, int*) = nullptr;
    int (*vek_get_cellstyle_border_width_top)(E, int, int*) = nullptr;
    int (*vek_get_cellstyle_border_width_bottom)(E, int, int*) = nullptr;
    int (*vek_get_cellstyle_border_color_left)(E, int) = nullptr;
    int (*vek_get_cellstyle_border_color_right)(E, int) = nullptr;
    int (*vek_get_cellstyle_border_color_top)(E, int) = nullptr;
    int (*vek_get_cellstyle_border_color_bottom)(E, int) = nullptr;

    int (*vek_get_list_first)(E) = nullptr;
    int (*vek_get_list_next)(E, int) = nullptr;
    int (*vek_get_list_type)(E, int, int*) = nullptr;
    int (*vek_get_list_style)(E, int, int*) = nullptr;
    int (*vek_get_list_number_start)(E, int, int*) = nullptr;
    int (*vek_get_list_number_post)(E, int, uint16_t*) = nullptr;
    int (*vek_get_list_coordinates)(E, int, int*, int*, int*, int*) = nullptr;

    int (*vek_get_section_first)(E) = nullptr;
    int (*vek_get_section_next)(E, int) = nullptr;
    int (*vek_get_section_coordinates)(E, int, int*, int*, int*, int*) = nullptr;
    int (*vek_get_section_first_zone)(E, int) = nullptr;
    int (*vek_get_section_first_column)(E, int) = nullptr;
    int (*vek_get_zone_next_in_section)(E, int) = nullptr;
    int (*vek_get_column_next_in_section)(E, int) = nullptr;
    int (*vek_get_column_coordinates)(E, int, int*, int*, int*, int*) = nullptr;
    int (*vek_get_column_first_zone)(E, int) = nullptr;
    int (*vek_get_zone_next_in_column)(E, int) = nullptr;

    int (*vek_get_zone_first)(E) = nullptr;
    int (*vek_get_zone_next)(E, int) = nullptr;
    int (*vek_get_zone_order)(E, int, int*) = nullptr;
    int (*vek_get_zone_type)(E, int, int*) = nullptr;
    int (*vek_get_zone_text_direction)(E, int, int*) = nullptr;
    int (*vek_get_zone_new_coordinates)(E, int, int*, int*, int*, int*) = nullptr;
    int (*vek_get_zone_text_distances)(E, int, int*, int*, int*, int*) = nullptr;
    int (*vek_get_zone_first_side)(E, int) = nullptr;
    int (*vek_get_side_next_in_zone)(E, int) = nullptr;
    int (*vek_get_side_coordinates)(E, int, int*, int*, int*) = nullptr;
    int (*vek_get_zone_first_fparag)(E, int) = nullptr;
    int (*vek_get_zone_first_child)(E, int) = nullptr;
    int (*vek_get_table_ncols)(E, int, int*) = nullptr;
    int (*vek_get_table_nrows)(E, int, int*) = nullptr;
    int (*vek_get_cell_next_in_zone)(E, int) = nullptr;
    int (*vek_get_cell_style)(E, int) = nullptr;
    int (*vek_get_cell_cols)(E, int, int*, int*) = nullptr;
    int (*vek_get_cell_rows)(E, int, int*, int*) = nullptr;
    int (*vek_get_cell_border)(E, int, uint8_t*) = nullptr;
    int (*vek_get_cell_coordinates)(E, int, int*, int*, int*, int*) = nullptr;
    int (*vek_get_cell_first_line)(E, int) = nullptr;
    int (*vek_get_barcode_font)(E, int, int*) = nullptr;
    int (*vek_get_barcode_decode)(E, int, const uint16_t**) = nullptr;

    int (*vek_get_fparag_next_in_zone)(E, int) = nullptr;
    int (*vek_get_fparag_pstyle)(E, int) = nullptr;
    int (*vek_get_fparag_list)(E, int) = nullptr;
    int (*vek_get_fparag_type)(E, int, int*) = nullptr;
    int (*vek_get_fparag_coordinates)(E, int, int*, int*, int*, int*) = nullptr;
    int (*vek_get_fparag_first_parag)(E, int) = nullptr;
    int (*vek_get_parag_next_in_fparag)(E, int) = nullptr;
    int (*vek_get_parag_pstyle)(E, int) = nullptr;
    int (*vek_get_parag_list)(E, int) = nullptr;
    int (*vek_get_parag_type)(E, int, int*) = nullptr;
    int (*vek_get_parag_coordinates)(E, int, int*, int*, int*, int*) = nullptr;
    int (*vek_get_parag_first_line)(E, int) = nullptr;
    int (*vek_get_line_next_in_parag)(E, int) = nullptr;

    int (*vek_get_line_next_in_parent)(E, int) = nullptr;
    int (*vek_get_line_origin_y)(E, int, int*) = nullptr;
    int (*vek_get_line_coordinates)(E, int, int*, int*, int*, int*) = nullptr;
    int (*vek_get_line_first_word)(E, int) = nullptr;
    int (*vek_get_word_next_in_line)(E, int) = nullptr;
    int (*vek_get_word_first_partab)(E, int) = nullptr;
    int (*vek_get_word_npartabs)(E, int, int*) = nullptr;
    int (*vek_get_word_hyperlink)(E, int, int*) = nullptr;
    int (*vek_get_word_coordinates)(E, int, int*, int*, int*, int*) = nullptr;
    int (*vek_get_word_first_blob)(E, int) = nullptr;
    int (*vek_get_blob_next_in_word)(E, int) = nullptr;
    int (*vek_get_blob_bold)(E, int) = nullptr;
    int (*vek_get_blob_italic)(E, int) = nullptr;
    int (*vek_get_blob_underline)(E, int) = nullptr;
    int (*vek_get_blob_dropcap)(E, int) = nullptr;
    int (*vek_get_blob_font)(E, int) = nullptr;
    int (*vek_get_blob_origin_y)(E, int, int*) = nullptr;
    int (*vek_get_blob_subscript)(E, int) = nullptr;
    int (*vek_get_blob_supscript)(E, int) = nullptr;
    int (*vek_get_blob_fcolor)(E, int) = nullptr;
    int (*vek_get_blob_bcolor)(E, int) = nullptr;
    int (*vek_get_blob_dir)(E, int, int*) = nullptr;
    int (*vek_get_blob_coordinates)(E, int, int*, int*, int*, int*) = nullptr;
    int (*vek_get_blob_solution)(E, uint16_t, uint16_t*) = nullptr;
    int (*vek_get_blob_nbr_context_alternatives)(E, int) = nullptr;
    int (*vek_get_blob_context_alternative)(E, int, int, uint16_t*, uint16_t*, uint16_t*, uint16_t*,
                                            uint16_t*) = nullptr;
    int (*vek_get_blob_is_in_lexicon)(E, int) = nullptr;

    int (*vek_get_gshape_first)(E) = nullptr;
    int (*vek_get_gshape_next)(E, int) = nullptr;
    int (*vek_get_gshape_type)(E, int, int*) = nullptr;
    int (*vek_get_gshape_center)(E, int, int*, int*) = nullptr;
    int (*vek_get_gshape_dim)(E, int, int*, int*) = nullptr;
    int (*vek_get_gshape_color)(E, int) = nullptr;

    int (*vek_get_color_first)(E) = nullptr;
    int (*vek_get_color_next)(E, int) = nullptr;
    int (*vek_get_color_rgb)(E, int, uint8_t*, uint8_t*, uint8_t*) = nullptr;
};

// Writes one document into a stream its caller opened (and closes).
class Xml {
public:
    static constexpr int kLineBuffer = 4096;
    static constexpr int kBlobText = 64;      // room for a blob's text as the accessors give it
    static constexpr int kWrittenCodes = 32;  // the codes of a text a document shows
    static constexpr uint16_t kReject = 31;   // the engine's reject code, shown as '~'

    Xml(std::FILE* file, const XmlAccess& access) : file_(file), a_(access) {}
    virtual ~Xml() = default;
    Xml(const Xml&) = delete;
    Xml& operator=(const Xml&) = delete;

    int SetVekHandle(stt_infos* handle)
    {
        handle_ = handle;
        return 0;
    }
    int Write();
    int WriteAlts();
    int status() const { return error_; }

    // Output primitives: 0, or -1 when the write failed (the status stays -1).
    int XmlPrint();
    int OpenAttrElem(const char* name);
    int OpenElem(const char* name);
    int CloseAttr();
    int CloseAttrNL();
    int CloseAttrElem();
    int CloseElem(const char* name);
    int PrintAttr(const char* name, const char* text); // UTF-8 text, escaped; invalid bytes become U+FFFD
    int PrintAttr(const char* name, int value);
    int PrintAttr03d(const char* name, int value);
    int PrintAttr(const char* name, uint16_t code);
    int PrintUtf8(uint16_t code);
    // A UTF-16 text of at most `count` codes (0 ends it), pairs of surrogates as one character.
    int PrintText(const uint16_t* text, int count);

    // The bytes PrintUtf8 writes for one code (escaped; surrogates and non-characters become
    // U+FFFD, control codes '~'), zero-terminated in `out` (8 bytes); their number.
    static int encode_utf8(uint16_t code, char* out);
    // The same for a whole character (a code point up to U+10FFFF).
    static int encode_code_point(uint32_t code, char* out);
    static int StrLength(const uint16_t* text);

private:
    int put(const char* bytes, size_t n);
    int printf_piece(const char* format, ...) __attribute__((format(printf, 2, 3)));
    int WriteRect(int (*coordinates)(stt_infos*, int, int*, int*, int*, int*), int index);
    int WritePageAttr();
    int WriteStyles();
    int WriteFonts();
    int WriteTypefaces();
    int WriteCStyles();
    int WriteLists();
    int WriteSection(int s);
    int WriteColumn(int c);
    int WriteZone(int z);
    int WriteZoneCommon(int z);
    int WriteCell(int c);
    // What a frame of paragraphs and a paragraph are read by: the same fields of two records.
    struct ParagAccess {
        int (*pstyle)(stt_infos*, int);
        int (*list)(stt_infos*, int);
        int (*type)(stt_infos*, int, int*);
        int (*coordinates)(stt_infos*, int, int*, int*, int*, int*);
    };
    // The element's opening tag with its style, list, type and box.
    int WriteParagHead(const char* element, int p, const ParagAccess& access);
    int WriteFParag(int p);
    int WriteParag(int p);
    int WriteLine(int l);
    int WriteWord(int w);
    int WriteBlob(int b);
    int WriteGshapes();
    int WriteColors();
    int WritePost(int list);
    int WriteAltsZone(int z);
    int WriteAltsCell(int c);
    int WriteAltsLine(int l);
    int WriteAltsWord(int w);
    int WriteAltsBlob(int b);

    std::FILE* file_;
    const XmlAccess& a_;
    stt_infos* handle_ = nullptr;
    char buffer_[kLineBuffer]{};
    int error_ = 0;
};

// Opens the path, writes the document, closes it: 0; -1 when the path cannot be opened (nothing
// written); -2 when a write (or, for the alternatives, an accessor) failed; -3 when only the
// closing failed.
int xml_write_page(const XmlAccess& access, stt_infos* env, const char* path);
int xml_write_alternatives(const XmlAccess& access, stt_infos* env, const char* path);
