// Zone recognition: the page's zones read line by line, on the calling thread or on a thread pool
// of nb_threads_in_ocr threads with one line task per line, joined before the call returns.
#include "zn_recognize.h"

#include "line_task.h"
#include "zn_codes.h"
#include "zn_lines.h"
#include "zones.h"

#include <boost/asio/post.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/thread/mutex.hpp>
#include <boost/thread/shared_mutex.hpp>

#include <iomanip>
#include <sstream>

namespace {

constexpr int RECOGNITION_LOG_BIT = 0x20;
constexpr int SPECKLED = 3;
constexpr int SPECK_RATIO = 170; // ink extent per speck below which a zone is speckled
constexpr int COORDINATE_DIGITS = 4;

// The lines of a zone in reading order: a text zone's chain, a table's cells' lines in turn.
std::vector<int> zone_lines(const stt_zone& zone, const CellList& cells, const LineList& lines)
{
    std::vector<int> out;
    if (zone.type == ZONE_TEXT) {
        out = zn_chain_lines(zone.first_child, lines);
    } else if (zone.type == ZONE_TABLE) {
        int guard = cells.slots();
        for (int c = zone.first_child; cells.live(c) && guard-- > 0; c = cells[c].right_in_zone)
            for (int l : zn_chain_lines(cells[c].first_line, lines))
                out.push_back(l);
    }
    return out;
}

void add(stt_score& into, const stt_score& s)
{
    into.weight += s.weight, into.nb_chars += s.nb_chars, into.nb_digits += s.nb_digits, into.nb_symbols += s.nb_symbols;
}

// Reads one zone: posts one task per line to the pool, or
// reads each line here and sums the scores.
void vek_sg_recognize_in_zone(stt_param* param, boost::asio::thread_pool* pool, LineRecognition& task, const stt_zone& zone,
               const CellList& cells, LineList& lines, stt_score& score)
{
    score = stt_score{};
    stt_advance* progress = param ? param->progress : nullptr;
    const int base = progress ? progress->current : 0;
    const bool partial = param && param->context && param->context->partial_reading;
    const int skip = param && param->context ? param->context->skip_count : 0;
    const std::vector<int> order = zone_lines(zone, cells, lines);
    int bottom = zone.rect.y0;
    size_t i = 0;
    auto skip_done = [&]() {
        while (partial && i < order.size() && lines[order[i]].done)
            ++i;
    };
    skip_done();
    while (i < order.size()) {
        const int l = order[i];
        if (pool) {
            LineRecognition copy = task;
            const int skew = zone.skew, noise = zone.noise;
            boost::asio::post(*pool, [copy, l, skew, noise]() mutable { copy.recognize_in_thread(l, skew, noise); });
        } else {
            stt_score line_score{};
            task.recognize(l, zone.skew, zone.noise, &line_score);
            add(score, line_score);
            if (!task.is_success())
                return;
        }
        bottom = std::max<int>(bottom, lines[l].rect.y1);
        ++i;
        if (partial)
            i += size_t(std::max(0, skip));
        skip_done();
        if (progress) {
            progress->current = base + bottom - zone.rect.y0;
            if (vek_advance(progress) < 0) {
                task.abort();
                return;
            }
        }
    }
}

void zone_section(const VekError* e, int z, const stt_zone& zone, bool open)
{
    VekLogger* log = e ? e->logger() : nullptr;
    if (!log || !(log->dumpFlags() & RECOGNITION_LOG_BIT))
        return;
    if (!open) {
        log->logging(0, vek::SEV_DUMP, 0, 1, "</LOG_SG_OCR_ZONE>\n");
        return;
    }
    std::ostringstream& s = log->stream();
    auto coordinate = [&](int v) {
        std::ostringstream c;
        c << std::setw(COORDINATE_DIGITS) << std::setfill('0') << v;
        return c.str();
    };
    s << "<LOG_SG_OCR_ZONE ID=\"" << z << "\" Type=\"" << zone.type << "\" X0=\"" << coordinate(zone.rect.x0)
      << "\" X1=\"" << coordinate(zone.rect.x1) << "\" Y0=\"" << coordinate(zone.rect.y0) << "\" Y1=\""
      << coordinate(zone.rect.y1) << "\">\n";
    log->flushSS(0, vek::SEV_DUMP, 0);
}

// Reads every zone with lines.
void vek_recognize_all_zones_with_threadpool(const VekError* e, stt_param* param, boost::asio::thread_pool* pool, LineRecognition& task,
              ZoneList& zones, const CellList& cells, LineList& lines, std::vector<stt_score>& scores)
{
    stt_advance* progress = param ? param->progress : nullptr;
    for (int z : zn::members(zones)) {
        const stt_zone& zone = zones[z];
        if (zone.nb_lines <= 0)
            continue;
        zone_section(e, z, zone, true);
        const int before = progress ? progress->current : 0;
        stt_score score{};
        vek_sg_recognize_in_zone(param, pool, task, zone, cells, lines, score);
        scores.push_back(score);
        zone_section(e, z, zone, false);
        if (progress) {
            progress->current = before + zone.rect.y1 - zone.rect.y0;
            if (vek_advance(progress) < 0) {
                task.abort();
                return;
            }
        }
        if (task.is_aborted() || (!pool && task.is_failed()))
            return;
    }
}

int task_result(const LineRecognition& task) { return task.is_aborted() ? 1 : task.is_failed() ? -1 : 0; }

} // namespace

int vek_recognize_all_zones(const VekError* e, stt_param* param, const uint8_t* bitmap, const uint8_t* auxiliary,
                            int bpl, ZoneList& zones, CellList& cells, LineList& lines, BoxList& boxes,
                            BlobList& blobs, std::vector<stt_score>& scores)
{
    const int k = param && param->context ? param->context->threads_recognition : 1;
    if (k < 0)
        return -1;
    int status = 0;
    if (k > 1) {
        boost::shared_mutex status_lock, library_reader;
        boost::mutex library_writer, blob_lock;
        LineRecognition task(zn::mut(e), param, bitmap, auxiliary, bpl, &lines, &boxes, &status_lock, &library_writer,
                             &library_reader, &blob_lock, &blobs, &status);
        boost::asio::thread_pool pool(static_cast<size_t>(k));
        vek_recognize_all_zones_with_threadpool(e, param, &pool, task, zones, cells, lines, scores);
        pool.join();
        return task_result(task);
    }
    LineRecognition task(zn::mut(e), param, bitmap, auxiliary, bpl, &lines, &boxes, nullptr, nullptr, nullptr, nullptr,
                         &blobs, &status);
    vek_recognize_all_zones_with_threadpool(e, param, nullptr, task, zones, cells, lines, scores);
    return task_result(task);
}

int vek_sg_zone_speckle(const VekError* e, const uint8_t* bitmap, const uint8_t* despeckled, int bpl, int rows,
                        stt_zone& zone, const SideList& sides)
{
    if (!despeckled)
        return 0;
    int extent = 0, specks = 0;
    if (vek_gr_area_speckle(zn::mut(e), bitmap, despeckled, bpl, rows, &zone, sides, &extent, &specks) < 0)
        return -1;
    zone.noise = int16_t(long(extent) < long(SPECK_RATIO) * specks ? SPECKLED : 0);
    return 0;
}

int vek_sg_zone_remove_empty_lines(stt_zone& zone, CellList& cells, LineList& lines)
{
    zn_drop_zone_lines(zone, cells, lines, [](const line& l) { return l.nb_items == 0; });
    return 0;
}

int vek_recognize_zone(const VekError* e, stt_param* param, const uint8_t* bitmap, const uint8_t* despeckled,
                       const uint8_t* auxiliary, int bpl, int rows, stt_zone& zone, SideList& sides,
                       CellList& cells, LineList& lines, BoxList& boxes, BlobList& blobs)
{
    if (!param || !param->progress)
        return -1;
    const int before = param->progress->current;
    if (vek_sg_zone_speckle(e, bitmap, despeckled, bpl, rows, zone, sides) < 0)
        return zn::fail(e, zn::CODE_AREA_BLACK);
    int status = 0;
    LineRecognition task(zn::mut(e), param, bitmap, auxiliary, bpl, &lines, &boxes, nullptr, nullptr, nullptr, nullptr,
                         &blobs, &status);
    stt_score score{};
    vek_sg_recognize_in_zone(param, nullptr, task, zone, cells, lines, score);
    if (task.is_failed())
        return -1;
    if (task.is_aborted())
        return 1;
    param->progress->current = before + zone.rect.y1 - zone.rect.y0;
    if (vek_advance(param->progress) < 0)
        return 1;
    vek_sg_zone_remove_empty_lines(zone, cells, lines);
    return 0;
}

int vek_recognize_zone_for_autolang_with_partial_ocr(const VekError* e, stt_param* param, const uint8_t* bitmap,
                                                     const uint8_t*, int bpl, stt_zone& zone, SideList&,
                                                     CellList& cells, LineList& lines, BoxList& boxes, BlobList& blobs,
                                                     int skip)
{
    if (!param || !param->context)
        return -1;
    stt_advance* progress = param->progress;
    param->progress = nullptr;
    stt_segocr& run = *param->context;
    const int partial = run.partial_reading;
    run.skip_count = skip;
    run.partial_reading = 1;
    int status = 0;
    LineRecognition task(zn::mut(e), param, bitmap, nullptr, bpl, &lines, &boxes, nullptr, nullptr, nullptr, nullptr,
                         &blobs, &status);
    stt_score score{};
    vek_sg_recognize_in_zone(param, nullptr, task, zone, cells, lines, score);
    run.skip_count = 0;
    run.partial_reading = partial;
    param->progress = progress;
    if (task.is_failed())
        return -1;
    vek_sg_zone_remove_empty_lines(zone, cells, lines);
    return 0;
}

int vek_sg_analyze_dropcaps_in_zone(const VekError* e, stt_param* param, const uint8_t* bitmap,
                                    const uint8_t* auxiliary, int bpl, stt_zone& zone, LineList& lines, BoxList& boxes)
{
    if (zone.type != ZONE_TEXT)
        return -1;
    const auto analyze = vek_stages().vek_sg_analyze_dropcap;
    for (int l : zn_chain_lines(zone.first_child, lines))
        if (!analyze ||
            analyze(e, param, zone.skew, zone.noise, bitmap, auxiliary, bpl, &zone, l, lines, boxes) < 0)
            return -1;
    return 0;
}

int vek_sg_analyze_dropcaps_all_zones(const VekError* e, stt_param* param, const uint8_t* bitmap,
                                      const uint8_t* auxiliary, int bpl, ZoneList& zones, LineList& lines,
                                      BoxList& boxes)
{
    const VekStages& st = vek_stages();
    // Without a classifier the candidates are read by segmentation alone, with no shape library.
    stt_al* library = st.alarinit ? st.alarinit(e) : nullptr;
    if (!library && st.alarinit)
        return zn::fail(e, zn::CODE_RECOGNIZER);
    stt_segocr copy = param && param->context ? *param->context : stt_segocr{};
    copy.shapes = library;
    stt_param own{&copy, param ? param->settings : nullptr, nullptr, param ? param->tuning : 0};
    int r = 0;
    for (int z : zn::members(zones))
        if (zones[z].type == ZONE_TEXT && zones[z].nb_lines > 0 &&
            vek_sg_analyze_dropcaps_in_zone(e, &own, bitmap, auxiliary, bpl, zones[z], lines, boxes) < 0) {
            r = -1;
            break;
        }
    if (st.alarquit)
        st.alarquit(e, library);
    return r;
}

int vek_sg_blobs_reject_sol(const VekError* e, stt_param* param, sblob& blob)
{
    if (zn::settings(param).asian)
        return 0;
    const VekStages& st = vek_stages();
    stt_al* shapes = param && param->context ? param->context->shapes : nullptr;
    const int16_t* reject = param && param->context ? param->context->reject : nullptr;
    if (st.alproreject_condition && st.alproreject_do && reject &&
        st.alproreject_condition(e, shapes, reject[1], reject[2], blob.shape))
        st.alproreject_do(e, shapes, blob.shape);
    // Without a shape classifier no blob carries a shape whose alternatives could be matched.
    if (!st.alproalt_get_match_index)
        return 0;
    int index = -1;
    if (st.alproalt_get_match_index(e, shapes, blob.shape, blob.alternatives, &index) < 0)
        return -1;
    blob.work32 = index >= 0 ? index : 0;
    return 0;
}

int vek_sg_blobs_pentabs(BlobList& blobs, int count, const uint16_t* tabs)
{
    for (int b : zn::members(blobs))
        blobs[b].pentab = 0;
    int cursor = blobs.first;
    for (int i = 0; i < count && blobs.live(cursor); ++i) {
        const int t = tabs[i];
        while (blobs.live(cursor) && !(2 * t < blobs[cursor].rect.x0 + blobs[cursor].rect.x1))
            cursor = blobs.next(cursor);
        if (!blobs.live(cursor))
            break;
        ++blobs[cursor].pentab;
    }
    return 0;
}
