// The annotation layer's drawing of 1,000 objects (490 shapes of every kind, 490 pen strokes of
// 200 points, 20 texts) into a 1920 x 1080 layer, against the same scene drawn the obvious way:
// a new QPainterPath per object per frame, nothing kept between frames. Both on one core, in one
// run; counters are processor milliseconds per frame (the thread's own CPU time, medians) and the
// ratio ours / obvious, for three kinds of frame:
// - still: nothing changed since the last frame (a repaint);
// - drawing: the last object, a pen stroke, gained a point (a drag of the pen);
// - changed: an object early in the list changed (a selection, a re-map): what lies over its
//   place is drawn again there, the pen strokes from their kept pictures.
#include "drawing/PathBuilder.h"
#include "drawing/Renderer.h"

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <ctime>
#include <memory>
#include <random>
#include <vector>

using namespace drawing;

namespace {

constexpr int kW = 1920, kH = 1080;
constexpr int kShapes = 490, kPens = 490, kTexts = 20, kPenPoints = 200;

double threadMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) * 1e-6;
}

double median(std::vector<double> v)
{
    std::nth_element(v.begin(), v.begin() + std::ptrdiff_t(v.size() / 2), v.end());
    return v[v.size() / 2];
}

struct Scene {
    std::vector<std::unique_ptr<DrawRecord>> records;
    std::vector<QString> texts; // by record index, empty for non-text

    Scene()
    {
        std::mt19937 rng(7);
        auto uni = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
        for (int i = 0; i < kShapes + kPens + kTexts; ++i) {
            auto o = std::make_unique<DrawRecord>();
            o->nObjThickness = 6;
            o->objColor = {uni(0, 255) / 255.0, uni(0, 255) / 255.0, uni(0, 255) / 255.0, i % 7 == 0 ? 0.5 : 1.0};
            QString text;
            if (i % 50 == 25) {
                o->nObjType = Text;
                const double x = uni(20, kW - 300), y = uni(20, kH - 60);
                setTextCorners(*o, {{x, y}, {200, 34}});
                o->isObjSelected = i % 100 == 25;
                text = QStringLiteral("Annotation %1").arg(i);
            } else if (i % 2 == 0) {
                o->nObjType = (i / 2) % 10;
                const double x = uni(0, kW - 200), y = uni(0, kH - 200), w = uni(20, 200), h = uni(20, 200);
                o->pt_Apex1 = {x, y};
                o->pt_Apex2 = isShape(o->nObjType) && o->nObjType >= TriangleLine && o->nObjType <= Triangle
                    ? platform::CGPoint{x + w / 2, y + h}
                    : platform::CGPoint{x, y + h};
                o->pt_Apex3 = {x + w, y + h};
                o->pt_Apex4 = {x + w, y};
                if (o->nObjType >= Line)
                    o->pt_Apex2 = {x + w, y + h};
            } else {
                o->nObjType = i % 3 == 0 ? HighlighterPen : SmoothPen;
                int x = uni(100, kW - 100), y = uni(100, kH - 100);
                for (int k = 0; k < kPenPoints; ++k) {
                    x = std::clamp(x + uni(-12, 12), 0, kW);
                    y = std::clamp(y + uni(-12, 12), 0, kH);
                    o->arrayPenObjs.push_back({x, y});
                }
            }
            records.push_back(std::move(o));
            texts.push_back(text);
        }
        // The stroke being drawn is the last object.
        auto pen = std::make_unique<DrawRecord>();
        pen->nObjType = SmoothPen;
        pen->nObjThickness = 6;
        pen->objColor = {1, 0, 0, 1};
        for (int k = 0; k < kPenPoints; ++k)
            pen->arrayPenObjs.push_back({300 + k * 4, 500 + (k % 20) * 3});
        records.back() = std::move(pen);
        texts.back().clear();
    }

    std::vector<DrawItem> items() const
    {
        std::vector<DrawItem> v;
        for (const auto& r : records)
            v.push_back({r.get()});
        return v;
    }
};

// The texts, as the text fields draw them over the layer; the same in both ways.
void drawTexts(QPainter& p, const Scene& scene)
{
    QFont font("DejaVu Sans");
    font.setPixelSize(24);
    p.setFont(font);
    p.setPen(Qt::black);
    for (size_t i = 0; i < scene.records.size(); ++i)
        if (!scene.texts[i].isEmpty()) {
            const auto& r = scene.records[i]->rect_textFieldObj;
            p.drawText(
                QRectF(r.origin.x, kH - r.origin.y - r.size.height, r.size.width, r.size.height), scene.texts[i]);
        }
}

// The obvious way: every object's path built anew, stroked or filled, with its frame and handles.
void obvious(QImage& layer, const Scene& scene)
{
    layer.fill(Qt::transparent);
    QPainter p(&layer);
    p.setRenderHint(QPainter::Antialiasing);
    p.setTransform(flipTransform(kH));
    for (const auto& r : scene.records) {
        QPainterPath path = objectPath(*r);
        if (path.isEmpty())
            continue;
        if (r->nObjType != Text)
            paintBody(p, r->nObjType, path, r->objColor, r->nObjThickness);
        if (r->isObjSelected) {
            QPainterPath frame;
            frame.addRect(path.boundingRect());
            strokeFrame(p, frame);
        }
    }
    p.resetTransform();
    drawTexts(p, scene);
}

void ours(QImage& layer, const Scene& scene, LayerCache& cache)
{
    layer.fill(Qt::transparent);
    QPainter p(&layer);
    cache.paint(p, layer.size(), scene.items());
    drawTexts(p, scene);
}

enum class Frame { Still, Drawing, Changed };

void run(benchmark::State& state, Frame kind)
{
    Scene scene;
    LayerCache cache;
    QImage a(kW, kH, QImage::Format_ARGB32_Premultiplied), b(kW, kH, QImage::Format_ARGB32_Premultiplied);
    ours(a, scene, cache); // the first frame builds what is kept
    std::vector<double> oursMs, obviousMs;
    double redrawn = 0;
    int step = 0;
    for (auto _ : state) {
        ++step;
        if (kind == Frame::Drawing) {
            auto& pts = scene.records.back()->arrayPenObjs;
            pts.push_back({pts.back().x + 1, pts.back().y + (step % 3) - 1});
        } else if (kind == Frame::Changed) {
            scene.records[1]->isObjSelected = !scene.records[1]->isObjSelected;
        }
        const double t0 = threadMs();
        ours(a, scene, cache);
        const double t1 = threadMs();
        obvious(b, scene);
        const double t2 = threadMs();
        benchmark::DoNotOptimize(a.constBits());
        benchmark::DoNotOptimize(b.constBits());
        oursMs.push_back(t1 - t0);
        redrawn = double(cache.lastDrawn());
        obviousMs.push_back(t2 - t1);
    }
    const double o = median(oursMs), n = median(obviousMs);
    state.counters["ms_ours"] = o;
    state.counters["ms_obvious"] = n;
    state.counters["ratio_ours_vs_obvious"] = o / n;
    state.counters["objects_redrawn"] = redrawn;
    state.counters["kept_stroke_MB"] = double(cache.keptStrokeBytes()) / (1 << 20);
}

void BM_Annotation1000_Still(benchmark::State& s) { run(s, Frame::Still); }
void BM_Annotation1000_Drawing(benchmark::State& s) { run(s, Frame::Drawing); }
void BM_Annotation1000_Changed(benchmark::State& s) { run(s, Frame::Changed); }
BENCHMARK(BM_Annotation1000_Still)->Unit(benchmark::kMillisecond)->Iterations(15)->UseRealTime();
BENCHMARK(BM_Annotation1000_Drawing)->Unit(benchmark::kMillisecond)->Iterations(15)->UseRealTime();
BENCHMARK(BM_Annotation1000_Changed)->Unit(benchmark::kMillisecond)->Iterations(15)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QGuiApplication app(argc, argv); // fonts for the texts
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
