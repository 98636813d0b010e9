// The document output over page sets of known pages: searchable and picture PDFs checked with
// qpdf, pdftotext (text and word boxes), pdfinfo and pdfimages; Word and Excel files read back
// with python3-docx and python3-openpyxl; text files read directly. Failures leave no file.
#include "Qune15/Qune15.h"
#include "test_pages.h"

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <filesystem>
#include <regex>

using namespace Qune;
using namespace Qune::DOCUMENT_OUTPUT;
using namespace qune_test;
namespace fs = std::filesystem;

namespace {

constexpr int kDpi = 150;

struct Fixture {
    TempFolder folder;
    CQUNE engine = CQUNE::Create();
    CPersistentPageSet set = CPersistentPageSet::Create();
    std::vector<RenderedPage> pages;

    // A page of the set: its picture (colour, grey or black and white) and its page file.
    void add(const std::vector<std::string>& lines, int kind = 0,
             const std::vector<std::vector<std::string>>& table = {})
    {
        RenderedPage page = renderPage(lines);
        cv::rectangle(page.pixels, cv::Rect(1000, 40, 140, 60), cv::Scalar(200, 120, 30), cv::FILLED); // a coloured mark
        cv::Mat picture = page.pixels;
        if (kind == 1)
            cv::cvtColor(picture, picture, cv::COLOR_BGR2GRAY);
        if (kind == 2) {
            cv::cvtColor(picture, picture, cv::COLOR_BGR2GRAY);
            cv::threshold(picture, picture, 128, 255, cv::THRESH_BINARY);
        }
        const std::string n = std::to_string(pages.size());
        const std::string pictureFile = folder / ("page" + n + ".png");
        const std::string pageFile = folder / ("page" + n + ".qpage");
        cv::imwrite(pictureFile, picture);
        writeFile(pageFile, pageFileWithTable(page.lines, table, picture.cols, picture.rows, kDpi));
        set.Add(pageFile.c_str(), pictureFile.c_str());
        pages.push_back(page);
    }
    std::string save(const COutputParameters& p, const std::string& name, uint32_t workers = 0)
    {
        CDocumentOutput out = CDocumentOutput::Create(engine);
        out.SetWorkerThreadCount(workers);
        const std::string path = folder / name;
        out.Save(path.c_str(), p, set);
        return path;
    }
    // Files of the folder other than the test's own pages.
    std::vector<std::string> outputs() const
    {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(folder.path())) {
            const std::string n = e.path().filename().string();
            if (n.rfind("page", 0) != 0)
                names.push_back(n);
        }
        return names;
    }
};

CPdfOutputParameters pdf(ePdfType type = PDF_IMAGE_ON_TEXT) { return CPdfOutputParameters::Create(type, PDF_VERSION_15); }

std::string pdftotext(const std::string& path, int page = 0)
{
    std::vector<std::string> argv = {"pdftotext", "-enc", "UTF-8"};
    if (page)
        argv.insert(argv.end(), {"-f", std::to_string(page), "-l", std::to_string(page)});
    argv.insert(argv.end(), {path, "-"});
    return runTool(argv).out;
}

std::string python(const std::string& script, const std::string& path)
{
    // Debian's interpreter, which has python3-docx and python3-openpyxl.
    const ToolOutput r = runTool({"/usr/bin/python3", "-c", script, path}, true);
    EXPECT_EQ(r.exitCode, 0) << r.out;
    return r.out;
}

const std::vector<std::string> kLetter = {"Dear reader, this page was printed", "by the document camera and read",
                                          "back from its picture: every word", "keeps its place on the page."};

} // namespace

TEST(DocumentOutput, SearchablePdfPutsEveryWordOnItsBox)
{
    Fixture f;
    f.add(kLetter);
    const std::string path = f.save(pdf(), "letter.pdf");
    EXPECT_EQ(runTool({"qpdf", "--check", path}).exitCode, 0);
    EXPECT_EQ(wordsOf(pdftotext(path)), wordsOf(f.pages[0].text()));

    // Word boxes from pdftotext -bbox, in points, against the printed boxes at 150 dpi.
    const std::string html = runTool({"pdftotext", "-bbox", path, "-"}).out;
    const std::regex word(R"re(<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)</word>)re");
    std::vector<WordBox> printed;
    for (const TextLine& l : f.pages[0].lines)
        printed.insert(printed.end(), l.words.begin(), l.words.end());
    size_t i = 0;
    const double s = 72.0 / kDpi;
    for (auto it = std::sregex_iterator(html.begin(), html.end(), word); it != std::sregex_iterator(); ++it, ++i) {
        ASSERT_LT(i, printed.size());
        const cv::Rect& b = printed[i].box;
        EXPECT_EQ((*it)[5].str(), printed[i].text);
        EXPECT_NEAR(std::stod((*it)[1]), b.x * s, 1.0) << printed[i].text;
        EXPECT_NEAR(std::stod((*it)[3]), (b.x + b.width) * s, 1.5) << printed[i].text;
        const double middle = (std::stod((*it)[2]) + std::stod((*it)[4])) / 2;
        EXPECT_NEAR(middle, (b.y + b.height / 2.0) * s, b.height * s / 2) << printed[i].text;
    }
    EXPECT_EQ(i, printed.size());
}

TEST(DocumentOutput, PageSizeAndPictureByColourMode)
{
    struct Case {
        int kind;
        const char* encoding; // pdfimages -list
        const char* colour;
    };
    for (const Case& c : {Case{0, "jpeg", "rgb"}, Case{1, "jpeg", "gray"}, Case{2, "jbig2", "gray"}}) {
        Fixture f;
        f.add(kLetter, c.kind);
        const std::string path = f.save(pdf(), "page.pdf");
        EXPECT_EQ(runTool({"qpdf", "--check", path}).exitCode, 0) << c.kind;
        const std::string info = runTool({"pdfinfo", path}).out;
        EXPECT_NE(info.find("595.2 x 841.92 pts"), std::string::npos) << info; // 1240 x 1754 pixels at 150 dpi
        const std::string list = runTool({"pdfimages", "-list", path}).out;
        EXPECT_NE(list.find(c.encoding), std::string::npos) << list;
        EXPECT_NE(list.find(c.colour), std::string::npos) << list;
        EXPECT_EQ(wordsOf(pdftotext(path)), wordsOf(f.pages[0].text())) << c.kind;
        // The page as a renderer draws it: the printed picture, whatever its encoding.
        const std::string rendered = f.folder / "r";
        ASSERT_EQ(runTool({"pdftoppm", "-scale-to-x", "1240", "-scale-to-y", "1754", "-gray", "-png", "-singlefile", path,
                             rendered}).exitCode, 0);
        cv::Mat drawn = cv::imread(rendered + ".png", cv::IMREAD_GRAYSCALE), printed;
        cv::cvtColor(f.pages[0].pixels, printed, cv::COLOR_BGR2GRAY);
        ASSERT_EQ(drawn.size(), printed.size());
        EXPECT_LT(cv::norm(drawn, printed, cv::NORM_L1) / double(printed.total()), 6.0) << c.kind;
        const double ink = cv::countNonZero(printed < 128);
        EXPECT_NEAR(cv::countNonZero(drawn < 128) / ink, 1.0, 0.05) << c.kind;
        EXPECT_LT(cv::countNonZero((drawn < 128) != (printed < 128)) / ink, 0.2) << c.kind; // edges of antialiased letters
    }
}

TEST(DocumentOutput, PictureOnlyPdfHasNoText)
{
    Fixture f;
    f.add(kLetter);
    const std::string path = f.save(pdf(PDF_IMAGE_ONLY), "picture.pdf");
    EXPECT_EQ(runTool({"qpdf", "--check", path}).exitCode, 0);
    EXPECT_TRUE(wordsOf(pdftotext(path)).empty());
    EXPECT_NE(runTool({"pdfimages", "-list", path}).out.find("jpeg"), std::string::npos);
}

TEST(DocumentOutput, ThreePagesEachWithItsOwnText)
{
    Fixture f;
    const std::vector<std::vector<std::string>> texts = {{"First page alpha"}, {"Second page bravo"}, {"Third page charlie"}};
    for (const auto& t : texts)
        f.add(t, int(&t - &texts[0]));
    CPdfOutputParameters p = pdf();
    p.SetBookmarksMode(BOOKMARKS_PAGES);
    const std::string path = f.save(p, "three.pdf");
    EXPECT_EQ(runTool({"qpdf", "--check", path}).exitCode, 0);
    EXPECT_NE(runTool({"pdfinfo", path}).out.find("Pages:           3"), std::string::npos);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(wordsOf(pdftotext(path, i + 1)), wordsOf(texts[size_t(i)][0])) << i;
    EXPECT_NE(runTool({"qpdf", "--show-npages", path}).out.find("3"), std::string::npos);
}

TEST(DocumentOutput, AnyUnicodeTextSurvivesInAnEmbeddedSubset)
{
    Fixture f;
    RenderedPage page = renderPage({"x x x x x"});
    const std::vector<std::string> words = {"Grüße", "Привет", "Ελλάδα", "€42", "naïve"};
    for (size_t i = 0; i < words.size(); ++i)
        page.lines[0].words[i].text = words[i];
    cv::imwrite(f.folder / "page0.png", page.pixels);
    writeFile(f.folder / "page0.qpage", pageFileOf(page.lines, page.pixels.cols, page.pixels.rows, kDpi));
    f.set.Add((f.folder / "page0.qpage").c_str(), (f.folder / "page0.png").c_str());
    const std::string path = f.save(pdf(), "unicode.pdf");
    EXPECT_EQ(runTool({"qpdf", "--check", path}).exitCode, 0);
    EXPECT_EQ(wordsOf(pdftotext(path)), words);
    // The text layer's Unicode map is one every viewer reads: poppler says nothing about it, and
    // it is written with the operators of a ToUnicode map.
    const ToolOutput extracted = runTool({"pdftotext", "-enc", "UTF-8", path, "-"}, true);
    EXPECT_EQ(extracted.out.find("Warning"), std::string::npos) << extracted.out;
    EXPECT_EQ(extracted.out.find("Error"), std::string::npos) << extracted.out;
    const std::string qdf = f.folder / "unicode-qdf.pdf";
    ASSERT_EQ(runTool({"qpdf", "--qdf", "--object-streams=disable", path, qdf}).exitCode, 0);
    const std::string plain = readFile(qdf);
    EXPECT_EQ(plain.find("begincidrange"), std::string::npos);
    EXPECT_NE(plain.find("beginbfrange"), std::string::npos);
    const std::string fonts = runTool({"pdffonts", path}).out;
    EXPECT_NE(fonts.find("yes yes yes"), std::string::npos) << fonts; // embedded, subset, with Unicode map
    EXPECT_LT(fs::file_size(path), 400000u); // a subset, not the whole font
}

// A short reading over a long box (a rule read as a dash) or a long reading in a sliver: the
// words are still laid over their boxes and the PDF is written.
TEST(DocumentOutput, WordsFarWiderOrNarrowerThanTheirBoxesStillMakeThePdf)
{
    struct Case {
        const char* name;
        size_t line;
        int width; // of the line's first word's box, pixels at 150 dpi
    };
    const Case cases[] = {{"a dash over a rule across the page", 0, 1100}, {"a word in a sliver", 1, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        RenderedPage page = renderPage({"- rule", "Overlong"});
        page.lines[c.line].words[0].box.width = c.width;
        cv::imwrite(f.folder / "page0.png", page.pixels);
        writeFile(f.folder / "page0.qpage", pageFileOf(page.lines, page.pixels.cols, page.pixels.rows, kDpi));
        f.set.Add((f.folder / "page0.qpage").c_str(), (f.folder / "page0.png").c_str());
        const std::string path = f.save(pdf(), "stretched.pdf");
        EXPECT_EQ(runTool({"qpdf", "--check", path}).exitCode, 0);
        EXPECT_EQ(wordsOf(pdftotext(path)), wordsOf(page.text()));
    }
}

TEST(DocumentOutput, TextDocumentInReadingOrderWithFormFeeds)
{
    Fixture f;
    f.add({"One two-", "three four."});
    f.add({"Five six"});
    CTextOutputParameters merged = CTextOutputParameters::Create(TEXT_FORMAT_UTF8);
    merged.SetMergeLinesIntoParagraphs(1);
    EXPECT_EQ(readFile(f.save(merged, "merged.txt")), "One twothree four.\n\n\fFive six\n\n");
    CTextOutputParameters kept = CTextOutputParameters::Create(TEXT_FORMAT_UTF8);
    kept.SetMergeLinesIntoParagraphs(0);
    EXPECT_EQ(readFile(f.save(kept, "lines.txt")), "One two-\nthree four.\n\n\fFive six\n\n");
}

TEST(DocumentOutput, WordDocumentReadBackByPythonDocx)
{
    Fixture f;
    f.add(kLetter);
    f.add({"Second page & <angle> \"quotes\""}, 0, {{"Item", "Count"}, {"pens", "12"}});
    CDocxOutputParameters p = CDocxOutputParameters::Create(LAYOUT_TRUE_PAGE);
    p.SetMergeLinesIntoParagraphs(1);
    p.SetPreferredDocumentSize(DOCUMENT_SIZE_A4);
    const std::string path = f.save(p, "letter.docx");
    const std::string out = python(
        "import sys, docx\n"
        "d = docx.Document(sys.argv[1])\n"
        "print('\\n'.join(p.text for p in d.paragraphs if p.text.strip()))\n"
        "for t in d.tables:\n"
        "  for r in t.rows: print('|'.join(c.text for c in r.cells))\n"
        "s = d.sections[0]; print(round(s.page_width.mm), round(s.page_height.mm))\n",
        path);
    const std::string expected = "Dear reader, this page was printed by the document camera and read back from its picture: "
                                 "every word keeps its place on the page.\nSecond page & <angle> \"quotes\"\nItem|Count\n"
                                 "pens|12\n210 297\n";
    EXPECT_EQ(out, expected);
}

TEST(DocumentOutput, ExcelSheetPerPageWithTablesAsCells)
{
    Fixture f;
    f.add({"Stock list", "of the week"}, 0, {{"Item", "Count"}, {"pens", "12"}, {"ink", "3.5"}});
    f.add({"Notes page"});
    CXlsxOutputParameters p = CXlsxOutputParameters::Create(LAYOUT_FLOWING);
    p.SetConvertFiguresIntoNumbers(1);
    const std::string path = f.save(p, "stock.xlsx");
    const std::string out = python(
        "import sys, openpyxl\n"
        "wb = openpyxl.load_workbook(sys.argv[1])\n"
        "for ws in wb.worksheets:\n"
        "  print(ws.title)\n"
        "  for row in ws.iter_rows(values_only=True): print(repr(row))\n",
        path);
    EXPECT_EQ(out, "Page 1\n('Stock list', None)\n('of the week', None)\n('Item', 'Count')\n('pens', 12)\n('ink', 3.5)\n"
                   "Page 2\n('Notes page',)\n");
}

TEST(DocumentOutput, WorkerThreadsWriteTheSameDocument)
{
    Fixture f;
    for (int i = 0; i < 6; ++i)
        f.add({"Page number " + std::to_string(i + 1), "with its own words"}, i % 3);
    const std::string one = f.save(pdf(PDF_COMPRESSED), "one.pdf", 0);
    const std::string four = f.save(pdf(PDF_COMPRESSED), "four.pdf", 4);
    EXPECT_EQ(readFile(one), readFile(four));
    EXPECT_EQ(runTool({"qpdf", "--check", four}).exitCode, 0);
}

TEST(DocumentOutput, FailuresLeaveNoFileAndReplaceNothing)
{
    Fixture f;
    f.add(kLetter);
    // A damaged page file: the save fails and nothing is left in the folder.
    writeFile(f.folder / "page0.qpage", "QUNEPAGE 1\npage 1240 1754 150\nblock 0 0 10 10\npara\nword 1 2 3 4 cut");
    EXPECT_THROW(f.save(pdf(), "broken.pdf"), CQUNEException);
    EXPECT_TRUE(f.outputs().empty());
    // A folder that does not exist.
    Fixture g;
    g.add(kLetter);
    try {
        g.save(pdf(), "missing/folder/out.pdf");
        ADD_FAILURE() << "saved into a missing folder";
    } catch (const CQUNEException& e) {
        EXPECT_EQ(e.GetErrorCode(), QUNE_ERR_OUTPUT);
    }
    // A name that is taken keeps its file.
    writeFile(g.folder / "taken.txt", "mine");
    EXPECT_THROW(g.save(CTextOutputParameters::Create(TEXT_FORMAT_UTF8), "taken.txt"), CQUNEException);
    EXPECT_EQ(readFile(g.folder / "taken.txt"), "mine");
    EXPECT_EQ(g.outputs(), std::vector<std::string>{"taken.txt"});
    // A picture that does not match its page file, and an empty set.
    Fixture h;
    h.add(kLetter);
    cv::imwrite(h.folder / "page0.png", cv::Mat(100, 100, CV_8UC3, cv::Scalar::all(255)));
    EXPECT_THROW(h.save(pdf(), "mismatch.pdf"), CQUNEException);
    EXPECT_TRUE(h.outputs().empty());
    CDocumentOutput out = CDocumentOutput::Create(h.engine);
    EXPECT_THROW(out.Save((h.folder / "empty.pdf").c_str(), pdf(), CPersistentPageSet::Create()), CQUNEException);
}

TEST(DocumentOutput, ParameterValuesOutsideTheirRangesAreRefused)
{
    EXPECT_THROW(CPdfOutputParameters::Create(ePdfType(9), PDF_VERSION_15), CQUNEException);
    EXPECT_THROW(CPdfOutputParameters::Create(PDF_JPEG, ePdfVersion(2)), CQUNEException);
    EXPECT_THROW(CEncryptionParameters::Create(eEncryptionLevel(2)), CQUNEException);
    EXPECT_THROW(CPdfUlvoParameters::Create().SetCompressionParameters(COMPRESSION_LEVEL_DEFAULT, 11), CQUNEException);
    EXPECT_THROW(CPdfImageCompressionParameters::Create().SetUseJpeg2000(1), CQUNEException);
    EXPECT_THROW(CDocxOutputParameters::Create(LAYOUT_TRUE_PAGE).SetPreferredDocumentSize(eDocumentSize(7)), CQUNEException);
    EXPECT_THROW(CTextOutputParameters().SetMergeLinesIntoParagraphs(1), CQUNEException); // empty handle
}
