// Text, Word and Excel documents of recognized pages. Word files are OOXML parts written as
// text and stored through libzip; Excel files are written by libxlsxwriter.
#include "document_writers.h"
#include "internal.h"

#include <xlsxwriter.h>
#include <zip.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace Qune::detail {

std::string xmlEscaped(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default:
            // Control characters other than tab and line ends have no place in XML 1.0.
            if (c < 0x20 && c != '\t' && c != '\n' && c != '\r')
                break;
            out += char(c);
        }
    }
    return out;
}

bool plainNumber(const std::string& text, double& value)
{
    if (text.empty() || text.size() > 30)
        return false;
    size_t i = text[0] == '-' || text[0] == '+' ? 1 : 0;
    bool digits = false, point = false;
    for (; i < text.size(); ++i) {
        if (std::isdigit(static_cast<unsigned char>(text[i])))
            digits = true;
        else if (text[i] == '.' && !point)
            point = true;
        else
            return false;
    }
    if (!digits)
        return false;
    value = std::strtod(text.c_str(), nullptr);
    return true;
}

// ---- Text ------------------------------------------------------------------------------------

void writeText(const std::vector<PreparedPage>& pages, bool mergeLines, const std::string& path)
{
    std::string text;
    for (size_t i = 0; i < pages.size(); ++i) {
        if (i)
            text += '\f';
        text += pageText(pages[i].layout, mergeLines);
    }
    std::FILE* f = std::fopen(path.c_str(), "wb");
    int err = f ? 0 : errno;
    if (f && std::fwrite(text.data(), 1, text.size(), f) != text.size())
        err = errno ? errno : EIO;
    if (f && std::fclose(f) != 0 && !err)
        err = errno;
    if (err)
        fail(QUNE_ERR_FILE, "The text document cannot be written: " + writeFailureText(err));
}

// ---- Word ------------------------------------------------------------------------------------

namespace {

constexpr const char* kContentTypes =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
    "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
    "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
    "<Override PartName=\"/word/document.xml\" "
    "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/>"
    "</Types>";
constexpr const char* kPackageRelationships =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Id=\"rId1\" "
    "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
    "Target=\"word/document.xml\"/>"
    "</Relationships>";
constexpr const char* kDocumentRelationships =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"/>";
// A fixed time for the archive's entries: the same pages give the same file.
constexpr time_t kEntryTime = 946684800; // 2000-01-01

// Page sizes in twentieths of a point.
struct PageSize {
    int width, height;
};
PageSize wordPageSize(int documentSize, const PageLayout& first)
{
    switch (documentSize) {
    case 1: return {12240, 15840}; // Letter
    case 2: return {12240, 20160}; // Legal
    case 11: return {8391, 11906}; // A5
    case 0:
        if (first.width > 0 && first.height > 0 && first.dpi > 0)
            return {int(first.width * 1440.0 / first.dpi), int(first.height * 1440.0 / first.dpi)};
        [[fallthrough]];
    default: return {11906, 16838}; // A4
    }
}

void paragraphXml(std::string& xml, const Paragraph& p, bool mergeLines)
{
    std::string runs;
    if (mergeLines) {
        PageLayout one;
        one.blocks.push_back({Block::Text, {}, {p}, 0, 0, {}});
        std::string t = pageText(one, true);
        while (!t.empty() && t.back() == '\n')
            t.pop_back();
        runs = "<w:r><w:t xml:space=\"preserve\">" + xmlEscaped(t) + "</w:t></w:r>";
    } else {
        bool first = true;
        runs = "<w:r>";
        for (const Line& l : p.lines) {
            if (!first)
                runs += "<w:br/>";
            first = false;
            runs += "<w:t xml:space=\"preserve\">" + xmlEscaped(l.text()) + "</w:t>";
        }
        runs += "</w:r>";
    }
    xml += "<w:p>" + runs + "</w:p>";
}

std::string documentXml(const std::vector<PreparedPage>& pages, const DocxOptions& options)
{
    std::string xml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
        "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:body>";
    for (size_t i = 0; i < pages.size(); ++i) {
        if (i)
            xml += "<w:p><w:r><w:br w:type=\"page\"/></w:r></w:p>";
        for (const Block& b : pages[i].layout.blocks) {
            if (b.kind == Block::Text) {
                for (const Paragraph& p : b.paragraphs)
                    paragraphXml(xml, p, options.mergeLines);
                continue;
            }
            if (b.rows < 1 || b.columns < 1)
                continue;
            xml += "<w:tbl><w:tblPr><w:tblBorders>";
            for (const char* side : {"top", "left", "bottom", "right", "insideH", "insideV"})
                xml += std::string("<w:") + side + " w:val=\"single\" w:sz=\"4\"/>";
            xml += "</w:tblBorders></w:tblPr><w:tblGrid>";
            for (int32_t c = 0; c < b.columns; ++c)
                xml += "<w:gridCol w:w=\"" + std::to_string(std::max(400, 9600 / b.columns)) + "\"/>";
            xml += "</w:tblGrid>";
            std::vector<std::vector<const Cell*>> grid(size_t(b.rows), std::vector<const Cell*>(size_t(b.columns), nullptr));
            for (const Cell& c : b.cells)
                grid[size_t(c.row)][size_t(c.column)] = &c;
            for (const auto& row : grid) {
                xml += "<w:tr>";
                for (const Cell* c : row) {
                    xml += "<w:tc>";
                    bool any = false;
                    if (c)
                        for (const Paragraph& p : c->paragraphs)
                            paragraphXml(xml, p, options.mergeLines), any = true;
                    if (!any)
                        xml += "<w:p/>"; // a cell holds at least one paragraph
                    xml += "</w:tc>";
                }
                xml += "</w:tr>";
            }
            xml += "</w:tbl><w:p/>";
        }
    }
    const PageSize size = wordPageSize(options.documentSize, pages.empty() ? PageLayout{} : pages.front().layout);
    xml += "<w:sectPr><w:pgSz w:w=\"" + std::to_string(size.width) + "\" w:h=\"" + std::to_string(size.height) +
           "\"/><w:pgMar w:top=\"1134\" w:right=\"1134\" w:bottom=\"1134\" w:left=\"1134\" w:header=\"567\" "
           "w:footer=\"567\" w:gutter=\"0\"/></w:sectPr></w:body></w:document>";
    return xml;
}

// libzip's failure: a system error (a full disk) as a file error in the words the other writers
// use, anything else as libzip says it.
[[noreturn]] void failZip(zip_t* zip)
{
    zip_error_t* e = zip_get_error(zip);
    if (zip_error_system_type(e) == ZIP_ET_SYS && zip_error_code_system(e) != 0)
        fail(QUNE_ERR_FILE, "The Word document cannot be written: " + writeFailureText(zip_error_code_system(e)));
    fail(QUNE_ERR_OUTPUT, std::string("The Word document cannot be written: ") + zip_strerror(zip));
}

struct ZipCloser {
    void operator()(zip_t* z) const { zip_discard(z); }
};

} // namespace

void writeDocx(const std::vector<PreparedPage>& pages, const DocxOptions& options, const std::string& path)
{
    const std::vector<std::pair<const char*, std::string>> parts = {
        {"[Content_Types].xml", kContentTypes},
        {"_rels/.rels", kPackageRelationships},
        {"word/_rels/document.xml.rels", kDocumentRelationships},
        {"word/document.xml", documentXml(pages, options)},
    };
    int error = 0;
    std::unique_ptr<zip_t, ZipCloser> zip(zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error));
    if (!zip)
        fail(QUNE_ERR_OUTPUT, "The Word document cannot be written (libzip error " + std::to_string(error) + ")");
    for (const auto& [name, data] : parts) {
        zip_source_t* source = zip_source_buffer(zip.get(), data.data(), data.size(), 0);
        const zip_int64_t index = source ? zip_file_add(zip.get(), name, source, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE) : -1;
        if (index < 0) {
            if (source)
                zip_source_free(source);
            failZip(zip.get());
        }
        zip_file_set_mtime(zip.get(), zip_uint64_t(index), kEntryTime, 0);
    }
    // The buffers stay alive until the archive is written here.
    if (zip_close(zip.get()) != 0)
        failZip(zip.get());
    zip.release();
}

// ---- Excel -----------------------------------------------------------------------------------

namespace {

struct WorkbookCloser {
    void operator()(lxw_workbook* w) const { workbook_close(w); }
};

void cellInto(lxw_worksheet* sheet, lxw_row_t row, lxw_col_t column, const std::string& text, bool numbers)
{
    double value = 0;
    if (text.empty())
        return;
    if (numbers && plainNumber(text, value))
        worksheet_write_number(sheet, row, column, value, nullptr);
    else
        worksheet_write_string(sheet, row, column, text.c_str(), nullptr);
}

} // namespace

void writeXlsx(const std::vector<PreparedPage>& pages, const XlsxOptions& options, const std::string& path)
{
    lxw_workbook_options settings{};
    settings.constant_memory = LXW_FALSE;
    settings.use_zip64 = LXW_FALSE;
    lxw_workbook* workbook = workbook_new_opt(path.c_str(), &settings);
    if (!workbook)
        fail(QUNE_ERR_OUTPUT, "The Excel document cannot be started");
    std::unique_ptr<lxw_workbook, WorkbookCloser> guard(workbook);
    int sheets = 0;
    auto newSheet = [&](const std::string& name) {
        ++sheets;
        lxw_worksheet* sheet = workbook_add_worksheet(workbook, name.c_str());
        if (!sheet)
            fail(QUNE_ERR_OUTPUT, "The Excel document cannot take the sheet " + name);
        return sheet;
    };
    for (size_t i = 0; i < pages.size(); ++i) {
        const std::string page = "Page " + std::to_string(i + 1);
        lxw_worksheet* sheet = options.sheetPerTable ? nullptr : newSheet(page);
        lxw_row_t row = 0;
        int tables = 0;
        for (const Block& b : pages[i].layout.blocks) {
            if (b.kind == Block::Text) {
                if (options.ignoreTextOutsideTables)
                    continue;
                if (!sheet)
                    sheet = newSheet(page);
                for (const Paragraph& p : b.paragraphs)
                    for (const Line& l : p.lines)
                        cellInto(sheet, row++, 0, l.text(), false);
                continue;
            }
            lxw_worksheet* target = sheet;
            lxw_row_t base = row;
            if (options.sheetPerTable) {
                target = newSheet(page + " Table " + std::to_string(++tables));
                base = 0;
            }
            for (const Cell& c : b.cells)
                cellInto(target, lxw_row_t(base + lxw_row_t(c.row)), lxw_col_t(c.column), c.text(), options.figuresAsNumbers);
            if (!options.sheetPerTable)
                row = lxw_row_t(base + lxw_row_t(b.rows));
        }
        if (!sheet && !options.sheetPerTable)
            newSheet(page);
    }
    if (sheets == 0)
        newSheet("Page 1"); // a workbook holds at least one sheet
    errno = 0;
    const lxw_error result = workbook_close(guard.release());
    const int err = errno; // libxlsxwriter reports a failed write only as its own code
    if (result != LXW_NO_ERROR && err)
        fail(QUNE_ERR_FILE, "The Excel document cannot be written: " + writeFailureText(err));
    if (result != LXW_NO_ERROR)
        fail(QUNE_ERR_OUTPUT, std::string("The Excel document cannot be written: ") + lxw_strerror(result));
}

} // namespace Qune::detail
