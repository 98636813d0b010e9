// PDF documents through libharu: each page is its picture (JPEG, JBIG2 or 1-bit) at the page's
// size in points, with the recognized words laid invisibly on their boxes in an embedded subset
// of a Unicode font, so that every word is found and selected where it stands.
#include "document_writers.h"
#include "internal.h"

#include <hpdf.h>
#include <hpdf_doc.h>
#include <hpdf_objects.h>
#include <hpdf_streams.h>

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <string>
#include <vector>

namespace Qune::detail {

namespace {

// Fonts of Debian packages the program depends on, tried in order.
constexpr std::array kTextFonts = {
    "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
    "/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf",
    "/usr/share/fonts/truetype/freefont/FreeSans.ttf",
};
// DejaVu Sans: ascent 0.928 and descent 0.236 of the em; a line's box spans both.
constexpr double kAscent = 0.928, kDescent = 0.236;

struct Errors {
    HPDF_STATUS first = HPDF_OK, detail = 0;
};

void onError(HPDF_STATUS error, HPDF_STATUS detail, void* data)
{
    auto* e = static_cast<Errors*>(data);
    if (e->first == HPDF_OK)
        e->first = error, e->detail = detail;
}

// The text layer's codes are Unicode code units (libharu's UTF-8 encoding over Identity-H), so
// the map from codes to text is the identity. libharu writes that map with begincidrange, which
// belongs to character-code maps, not to ToUnicode maps; viewers then copy and find nothing, or
// warn. Written here with bfrange, one range per high byte (a range may not cross one), the
// surrogate codes left out, at most 100 ranges a block.
std::string identityToUnicode()
{
    constexpr unsigned kSurrogatesFirst = 0xD8, kSurrogatesLast = 0xDF, kRangesPerBlock = 100;
    std::vector<unsigned> highs;
    for (unsigned high = 0; high <= 0xFF; ++high)
        if (high < kSurrogatesFirst || high > kSurrogatesLast)
            highs.push_back(high);
    std::string cmap = "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
                       "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
                       "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
                       "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n";
    char line[32];
    for (size_t first = 0; first < highs.size(); first += kRangesPerBlock) {
        const size_t n = std::min<size_t>(kRangesPerBlock, highs.size() - first);
        cmap += std::to_string(n) + " beginbfrange\n";
        for (size_t i = first; i < first + n; ++i) {
            std::snprintf(line, sizeof line, "<%02X00> <%02XFF> <%02X00>\n", highs[i], highs[i], highs[i]);
            cmap += line;
        }
        cmap += "endbfrange\n";
    }
    return cmap + "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
}

// Puts the identity map in place of the one libharu made for the font (or adds it).
void replaceToUnicode(HPDF_Doc pdf, HPDF_Font font)
{
    auto* fontDict = reinterpret_cast<HPDF_Dict>(font);
    auto cmap = static_cast<HPDF_Dict>(HPDF_Dict_GetItem(fontDict, "ToUnicode", HPDF_OCLASS_DICT));
    if (cmap && cmap->stream) {
        HPDF_MemStream_FreeData(cmap->stream);
        // A ToUnicode stream has no type, name or system information of its own.
        for (const char* key : {"Type", "CMapName", "CIDSystemInfo", "WMode"})
            HPDF_Dict_RemoveElement(cmap, key); // a missing key is no error
    } else {
        cmap = HPDF_DictStream_New(pdf->mmgr, pdf->xref);
        if (!cmap || HPDF_Dict_Add(fontDict, "ToUnicode", cmap) != HPDF_OK)
            return; // the document's error handler has the failure
    }
    HPDF_Stream_WriteStr(cmap->stream, identityToUnicode().c_str());
}

class Document {
public:
    Document() : pdf_(HPDF_New(onError, &errors_))
    {
        if (!pdf_)
            fail(QUNE_ERR_MEMORY, "The PDF writer cannot start");
    }
    ~Document() { HPDF_Free(pdf_); }
    Document(const Document&) = delete;
    Document& operator=(const Document&) = delete;
    HPDF_Doc get() const { return pdf_; }
    // osError: errno after a step that writes the file; libharu's own detail does not carry it.
    void check(const char* step, int osError = 0) const
    {
        if ((errors_.first == HPDF_FILE_IO_ERROR || errors_.first == HPDF_FILE_OPEN_ERROR) && osError)
            fail(QUNE_ERR_FILE, std::string("The PDF cannot be written: ") + writeFailureText(osError));
        if (errors_.first != HPDF_OK) {
            char code[48];
            std::snprintf(code, sizeof code, " (libharu error 0x%04X, %u)", unsigned(errors_.first), unsigned(errors_.detail));
            fail(QUNE_ERR_OUTPUT, std::string("The PDF cannot be written: ") + step + code);
        }
    }

private:
    Errors errors_;
    HPDF_Doc pdf_;
};

bool exists(const char* path)
{
    struct stat st {};
    return ::stat(path, &st) == 0 && S_ISREG(st.st_mode);
}

// libharu names only the filters it applies itself; the JBIG2 filter is written with the
// dictionary's other entries.
HPDF_STATUS jbig2Filter(HPDF_Dict, HPDF_Stream stream) { return HPDF_Stream_WriteStr(stream, "/Filter /JBIG2Decode\012"); }

// A 1-bit image XObject: the page's JBIG2 data as it is, or its rows (1 white, each row whole
// bytes) compressed with Flate.
HPDF_Image bitImage(HPDF_Doc pdf, const PreparedPage& page, bool jbig2)
{
    HPDF_Dict image = HPDF_DictStream_New(pdf->mmgr, pdf->xref);
    if (!image)
        return nullptr;
    image->header.obj_class |= HPDF_OSUBCLASS_XOBJECT;
    HPDF_STATUS ret = HPDF_Dict_AddName(image, "Type", "XObject");
    ret += HPDF_Dict_AddName(image, "Subtype", "Image");
    ret += HPDF_Dict_AddNumber(image, "Width", page.width);
    ret += HPDF_Dict_AddNumber(image, "Height", page.height);
    ret += HPDF_Dict_AddName(image, "ColorSpace", "DeviceGray");
    ret += HPDF_Dict_AddNumber(image, "BitsPerComponent", 1);
    if (jbig2)
        image->write_fn = jbig2Filter;
    if (ret != HPDF_OK)
        return nullptr;
    image->filter = jbig2 ? HPDF_STREAM_FILTER_NONE : HPDF_STREAM_FILTER_FLATE_DECODE;
    if (HPDF_Stream_Write(image->stream, page.data.data(), HPDF_UINT(page.data.size())) != HPDF_OK)
        return nullptr;
    return image;
}

void textLayer(HPDF_Page p, HPDF_Font font, const PageLayout& layout, double scale, double pageHeight)
{
    HPDF_Page_BeginText(p);
    HPDF_Page_SetTextRenderingMode(p, HPDF_INVISIBLE);
    auto line = [&](const Line& l) {
        const double height = std::max(1, l.box.height()) * scale;
        const double size = std::clamp(height / (kAscent + kDescent), 1.0, 300.0);
        const double baseline = pageHeight - l.box.bottom * scale + kDescent * size;
        for (const Word& w : l.words) {
            if (w.text.empty())
                continue;
            HPDF_Page_SetFontAndSize(p, font, HPDF_REAL(size));
            HPDF_Page_SetHorizontalScalling(p, 100);
            const double natural = HPDF_Page_TextWidth(p, w.text.c_str());
            const double wanted = std::max(1, w.box.width()) * scale;
            // libharu refuses a scaling outside its range, and with it the whole page: a word
            // on a box far wider or narrower than its text keeps the nearest scaling it takes.
            if (natural > 0)
                HPDF_Page_SetHorizontalScalling(p, HPDF_REAL(std::clamp(100.0 * wanted / natural, double(HPDF_MIN_HORIZONTALSCALING),
                                                                        double(HPDF_MAX_HORIZONTALSCALING))));
            HPDF_Page_TextOut(p, HPDF_REAL(w.box.left * scale), HPDF_REAL(baseline), w.text.c_str());
        }
    };
    for (const Block& b : layout.blocks) {
        for (const Paragraph& para : b.paragraphs)
            for (const Line& l : para.lines)
                line(l);
        for (const Cell& c : b.cells)
            for (const Paragraph& para : c.paragraphs)
                for (const Line& l : para.lines)
                    line(l);
    }
    HPDF_Page_EndText(p);
}

} // namespace

void writePdf(const std::vector<PreparedPage>& pages, const PdfOptions& options, const std::string& path)
{
    Document doc;
    HPDF_Doc pdf = doc.get();
    HPDF_SetCompressionMode(pdf, HPDF_COMP_ALL);
    HPDF_Font font = nullptr;
    if (options.textLayer) {
        const char* file = nullptr;
        for (const char* f : kTextFonts)
            if (exists(f)) {
                file = f;
                break;
            }
        if (!file)
            fail(QUNE_ERR_OUTPUT, "No font for the PDF's text layer was found (the DejaVu fonts are missing)");
        HPDF_UseUTFEncodings(pdf);
        const char* name = HPDF_LoadTTFontFromFile(pdf, file, HPDF_TRUE); // embedded, only the glyphs used
        font = name ? HPDF_GetFont(pdf, name, "UTF-8") : nullptr;
        doc.check("loading the text font");
        replaceToUnicode(pdf, font);
        doc.check("writing the text font's Unicode map");
    }
    HPDF_Outline root = nullptr;
    if (options.bookmarks)
        root = HPDF_CreateOutline(pdf, nullptr, "Pages", nullptr);
    for (size_t i = 0; i < pages.size(); ++i) {
        const PreparedPage& page = pages[i];
        const PageLayout& layout = page.layout;
        const double scale = 72.0 / std::max(1, layout.dpi);
        const double width = layout.width * scale, height = layout.height * scale;
        if (width < 3 || height < 3 || width > 14400 || height > 14400)
            fail(QUNE_ERR_OUTPUT, "Page " + std::to_string(i + 1) + " is too small or too large for a PDF page");
        HPDF_Page p = HPDF_AddPage(pdf);
        HPDF_Page_SetWidth(p, HPDF_REAL(width));
        HPDF_Page_SetHeight(p, HPDF_REAL(height));
        HPDF_Image image = nullptr;
        switch (page.picture) {
        case PreparedPage::Jpeg:
            image = HPDF_LoadJpegImageFromMem(pdf, page.data.data(), HPDF_UINT(page.data.size()));
            break;
        case PreparedPage::Jbig2:
        case PreparedPage::Bits:
            image = bitImage(pdf, page, page.picture == PreparedPage::Jbig2);
            break;
        case PreparedPage::None:
            break;
        }
        if (page.picture != PreparedPage::None && !image)
            fail(QUNE_ERR_OUTPUT, "The picture of page " + std::to_string(i + 1) + " cannot be placed in the PDF");
        if (image)
            HPDF_Page_DrawImage(p, image, 0, 0, HPDF_REAL(width), HPDF_REAL(height));
        if (font)
            textLayer(p, font, layout, scale, height);
        if (root) {
            const std::string title = "Page " + std::to_string(i + 1);
            HPDF_Outline entry = HPDF_CreateOutline(pdf, root, title.c_str(), nullptr);
            HPDF_Destination destination = HPDF_Page_CreateDestination(p);
            HPDF_Destination_SetFit(destination);
            HPDF_Outline_SetDestination(entry, destination);
        }
        doc.check(("writing page " + std::to_string(i + 1)).c_str());
    }
    errno = 0;
    HPDF_SaveToFile(pdf, path.c_str());
    doc.check("saving the file", errno);
}

} // namespace Qune::detail
