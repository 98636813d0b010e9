// One A4 page at 300 dpi from its picture to a searchable PDF, against `tesseract PAGE out -l eng
// pdf` in the same run, one thread each: through Qune15's calls alone (load, deskew, recognition,
// page files, document output), and through the program's whole road from the captured picture
// (OCR picture file, set-up, orientation, second set-up, the same calls, publishing the file).
// Run on one core: taskset -c 2 document_ocr_pdf_bench (OCR_BENCH_PAGE=page.png for a page of
// one's own)
#include "document_scene.h"

#include "Qune15/Qune15.h"
#include "visualizer/DocumentCapture.h"

#include <benchmark/benchmark.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

extern char** environ;

namespace fs = std::filesystem;
using namespace Qune;

namespace {

struct Page {
    fs::path folder, picture;
    cv::Mat pixels; // the captured page as the program's road receives it
    Page()
    {
        std::string pattern = (fs::temp_directory_path() / "ocr-pdf-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data()))
            folder = pattern;
        // OCR_BENCH_PAGE names a page picture of one's own (an A4 page at 300 dpi); else camsim's page.
        cv::Mat a4;
        if (const char* own = std::getenv("OCR_BENCH_PAGE"))
            a4 = cv::imread(own, cv::IMREAD_COLOR);
        if (a4.empty()) {
            const camsim::DocumentScene scene = camsim::renderDocumentScene(3675, 2067);
            cv::resize(scene.page, a4, cv::Size(2480, 3508), 0, 0, cv::INTER_CUBIC);
        }
        pixels = a4;
        picture = folder / "page.tif";
        write();
    }
    // Each iteration reads a page of its own (one corner pixel apart), as a user's pages are:
    // nothing learnt of one page's pixels serves the next.
    void vary()
    {
        pixels.at<cv::Vec3b>(0, 0)[0] ^= uint8_t(1 + (varied++ % 255));
        write();
    }
    void write() const
    {
        cv::imwrite(picture.string(), pixels,
                    {cv::IMWRITE_TIFF_RESUNIT, 2, cv::IMWRITE_TIFF_XDPI, 300, cv::IMWRITE_TIFF_YDPI, 300,
                     cv::IMWRITE_TIFF_COMPRESSION, 5});
    }
    unsigned varied = 0;
    ~Page()
    {
        std::error_code ec;
        fs::remove_all(folder, ec);
    }
};

Page& page()
{
    static Page p;
    return p;
}

void BM_Qune15SearchablePdf(benchmark::State& state)
{
    Page& p = page();
    const QUNE_LANGUAGE english = 0;
    CQUNE engine = CQUNE::Create();
    COcrContext context = COcrContext::Create(&english, 1, TEXT_TYPE_NORMAL, TEXT_SPACING_AUTO, 0, TEXT_DIRECTION_LEFT_TO_RIGHT);
    CPageRecognition recognition = CPageRecognition::Create(engine);
    recognition.SetContext(context);
    recognition.SetOrientationDetection(1, 1);
    CDeskew deskew = CDeskew::Create(engine);
    CExport exporter = CExport::Create(QUNE_EXPORT_TYPE_PAGE);
    DOCUMENT_OUTPUT::CDocumentOutput output = DOCUMENT_OUTPUT::CDocumentOutput::Create(engine);
    const auto parameters = DOCUMENT_OUTPUT::CPdfOutputParameters::Create(DOCUMENT_OUTPUT::PDF_IMAGE_ON_TEXT,
                                                                          DOCUMENT_OUTPUT::PDF_VERSION_15);
    const std::string pageFile = (p.folder / "page.qpage").string(), pictureFile = (p.folder / "page.png").string();
    const std::string pdf = (p.folder / "ours.pdf").string();
    for (auto _ : state) {
        state.PauseTiming();
        p.vary();
        state.ResumeTiming();
        try {
            CPage page = CPage::Create(engine);
            page.LoadSourceImage(p.picture.c_str(), 1, 0);
            deskew.Deskew(page);
            recognition.RecognizePage(page, QUNE_ENGINE_DEFAULT, nullptr, 1);
            exporter.Export(page, pageFile.c_str());
            page.SaveSourceImage(pictureFile.c_str(), QUNE_IMAGE_FILE_FORMAT_PNG, CImageOptions());
            CPersistentPageSet set = CPersistentPageSet::Create();
            set.Add(pageFile.c_str(), pictureFile.c_str());
            std::remove(pdf.c_str());
            output.Save(pdf.c_str(), parameters, set);
        } catch (const CQUNEException& e) {
            state.SkipWithError(e.what());
            return;
        }
    }
}

// The program's road for a captured page in the searchable-PDF format, the file published in an
// output folder of its own and removed after each iteration.
void BM_ProgramRoadSearchablePdf(benchmark::State& state)
{
    Page& p = page();
    visualizer::DocumentOutputSettings s;
    s.outputFolder = p.folder / "road";
    s.temporaryFolder = p.folder;
    const std::string searchablePdf = std::to_string(visualizer::kDocSearchablePdf), english = "27";
    s.outputFormat = searchablePdf;
    s.prefix = "Doc";
    s.ocrLanguage = english;
    fs::create_directories(s.outputFolder);
    for (auto _ : state) {
        state.PauseTiming();
        p.vary();
        state.ResumeTiming();
        const visualizer::DocumentWriteResult r = visualizer::saveDocumentOutput(p.pixels, s);
        if (!r.ok) {
            state.SkipWithError(r.error.c_str());
            return;
        }
        state.PauseTiming();
        std::error_code ec;
        fs::remove(r.path, ec);
        state.ResumeTiming();
    }
}

int runTesseract(const fs::path& picture, const fs::path& base)
{
    const std::string in = picture.string(), out = base.string();
    const char* argv[] = {"tesseract", in.c_str(), out.c_str(), "-l", "eng", "pdf", nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, "tesseract", &actions, nullptr, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return -1;
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Tesseract in a child: its time is the child's, measured as wall time on one thread.
void BM_TesseractPdf(benchmark::State& state)
{
    const Page& p = page();
    ::setenv("OMP_THREAD_LIMIT", "1", 1);
    for (auto _ : state) {
        if (runTesseract(p.picture, p.folder / "tesseract") != 0) {
            state.SkipWithError("tesseract failed");
            return;
        }
    }
}

} // namespace

BENCHMARK(BM_Qune15SearchablePdf)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_ProgramRoadSearchablePdf)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_TesseractPdf)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

namespace {

// Tesseract runs in a child, so the parent's CPU time says nothing of it: the ratio is of wall
// times, each side on one thread (run the program under taskset on one core).
class WallRatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs)
            if (!r.error_occurred)
                wall_[r.run_name.function_name] = r.GetAdjustedRealTime();
    }
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        const double theirs = wall_["BM_TesseractPdf"];
        const std::pair<const char*, const char*> ours[] = {{"BM_Qune15SearchablePdf", "Qune15's calls"},
                                                            {"BM_ProgramRoadSearchablePdf", "the program's road"}};
        std::printf("\nA4 page at 300 dpi to searchable PDF, Tesseract %.0f ms per page:\n", theirs);
        for (const auto& [name, what] : ours) {
            const double t = wall_[name];
            if (t > 0 && theirs > 0)
                std::printf("  %-20s %6.0f ms per page; ratio %.2f (below 1: faster)\n", what, t, t / theirs);
            else
                std::printf("  %-20s no ratio (a side failed; see its error above)\n", what);
        }
    }

private:
    std::map<std::string, double> wall_;
};

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    WallRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
