// The engine's XML documents. Every piece of output (a tag, an attribute, one character) is
// written at once; a failed write marks the document and writing goes on to the end, so the
// caller learns of it from the status. Values come from the accessors as they leave them.
#include "xml_writer.h"

#include "base/Utf8.h"

#include <algorithm>
#include <cstdarg>
#include <cstring>

namespace {

constexpr const char* kDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n";
constexpr uint32_t kReplacement = 0xFFFD;

bool is_high_surrogate(uint32_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool is_low_surrogate(uint32_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// What XML 1.0 lets a document hold: no C0 controls (the engine's texts show them as '~'),
// no lone surrogates, no U+FFFE or U+FFFF.
uint32_t legal(uint32_t c)
{
    if (c < 0x20)
        return '~';
    if ((c >= 0xD800 && c <= 0xDFFF) || c == 0xFFFE || c == 0xFFFF || c > 0x10FFFF)
        return kReplacement;
    return c;
}

} // namespace

// ---- Encoding ---------------------------------------------------------------------------------

int Xml::encode_code_point(uint32_t code, char* out)
{
    if (code == 0) {
        out[0] = 0;
        return 0;
    }
    code = legal(code);
    const char* escape = code == '"'    ? "&quot;"
                         : code == '\'' ? "&apos;"
                         : code == '&'  ? "&amp;"
                         : code == '<'  ? "&lt;"
                         : code == '>'  ? "&gt;"
                                        : nullptr;
    int n = 0;
    if (escape) {
        n = int(std::strlen(escape));
        std::memcpy(out, escape, size_t(n));
    } else {
        std::string bytes;
        common::append_utf8(char32_t(code), bytes);
        n = int(bytes.size());
        std::memcpy(out, bytes.data(), bytes.size());
    }
    out[n] = 0;
    return n;
}

int Xml::encode_utf8(uint16_t code, char* out) { return encode_code_point(code, out); }

int Xml::StrLength(const uint16_t* text)
{
    if (!text)
        return -1;
    int n = 0;
    while (text[n])
        ++n;
    return n;
}

// ---- Primitives -------------------------------------------------------------------------------

int Xml::put(const char* bytes, size_t n)
{
    if (n == 0)
        return 0;
    if (!file_ || std::fwrite(bytes, 1, n, file_) != n) {
        error_ = -1;
        return -1;
    }
    buffer_[0] = 0;
    return 0;
}

int Xml::printf_piece(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(buffer_, sizeof buffer_, format, args);
    va_end(args);
    if (n < 0) {
        error_ = -1;
        return -1;
    }
    return put(buffer_, std::min<size_t>(size_t(n), sizeof buffer_ - 1));
}

int Xml::XmlPrint() { return put(buffer_, std::strlen(buffer_)); }
int Xml::OpenAttrElem(const char* name) { return printf_piece("<%s", name); }
int Xml::OpenElem(const char* name) { return printf_piece("<%s>", name); }
int Xml::CloseAttr() { return put(">", 1); }
int Xml::CloseAttrNL() { return put(">\r\n", 3); }
int Xml::CloseAttrElem() { return put("/>\r\n", 4); }
int Xml::CloseElem(const char* name) { return printf_piece("</%s>\r\n", name); }
int Xml::PrintAttr(const char* name, int value) { return printf_piece(" %s=\"%d\"", name, value); }
int Xml::PrintAttr03d(const char* name, int value) { return printf_piece(" %s=\"%03d\"", name, value); }

int Xml::PrintAttr(const char* name, const char* text)
{
    int status = printf_piece(" %s=\"", name);
    // The value is taken as UTF-8: each well-formed sequence is escaped where markup needs it,
    // every byte that starts no well-formed sequence becomes U+FFFD.
    const auto* s = reinterpret_cast<const unsigned char*>(text ? text : "");
    char piece[8];
    while (*s) {
        uint32_t c = *s;
        int length = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
        bool ok = length > 0;
        if (length > 1) {
            c &= 0xFF >> (length + 1);
            for (int i = 1; i < length && ok; ++i) {
                if ((s[i] & 0xC0) != 0x80)
                    ok = false;
                else
                    c = (c << 6) | (s[i] & 0x3F);
            }
            // Overlong forms are not well formed.
            if (ok && ((length == 2 && c < 0x80) || (length == 3 && c < 0x800) || (length == 4 && c < 0x10000)))
                ok = false;
        }
        if (!ok) {
            c = kReplacement;
            length = 1;
        }
        if (put(piece, size_t(encode_code_point(c, piece))) < 0)
            status = -1;
        s += length;
    }
    if (put("\"", 1) < 0)
        status = -1;
    return status;
}

int Xml::PrintAttr(const char* name, uint16_t code)
{
    int status = printf_piece(" %s=\"", name);
    if (PrintUtf8(code) < 0)
        status = -1;
    if (put("\"", 1) < 0)
        status = -1;
    return status;
}

int Xml::PrintUtf8(uint16_t code)
{
    char piece[8];
    return put(piece, size_t(encode_utf8(code, piece)));
}

int Xml::PrintText(const uint16_t* text, int count)
{
    int status = 0;
    char piece[8];
    for (int i = 0; i < count && text[i]; ++i) {
        uint32_t c = text[i];
        if (is_high_surrogate(c) && i + 1 < count && is_low_surrogate(text[i + 1])) {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        }
        if (put(piece, size_t(encode_code_point(c, piece))) < 0)
            status = -1;
    }
    return status;
}

// ---- The page document ------------------------------------------------------------------------

int Xml::WriteRect(int (*coordinates)(stt_infos*, int, int*, int*, int*, int*), int index)
{
    int x0 = 0, x1 = 0, y0 = 0, y1 = 0;
    if (coordinates)
        coordinates(handle_, index, &x0, &x1, &y0, &y1);
    OpenAttrElem("R");
    PrintAttr("x", x0);
    PrintAttr("y", y0);
    PrintAttr("w", x1 - x0);
    PrintAttr("h", y1 - y0);
    return CloseAttrElem();
}

namespace {
// A value through an accessor of the form (handle, index, int*), 0 when there is no accessor.
template <class F>
int got(F f, stt_infos* h, int i)
{
    int v = 0;
    if (f)
        f(h, i, &v);
    return v;
}
template <class F>
int got0(F f, stt_infos* h)
{
    int v = 0;
    if (f)
        f(h, &v);
    return v;
}
template <class F>
int call(F f, stt_infos* h, int i)
{
    return f ? f(h, i) : -1;
}
template <class F>
int first(F f, stt_infos* h)
{
    return f ? f(h) : -1;
}
} // namespace

int Xml::WritePageAttr()
{
    int height = 0, width = 0;
    if (a_.vek_get_page_size)
        a_.vek_get_page_size(handle_, &height, &width);
    OpenAttrElem("PAGE");
    PrintAttr("langid", got0(a_.vek_get_page_language, handle_));
    PrintAttr("resolution", got0(a_.vek_get_page_resolution, handle_));
    PrintAttr("height", height);
    PrintAttr("width", width);
    PrintAttr("tmargin", got0(a_.vek_get_page_margin_top, handle_));
    PrintAttr("lmargin", got0(a_.vek_get_page_margin_left, handle_));
    PrintAttr("bmargin", got0(a_.vek_get_page_margin_bottom, handle_));
    PrintAttr("rmargin", got0(a_.vek_get_page_margin_right, handle_));
    return CloseAttr();
}

int Xml::WriteStyles()
{
    for (int s = first(a_.vek_get_pstyle_first, handle_); s >= 0; s = call(a_.vek_get_pstyle_next, handle_, s)) {
        OpenAttrElem("STYLE");
        PrintAttr("id", s);
        PrintAttr("align", got(a_.vek_get_pstyle_text_align, handle_, s));
        PrintAttr("indent", got(a_.vek_get_pstyle_text_indent, handle_, s));
        PrintAttr("lmargin", got(a_.vek_get_pstyle_margin_left, handle_, s));
        PrintAttr("rmargin", got(a_.vek_get_pstyle_margin_right, handle_, s));
        PrintAttr("tmargin", got(a_.vek_get_pstyle_margin_top, handle_, s));
        PrintAttr("bmargin", got(a_.vek_get_pstyle_margin_bottom, handle_, s));
        PrintAttr("lheight", got(a_.vek_get_pstyle_line_height, handle_, s));
        PrintAttr("font", got(a_.vek_get_pstyle_font, handle_, s));
        PrintAttr("bcolor", got(a_.vek_get_pstyle_bcolor, handle_, s));
        PrintAttr("fcolor", got(a_.vek_get_pstyle_fcolor, handle_, s));
        CloseAttr();
        for (int t = call(a_.vek_get_pstyle_first_partab, handle_, s); t >= 0;
             t = call(a_.vek_get_partab_next_in_pstyle, handle_, t)) {
            OpenAttrElem("TAB");
            PrintAttr("id", t);
            PrintAttr("w", got(a_.vek_get_partab_width, handle_, t));
            PrintAttr("value", got(a_.vek_get_partab_value, handle_, t));
            PrintAttr("align", got(a_.vek_get_partab_align, handle_, t));
            PrintAttr("lpad", got(a_.vek_get_partab_padding_left, handle_, t));
            PrintAttr("rpad", got(a_.vek_get_partab_padding_right, handle_, t));
            PrintAttr("leader", got(a_.vek_get_partab_leader, handle_, t));
            CloseAttr();
            CloseElem("TAB");
        }
        CloseElem("STYLE");
    }
    return error_;
}

int Xml::WriteFonts()
{
    for (int f = first(a_.vek_get_font_first, handle_); f >= 0; f = call(a_.vek_get_font_next, handle_, f)) {
        OpenAttrElem("FONT");
        PrintAttr("id", f);
        PrintAttr("tface", got(a_.vek_get_font_typeface, handle_, f));
        PrintAttr("ps", got(a_.vek_get_font_size, handle_, f));
        PrintAttr("stretch", got(a_.vek_get_font_stretch, handle_, f));
        CloseAttr();
        CloseElem("FONT");
    }
    return error_;
}

int Xml::WriteTypefaces()
{
    for (int t = first(a_.vek_get_typeface_first, handle_); t >= 0; t = call(a_.vek_get_typeface_next, handle_, t)) {
        OpenAttrElem("TYPEFACE");
        PrintAttr("id", t);
        PrintAttr("psname", a_.vek_get_typeface_font_name ? a_.vek_get_typeface_font_name(handle_, t) : nullptr);
        PrintAttr("familyName", a_.vek_get_typeface_family_name ? a_.vek_get_typeface_family_name(handle_, t) : nullptr);
        PrintAttr("weight", got(a_.vek_get_typeface_weight, handle_, t));
        PrintAttr("style", got(a_.vek_get_typeface_style, handle_, t));
        PrintAttr("asian", got(a_.vek_get_typeface_asian, handle_, t));
        CloseAttr();
        for (int g = call(a_.vek_get_typeface_first_glyph, handle_, t); g >= 0;
             g = call(a_.vek_get_glyph_next_in_typeface, handle_, g)) {
            uint16_t code = 0;
            if (a_.vek_get_glyph_unicode)
                a_.vek_get_glyph_unicode(handle_, g, &code);
            OpenElem("GLYPH");
            PrintUtf8(code);
            CloseElem("GLYPH");
        }
        CloseElem("TYPEFACE");
    }
    return error_;
}

int Xml::WriteCStyles()
{
    for (int s = first(a_.vek_get_cellstyle_first, handle_); s >= 0; s = call(a_.vek_get_cellstyle_next, handle_, s)) {
        const int font = got(a_.vek_get_cellstyle_font, handle_, s);
        OpenAttrElem("CSTYLE");
        PrintAttr("id", s);
        PrintAttr("align", got(a_.vek_get_cellstyle_align, handle_, s));
        PrintAttr("va", got(a_.vek_get_cellstyle_valign, handle_, s));
        PrintAttr("lmargin", got(a_.vek_get_cellstyle_padding_left, handle_, s));
        PrintAttr("rmargin", got(a_.vek_get_cellstyle_padding_right, handle_, s));
        PrintAttr("cb", got(a_.vek_get_cellstyle_border, handle_, s));
        PrintAttr("font", font == -1 ? 0 : font);
        PrintAttr("bcolor", call(a_.vek_get_cellstyle_bcolor, handle_, s));
        PrintAttr("lw", got(a_.vek_get_cellstyle_border_width_left, handle_, s));
        PrintAttr("rw", got(a_.vek_get_cellstyle_border_width_right, handle_, s));
        PrintAttr("tw", got(a_.vek_get_cellstyle_border_width_top, handle_, s));
        PrintAttr("bw", got(a_.vek_get_cellstyle_border_width_bottom, handle_, s));
        PrintAttr("lc", call(a_.vek_get_cellstyle_border_color_left, handle_, s));
        PrintAttr("rc", call(a_.vek_get_cellstyle_border_color_right, handle_, s));
        PrintAttr("tc", call(a_.vek_get_cellstyle_border_color_top, handle_, s));
        PrintAttr("bc", call(a_.vek_get_cellstyle_border_color_bottom, handle_, s));
        CloseAttr();
        CloseElem("CSTYLE");
    }
    return error_;
}

// The post attribute: the number suffix of the list, 0 when there is none.
int Xml::WritePost(int list)
{
    uint16_t post = 0;
    if (list >= 0 && a_.vek_get_list_number_post)
        a_.vek_get_list_number_post(handle_, list, &post);
    return post ? PrintAttr("post", post) : PrintAttr("post", 0);
}

int Xml::WriteLists()
{
    for (int l = first(a_.vek_get_list_first, handle_); l >= 0; l = call(a_.vek_get_list_next, handle_, l)) {
        OpenAttrElem("LIST");
        PrintAttr("id", l);
        PrintAttr("type", got(a_.vek_get_list_type, handle_, l));
        PrintAttr("style", got(a_.vek_get_list_style, handle_, l));
        PrintAttr("start", got(a_.vek_get_list_number_start, handle_, l));
        WritePost(l);
        CloseAttr();
        WriteRect(a_.vek_get_list_coordinates, l);
        CloseElem("LIST");
    }
    return error_;
}

int Xml::WriteSection(int s)
{
    const int firstZone = call(a_.vek_get_section_first_zone, handle_, s);
    OpenAttrElem("SECT");
    PrintAttr("first", firstZone != -1 ? 1 : 0);
    CloseAttr();
    WriteRect(a_.vek_get_section_coordinates, s);
    for (int z = firstZone; z >= 0; z = call(a_.vek_get_zone_next_in_section, handle_, z))
        WriteZone(z);
    for (int c = call(a_.vek_get_section_first_column, handle_, s); c >= 0;
         c = call(a_.vek_get_column_next_in_section, handle_, c))
        WriteColumn(c);
    return CloseElem("SECT");
}

int Xml::WriteColumn(int c)
{
    OpenElem("COL");
    WriteRect(a_.vek_get_column_coordinates, c);
    for (int z = call(a_.vek_get_column_first_zone, handle_, c); z >= 0;
         z = call(a_.vek_get_zone_next_in_column, handle_, z))
        WriteZone(z);
    return CloseElem("COL");
}

// The rectangle, the text distances and the sides every kind of zone starts with.
int Xml::WriteZoneCommon(int z)
{
    WriteRect(a_.vek_get_zone_new_coordinates, z);
    int x0 = 0, x1 = 0, y0 = 0, y1 = 0;
    if (a_.vek_get_zone_text_distances)
        a_.vek_get_zone_text_distances(handle_, z, &x0, &x1, &y0, &y1);
    OpenAttrElem("TDISTANCE");
    PrintAttr("x0", x0);
    PrintAttr("x1", x1);
    PrintAttr("y0", y0);
    PrintAttr("y1", y1);
    CloseAttrElem();
    for (int s = call(a_.vek_get_zone_first_side, handle_, z); s >= 0; s = call(a_.vek_get_side_next_in_zone, handle_, s)) {
        int y = 0, sx0 = 0, sx1 = 0;
        if (a_.vek_get_side_coordinates)
            a_.vek_get_side_coordinates(handle_, s, &y, &sx0, &sx1);
        OpenAttrElem("SIDE");
        PrintAttr("y", y);
        PrintAttr("x0", sx0);
        PrintAttr("x1", sx1);
        CloseAttr();
        CloseElem("SIDE");
    }
    return error_;
}

int Xml::WriteZone(int z)
{
    OpenAttrElem("ZONE");
    PrintAttr("id", z);
    PrintAttr("order", got(a_.vek_get_zone_order, handle_, z));
    CloseAttr();
    switch (got(a_.vek_get_zone_type, handle_, z)) {
    case 0:
        OpenAttrElem("TEXT");
        PrintAttr("dir", got(a_.vek_get_zone_text_direction, handle_, z));
        CloseAttr();
        WriteZoneCommon(z);
        for (int p = call(a_.vek_get_zone_first_fparag, handle_, z); p >= 0;
             p = call(a_.vek_get_fparag_next_in_zone, handle_, p))
            WriteFParag(p);
        CloseElem("TEXT");
        break;
    case 1:
        OpenElem("IMG");
        WriteZoneCommon(z);
        CloseElem("IMG");
        break;
    case 2:
        OpenAttrElem("TABLE");
        PrintAttr("nc", got(a_.vek_get_table_ncols, handle_, z));
        PrintAttr("nr", got(a_.vek_get_table_nrows, handle_, z));
        PrintAttr("dir", got(a_.vek_get_zone_text_direction, handle_, z));
        CloseAttr();
        WriteZoneCommon(z);
        for (int c = call(a_.vek_get_zone_first_child, handle_, z); c >= 0; c = call(a_.vek_get_cell_next_in_zone, handle_, c))
            WriteCell(c);
        CloseElem("TABLE");
        break;
    case 3: {
        const int b = call(a_.vek_get_zone_first_child, handle_, z);
        OpenAttrElem("BARCODE");
        PrintAttr("font", got(a_.vek_get_barcode_font, handle_, b));
        CloseAttr();
        WriteZoneCommon(z);
        const uint16_t* text = nullptr;
        if (a_.vek_get_barcode_decode)
            a_.vek_get_barcode_decode(handle_, b, &text);
        OpenElem("S");
        if (text)
            PrintText(text, 1 << 16);
        CloseElem("S");
        CloseElem("BARCODE");
        break;
    }
    default:
        // A zone of no known type: its element is closed empty, so the document stays whole.
        break;
    }
    return CloseElem("ZONE");
}

int Xml::WriteCell(int c)
{
    int cIndex = 0, cSpan = 0, rIndex = 0, rSpan = 0;
    uint8_t border = 0;
    if (a_.vek_get_cell_cols)
        a_.vek_get_cell_cols(handle_, c, &cIndex, &cSpan);
    if (a_.vek_get_cell_rows)
        a_.vek_get_cell_rows(handle_, c, &rIndex, &rSpan);
    if (a_.vek_get_cell_border)
        a_.vek_get_cell_border(handle_, c, &border);
    const int style = call(a_.vek_get_cell_style, handle_, c);
    OpenAttrElem("CELL");
    PrintAttr("id", c);
    PrintAttr("cstyle", style);
    PrintAttr("cIndex", cIndex);
    PrintAttr("cSpan", cSpan);
    PrintAttr("rIndex", rIndex);
    PrintAttr("rSpan", rSpan);
    PrintAttr("va", got(a_.vek_get_cellstyle_valign, handle_, style));
    PrintAttr("bStyle", int(border));
    CloseAttr();
    WriteRect(a_.vek_get_cell_coordinates, c);
    for (int l = call(a_.vek_get_cell_first_line, handle_, c); l >= 0; l = call(a_.vek_get_line_next_in_parent, handle_, l))
        WriteLine(l);
    return CloseElem("CELL");
}

int Xml::WriteParagHead(const char* element, int p, const ParagAccess& access)
{
    const int list = call(access.list, handle_, p);
    OpenAttrElem(element);
    PrintAttr("style", call(access.pstyle, handle_, p));
    PrintAttr("list", list);
    WritePost(list);
    PrintAttr("type", got(access.type, handle_, p));
    CloseAttr();
    return WriteRect(access.coordinates, p);
}

int Xml::WriteFParag(int p)
{
    WriteParagHead("FP", p,
        { a_.vek_get_fparag_pstyle, a_.vek_get_fparag_list, a_.vek_get_fparag_type, a_.vek_get_fparag_coordinates });
    for (int q = call(a_.vek_get_fparag_first_parag, handle_, p); q >= 0;
         q = call(a_.vek_get_parag_next_in_fparag, handle_, q))
        WriteParag(q);
    return CloseElem("FP");
}

int Xml::WriteParag(int p)
{
    WriteParagHead("P", p,
        { a_.vek_get_parag_pstyle, a_.vek_get_parag_list, a_.vek_get_parag_type, a_.vek_get_parag_coordinates });
    for (int l = call(a_.vek_get_parag_first_line, handle_, p); l >= 0; l = call(a_.vek_get_line_next_in_parag, handle_, l))
        WriteLine(l);
    return CloseElem("P");
}

int Xml::WriteLine(int l)
{
    OpenAttrElem("L");
    PrintAttr("id", l);
    PrintAttr("baseline", got(a_.vek_get_line_origin_y, handle_, l));
    CloseAttr();
    WriteRect(a_.vek_get_line_coordinates, l);
    for (int w = call(a_.vek_get_line_first_word, handle_, l); w >= 0; w = call(a_.vek_get_word_next_in_line, handle_, w))
        WriteWord(w);
    return CloseElem("L");
}

int Xml::WriteWord(int w)
{
    OpenAttrElem("W");
    PrintAttr("id", w);
    PrintAttr("tab", call(a_.vek_get_word_first_partab, handle_, w));
    PrintAttr("ntabs", got(a_.vek_get_word_npartabs, handle_, w));
    PrintAttr("hyperlink", got(a_.vek_get_word_hyperlink, handle_, w));
    CloseAttr();
    WriteRect(a_.vek_get_word_coordinates, w);
    OpenElem("BLOBS");
    for (int b = call(a_.vek_get_word_first_blob, handle_, w); b >= 0; b = call(a_.vek_get_blob_next_in_word, handle_, b))
        WriteBlob(b);
    CloseElem("BLOBS");
    return CloseElem("W");
}

int Xml::WriteBlob(int b)
{
    const int sub = call(a_.vek_get_blob_subscript, handle_, b), sup = call(a_.vek_get_blob_supscript, handle_, b);
    OpenAttrElem("B");
    PrintAttr("id", b);
    PrintAttr("b", call(a_.vek_get_blob_bold, handle_, b));
    PrintAttr("i", call(a_.vek_get_blob_italic, handle_, b));
    PrintAttr("uline", call(a_.vek_get_blob_underline, handle_, b));
    PrintAttr("dcap", call(a_.vek_get_blob_dropcap, handle_, b));
    PrintAttr("font", call(a_.vek_get_blob_font, handle_, b));
    PrintAttr("baseline", got(a_.vek_get_blob_origin_y, handle_, b));
    PrintAttr("vposition", sub < 0 || sup < 0 ? -1 : (sub | (sup << 1)));
    PrintAttr("fcolor", call(a_.vek_get_blob_fcolor, handle_, b));
    PrintAttr("bcolor", call(a_.vek_get_blob_bcolor, handle_, b));
    PrintAttr("dir", got(a_.vek_get_blob_dir, handle_, b));
    CloseAttr();
    WriteRect(a_.vek_get_blob_coordinates, b);
    uint16_t text[kBlobText + 1]{};
    if (a_.vek_get_blob_solution)
        a_.vek_get_blob_solution(handle_, uint16_t(b), text);
    text[kBlobText] = 0;
    if (!text[0])
        text[0] = kReject;
    OpenElem("S");
    PrintText(text, kWrittenCodes);
    CloseElem("S");
    return CloseElem("B");
}

int Xml::WriteGshapes()
{
    for (int g = first(a_.vek_get_gshape_first, handle_); g >= 0; g = call(a_.vek_get_gshape_next, handle_, g)) {
        int xc = 0, yc = 0, h = 0, w = 0;
        if (a_.vek_get_gshape_center)
            a_.vek_get_gshape_center(handle_, g, &xc, &yc);
        if (a_.vek_get_gshape_dim)
            a_.vek_get_gshape_dim(handle_, g, &h, &w);
        OpenAttrElem("GSHAPE");
        PrintAttr("id", g);
        PrintAttr("type", got(a_.vek_get_gshape_type, handle_, g));
        PrintAttr("xc", xc);
        PrintAttr("yc", yc);
        PrintAttr("h", h);
        PrintAttr("w", w);
        PrintAttr("color", call(a_.vek_get_gshape_color, handle_, g));
        CloseAttrElem();
    }
    return error_;
}

int Xml::WriteColors()
{
    for (int c = first(a_.vek_get_color_first, handle_); c >= 0; c = call(a_.vek_get_color_next, handle_, c)) {
        uint8_t r = 0, g = 0, b = 0;
        if (a_.vek_get_color_rgb)
            a_.vek_get_color_rgb(handle_, c, &r, &g, &b);
        OpenAttrElem("COLOR");
        PrintAttr("id", c);
        PrintAttr("red", int(r));
        PrintAttr("green", int(g));
        PrintAttr("blue", int(b));
        CloseAttrElem();
    }
    return error_;
}

int Xml::Write()
{
    error_ = 0;
    put(kDeclaration, std::strlen(kDeclaration));
    WritePageAttr();
    WriteStyles();
    WriteFonts();
    WriteTypefaces();
    WriteCStyles();
    WriteLists();
    for (int s = first(a_.vek_get_section_first, handle_); s >= 0; s = call(a_.vek_get_section_next, handle_, s))
        WriteSection(s);
    WriteGshapes();
    WriteColors();
    CloseElem("PAGE");
    return error_;
}

// ---- The alternatives document ----------------------------------------------------------------

int Xml::WriteAlts()
{
    error_ = 0;
    put(kDeclaration, std::strlen(kDeclaration));
    OpenElem("PAGE");
    for (int z = first(a_.vek_get_zone_first, handle_); z >= 0; z = call(a_.vek_get_zone_next, handle_, z))
        WriteAltsZone(z);
    CloseElem("PAGE");
    return error_;
}

int Xml::WriteAltsZone(int z)
{
    const int type = got(a_.vek_get_zone_type, handle_, z);
    OpenAttrElem("ZONE");
    PrintAttr("ZoneID", z);
    PrintAttr("TYPE", type);
    CloseAttrNL();
    if (type == 2) {
        for (int c = call(a_.vek_get_zone_first_child, handle_, z); c >= 0; c = call(a_.vek_get_cell_next_in_zone, handle_, c))
            WriteAltsCell(c);
    } else if (type == 0) {
        for (int l = call(a_.vek_get_zone_first_child, handle_, z); l >= 0;
             l = call(a_.vek_get_line_next_in_parent, handle_, l))
            WriteAltsLine(l);
    }
    return CloseElem("ZONE");
}

int Xml::WriteAltsCell(int c)
{
    OpenAttrElem("CELL");
    PrintAttr("CellID", c);
    CloseAttrNL();
    for (int l = call(a_.vek_get_cell_first_line, handle_, c); l >= 0; l = call(a_.vek_get_line_next_in_parent, handle_, l))
        WriteAltsLine(l);
    return CloseElem("CELL");
}

int Xml::WriteAltsLine(int l)
{
    OpenAttrElem("L");
    PrintAttr("LineID", l);
    CloseAttrNL();
    for (int w = call(a_.vek_get_line_first_word, handle_, l); w >= 0; w = call(a_.vek_get_word_next_in_line, handle_, w))
        WriteAltsWord(w);
    return CloseElem("L");
}

namespace {
// Alternative 0 of a blob, or the reject code alone when it has none.
void first_alternative(const XmlAccess& a, stt_infos* h, int b, uint16_t* text, int capacity)
{
    uint16_t sum = 0, ocr = 0, typ = 0, lic = 0;
    text[0] = 0;
    if (!a.vek_get_blob_context_alternative || a.vek_get_blob_context_alternative(h, b, 0, text, &sum, &ocr, &typ, &lic) < 0)
        text[0] = 0;
    text[capacity] = 0;
    if (!text[0])
        text[0] = Xml::kReject, text[1] = 0;
}
} // namespace

int Xml::WriteAltsWord(int w)
{
    OpenAttrElem("W");
    PrintAttr("WordID", w);
    printf_piece(" %s=\"", "BestSol");
    for (int b = call(a_.vek_get_word_first_blob, handle_, w); b >= 0; b = call(a_.vek_get_blob_next_in_word, handle_, b)) {
        uint16_t text[kBlobText + 1]{};
        first_alternative(a_, handle_, b, text, kBlobText);
        PrintText(text, kWrittenCodes);
    }
    put("\"", 1);
    CloseAttrNL();
    for (int b = call(a_.vek_get_word_first_blob, handle_, w); b >= 0; b = call(a_.vek_get_blob_next_in_word, handle_, b))
        WriteAltsBlob(b);
    return CloseElem("W");
}

int Xml::WriteAltsBlob(int b)
{
    uint16_t text[kBlobText + 1]{};
    first_alternative(a_, handle_, b, text, kBlobText);
    OpenAttrElem("B");
    PrintAttr("BlobID", b);
    printf_piece(" %s=\"", "FirstSol");
    PrintText(text, kBlobText);
    put("\"", 1);
    CloseAttrNL();

    const int n = call(a_.vek_get_blob_nbr_context_alternatives, handle_, b);
    if (n < 0)
        error_ = -1;
    for (int j = 0; j < n; ++j) {
        uint16_t alt[kBlobText + 1]{};
        uint16_t sum = 0, ocr = 0, typ = 0, lic = 0;
        const int read = a_.vek_get_blob_context_alternative
                             ? a_.vek_get_blob_context_alternative(handle_, b, j, alt, &sum, &ocr, &typ, &lic)
                             : -1;
        alt[kBlobText] = 0;
        if (read < 0) {
            error_ = -1;
            // A well-formed marker in place of the alternative that could not be read.
            OpenAttrElem("Error");
            PrintAttr("AltID", j);
            CloseAttr();
            put("Error when read from alternatives", 33);
            CloseElem("Error");
            continue;
        }
        OpenAttrElem("A");
        PrintAttr03d("wsum", sum);
        PrintAttr03d("wocr", ocr);
        PrintAttr03d("wtyp", typ);
        PrintAttr03d("wlic", lic);
        CloseAttr();
        PrintText(alt, kWrittenCodes);
        CloseElem("A");
    }
    const int lex = call(a_.vek_get_blob_is_in_lexicon, handle_, b);
    if (lex < 0)
        error_ = -1;
    OpenAttrElem("LIC");
    PrintAttr("lex", lex);
    CloseAttr();
    CloseElem("LIC");
    return CloseElem("B");
}

// ---- Entry points -----------------------------------------------------------------------------

namespace {
template <class W>
int write_file(const XmlAccess& access, stt_infos* env, const char* path, W write)
{
    if (!path)
        return -1;
    std::FILE* file = std::fopen(path, "wb");
    if (!file)
        return -1;
    int status = 0;
    {
        Xml xml(file, access);
        xml.SetVekHandle(env);
        status = write(xml) < 0 ? -2 : 0;
    }
    // A full disk shows when the buffered bytes go out.
    if (std::fflush(file) != 0)
        status = -2;
    if (std::fclose(file) != 0 && status == 0)
        status = -3;
    return status;
}
} // namespace

int xml_write_page(const XmlAccess& access, stt_infos* env, const char* path)
{
    return write_file(access, env, path, [](Xml& x) { return x.Write(); });
}

int xml_write_alternatives(const XmlAccess& access, stt_infos* env, const char* path)
{
    return write_file(access, env, path, [](Xml& x) { return x.WriteAlts(); });
}
