// Reference-point fits and the coordinate transforms they give.
#include "fit.h"
#include "classify.h"
#include "zone.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace qbc {

void* zmalloc(size_t size)
{
    return std::calloc(1, size ? size : 1);
}

void* xmalloc(size_t size)
{
    return std::malloc(size ? size : 1);
}

void zfree(void* block)
{
    if (block)
        std::free(block);
}

void log_for_image(dtct_handle* ctx, const char* text, int level)
{
    if (ctx && ctx->log && text && level < ctx->options[5])
        std::fputs(text, ctx->log);
}

namespace {

struct Points {
    int n;
    const int *X, *x, *Y, *y;
    int* flags;
};

// Removes the worst point while the fit's stop test fails. `pass` fits the active points,
// stores its state and returns the squared residual of point i through `residual`.
template <class Pass, class Stop>
int outlier_loop(dtct_handle* ctx, Points p, Pass pass, Stop stop)
{
    for (int i = 0; i < p.n; ++i)
        p.flags[i] = 1;
    std::vector<double> res(size_t(std::max(p.n, 0)));
    for (;;) {
        int active = 0;
        for (int i = 0; i < p.n; ++i)
            active += p.flags[i] == 1;
        pass(res);
        double total = 0, worst = -1;
        int worst_i = -1;
        for (int i = 0; i < p.n; ++i) {
            if (p.flags[i] != 1)
                continue;
            total += res[size_t(i)];
            if (res[size_t(i)] > worst)
                worst = res[size_t(i)], worst_i = i;
        }
        log(ctx, 5, "Total distance %f\n", total);
        if (worst_i < 0 || stop(total, worst, active))
            return active;
        p.flags[worst_i] = -1;
        log(ctx, 6, " point %d of %d contributes %f, removed\n", worst_i, active, worst);
    }
}

} // namespace

int simple_fit(dtct_handle* ctx, int n, const int* X, const int* x, const int* Y, const int* y, int* flags)
{
    ctx->t[6] = 0;
    const Points p{n, X, x, Y, y, flags};
    auto pass = [&](std::vector<double>& res) {
        double mx = 0, my = 0, mX = 0, mY = 0;
        int k = 0;
        for (int i = 0; i < n; ++i)
            if (flags[i] == 1)
                mx += x[i], my += y[i], mX += X[i], mY += Y[i], ++k;
        if (k == 0)
            return;
        mx /= k, my /= k, mX /= k, mY /= k;
        double sp = 0, sq = 0;
        for (int i = 0; i < n; ++i)
            if (flags[i] == 1) {
                const double px = X[i] - mX, py = Y[i] - mY, qx = x[i] - mx, qy = y[i] - my;
                sp += px * px + py * py, sq += qx * qx + qy * qy;
            }
        const double s = std::sqrt(sp / sq);
        double b1 = 0, b2 = 0;
        for (int i = 0; i < n; ++i)
            if (flags[i] == 1)
                b1 += (X[i] - mX) - s * (x[i] - mx), b2 += (Y[i] - mY) - s * (y[i] - my);
        b1 /= k, b2 /= k;
        double S = 0, P = 0, Q = 0, D = 0;
        for (int i = 0; i < n; ++i)
            if (flags[i] == 1) {
                const double U = X[i] - mX - b1, V = Y[i] - mY - b2, u = x[i] - mx, v = y[i] - my;
                S += U * U + V * V, P += U * u + V * v, Q += U * v - V * u, D += V - U;
            }
        const double den = P * P + Q * Q;
        const double a = (S * P + Q * D) / den, b = (D * P - S * Q) / den;
        for (int i = 0; i < n; ++i) {
            const double U = X[i] - mX - b1, V = Y[i] - mY - b2, u = x[i] - mx, v = y[i] - my;
            const double ex = U - (a * u - b * v), ey = V - (b * u + a * v);
            res[size_t(i)] = ex * ex + ey * ey;
        }
        const double r2 = a * a + b * b;
        ctx->t[0] = a, ctx->t[1] = b, ctx->t[2] = a / r2, ctx->t[3] = -b / r2;
        ctx->t[4] = mX + b1 - (a * mx - b * my);
        ctx->t[5] = mY + b2 - (b * mx + a * my);
        log(ctx, 6, " lambda is %f, theta is %f\n", std::sqrt(r2), std::atan2(b, a));
        log(ctx, 6, "  (lambda cos(theta) = %f), (lambda sin(theta) = %f)\n", a, b);
        log(ctx, 6, "  (b1 = %f), (b2 = %f)\n", b1, b2);
    };
    double last_total = 0;
    const int used = outlier_loop(ctx, p, pass, [&](double total, double worst, int active) {
        last_total = total;
        return total < 5 || active < 4 || worst < 4 * total / active;
    });
    ctx->t[6] = last_total;
    ctx->fit_points = used;
    return used;
}

int general_fit(dtct_handle* ctx, int n, const int* X, const int* x, const int* Y, const int* y, int* flags)
{
    ctx->affine_residual = 0;
    const Points p{n, X, x, Y, y, flags};
    int used_n = 0;
    auto pass = [&](std::vector<double>& res) {
        double sx = 0, sy = 0, sX = 0, sY = 0, sXX = 0, sYY = 0, sXY = 0, sXx = 0, sXy = 0, sYx = 0, sYy = 0, cnt = 0;
        for (int i = 0; i < n; ++i)
            if (flags[i] == 1) {
                sx += x[i], sy += y[i], sX += X[i], sY += Y[i];
                sXX += double(X[i]) * X[i], sYY += double(Y[i]) * Y[i], sXY += double(X[i]) * Y[i];
                sXx += double(X[i]) * x[i], sXy += double(X[i]) * y[i], sYx += double(Y[i]) * x[i];
                sYy += double(Y[i]) * y[i], cnt += 1;
            }
        const double a1[9] = {sx, sy, cnt, sXx, sXy, sX, sYx, sYy, sY}, b1[3] = {sX, sXX, sXY};
        const double a2[9] = {sx, sy, cnt, sYx, sYy, sY, sXx, sXy, sX}, b2[3] = {sY, sYY, sXY};
        double r1[3] = {0, 0, 0}, r2[3] = {0, 0, 0}; // a singular system leaves them at 0
        matsolve(a1, b1, r1, 3);
        matsolve(a2, b2, r2, 3);
        for (int i = 0; i < n; ++i) {
            const double ex = r1[0] * x[i] + r1[1] * y[i] + r1[2] - X[i];
            const double ey = r2[0] * x[i] + r2[1] * y[i] + r2[2] - Y[i];
            res[size_t(i)] = ex * ex + ey * ey;
        }
        const double det = r1[0] * r2[1] - r1[1] * r2[0];
        ctx->t[0] = r1[0], ctx->t[1] = r1[1], ctx->t[2] = r2[0], ctx->t[3] = r2[1];
        ctx->t[8] = r1[2], ctx->t[9] = r2[2];
        ctx->t[4] = r2[1] / det, ctx->t[5] = -r1[1] / det, ctx->t[6] = -r2[0] / det, ctx->t[7] = r1[0] / det;
        used_n = int(cnt);
        log(ctx, 6, " x-axis scaling is %f, theta is %f\n", std::hypot(r1[0], r1[1]), std::atan2(r1[1], r1[0]));
        log(ctx, 6, " y-axis scaling is %f, theta is %f\n", std::hypot(r2[0], r2[1]), std::atan2(-r2[0], r2[1]));
        log(ctx, 6, "  (b1 = %f), (b2 = %f)\n", r1[2], r2[2]);
    };
    double last_total = 0;
    outlier_loop(ctx, p, pass, [&](double total, double worst, int active) {
        last_total = total;
        return active < 6 || total < 7 || worst <= 6 * total / active;
    });
    ctx->affine_residual = last_total;
    ctx->fit_points = used_n;
    return used_n;
}

int translation_fit(dtct_handle* ctx, int n, const int* X, const int* x, const int* Y, const int* y, int* flags)
{
    ctx->t[6] = 0;
    const Points p{n, X, x, Y, y, flags};
    int used_n = 0;
    auto pass = [&](std::vector<double>& res) {
        double b1 = 0, b2 = 0;
        int k = 0;
        for (int i = 0; i < n; ++i)
            if (flags[i] == 1)
                b1 += X[i] - x[i], b2 += Y[i] - y[i], ++k;
        if (k)
            b1 /= k, b2 /= k;
        for (int i = 0; i < n; ++i) {
            const double ex = x[i] + b1 - X[i], ey = y[i] + b2 - Y[i];
            res[size_t(i)] = ex * ex + ey * ey;
        }
        ctx->t[0] = 1, ctx->t[1] = 0, ctx->t[2] = 1, ctx->t[3] = -0.0, ctx->t[4] = b1, ctx->t[5] = b2;
        used_n = k;
        log(ctx, 6, " x-axis scaling is %f, theta is %f\n", 1.0, 0.0);
        log(ctx, 6, " y-axis scaling is %f, theta is %f\n", 1.0, -0.0);
        log(ctx, 6, "  (b1 = %f), (b2 = %f)\n", b1, b2);
    };
    double last_total = 0;
    outlier_loop(ctx, p, pass, [&](double total, double worst, int active) {
        last_total = total;
        return active < 2 || total < 7 || worst <= 4 * total / active;
    });
    ctx->t[6] = last_total;
    ctx->fit_points = used_n;
    return used_n;
}

int xform_to_real(const dtct_handle* ctx, int x, int y, int* X, int* Y)
{
    const auto& t = ctx->t;
    switch (ctx->transform_mode) {
    case 0: case 2: case 3:
        *X = int(t[0] * x - t[1] * y + t[4]);
        *Y = int(t[1] * x + t[0] * y + t[5]);
        return 0;
    case 1:
        *X = int(t[0] * x + t[1] * y + t[8]);
        *Y = int(t[2] * x + t[3] * y + t[9]);
        return 0;
    default:
        return -2;
    }
}

int xform_to_real_unscaled(const dtct_handle* ctx, int x, int y, int* X, int* Y)
{
    const auto& t = ctx->t;
    switch (ctx->transform_mode) {
    case 0: case 2: case 3: {
        const double s = std::sqrt(t[0] * t[0] + t[1] * t[1]);
        *X = int((t[0] * x - t[1] * y) / s + t[4]);
        *Y = int((t[1] * x + t[0] * y) / s + t[5]);
        return 0;
    }
    case 1: {
        const double s = std::sqrt(t[0] * t[3] - t[1] * t[2]);
        *X = int((t[0] * x + t[1] * y) / s + t[8]);
        *Y = int((t[2] * x + t[3] * y) / s + t[9]);
        return 0;
    }
    default:
        return -2;
    }
}

int xform_to_ideal(const dtct_handle* ctx, int X, int Y, int* x, int* y)
{
    const auto& t = ctx->t;
    switch (ctx->transform_mode) {
    case 0: case 2: case 3:
        *x = int(t[2] * (X - t[4]) - t[3] * (Y - t[5]));
        *y = int(t[3] * (X - t[4]) + t[2] * (Y - t[5]));
        return 0;
    case 1:
        *x = int(t[4] * (X - t[8]) + t[5] * (Y - t[9]));
        *y = int(t[6] * (X - t[8]) + t[7] * (Y - t[9]));
        return 0;
    default:
        return -2;
    }
}

double get_fit_residual(const dtct_handle* ctx)
{
    switch (ctx->transform_mode) {
    case 0: case 2: case 3:
        return ctx->t[6];
    case 1:
        return ctx->affine_residual;
    default:
        return DBL_MAX;
    }
}

double get_fit_rotation(const dtct_handle* ctx)
{
    const auto& t = ctx->t;
    if (ctx->transform_mode == 0)
        return std::atan2(t[1], t[0]);
    if (ctx->transform_mode == 1)
        return (std::atan2(t[1], t[0]) + std::atan2(-t[2], t[3])) / 2;
    return 0;
}

double get_fit_scale(const dtct_handle* ctx)
{
    const auto& t = ctx->t;
    if (ctx->transform_mode == 0)
        return std::sqrt(t[0] * t[0] + t[1] * t[1]);
    if (ctx->transform_mode == 1)
        return (std::sqrt(t[2] * t[2] + t[3] * t[3]) + std::sqrt(t[0] * t[0] + t[1] * t[1])) / 2;
    return 0;
}

int get_fit_zoneptr_status(const ZoneEntry* e)
{
    if (!e || (e->kind != 1 && e->kind != 3))
        return -2;
    return e->fit_status;
}

int get_fit_zone_status(dtct_handle* ctx, int zone)
{
    return get_fit_zoneptr_status(entry_at(ctx, zone));
}

int get_fit_zone_coords(dtct_handle* ctx, int zone, int* x, int* y)
{
    const ZoneEntry* e = entry_at(ctx, zone);
    if (!e || (e->kind != 1 && e->kind != 3) || e->fit_status != 1 || !e->results)
        return -1;
    const int i = e->results->status1;
    if (i < 0 || i >= e->results->used)
        return -1;
    *x = e->results->records[i].a;
    *y = e->results->records[i].b;
    return 0;
}

char* fit_serialize(const dtct_handle* ctx)
{
    if (!ctx)
        return nullptr;
    auto* text = static_cast<char*>(zmalloc(2048));
    if (!text)
        return nullptr;
    const auto& t = ctx->t;
    if (ctx->transform_mode != 1)
        std::snprintf(text, 2048,
                      "%08x %08x %16x %#30.27g %#30.27g %#30.27g %#30.27g %#30.27g %#30.27g %#30.27g", 1416767301u,
                      unsigned(ctx->transform_mode), unsigned(ctx->fit_points), t[0], t[1], t[2], t[3], t[4], t[5],
                      t[6]);
    else
        std::snprintf(text, 2048,
                      "%08x %08x %16x %#30.27g %#30.27g %#30.27g %#30.27g %#30.27g %#30.27g %#30.27g %#30.27g "
                      "%#30.27g %#30.27g %#30.27g",
                      1416767301u, 1u, unsigned(ctx->fit_points), t[0], t[1], t[2], t[3], t[4], t[5], t[6], t[7], t[8],
                      t[9], ctx->affine_residual);
    return text;
}

int optional_find_and_fit(dtct_handle* ctx, int process)
{
    if (!ctx || !ctx->entries)
        return -2;
    const int mode = ctx->transform_mode;
    if (mode == 3)
        return 0;
    const int minimum = mode == 1 ? 3 : mode == 2 ? 1 : 2;
    if (ctx->entries->count < minimum) {
        log(ctx, 2, "Number of specified points (%d) is too small\n", ctx->entries->count);
        return -2;
    }
    if (process)
        do_zone_processing(ctx);
    std::vector<int> X, x, Y, y, zones;
    int minX = INT32_MAX, minY = INT32_MAX, maxX = INT32_MIN, maxY = INT32_MIN;
    for (int z = 0; ctx->entries && z < ctx->entries->count; ++z) {
        ZoneEntry* e = entry_at(ctx, z);
        if (!e)
            continue;
        int count = 0, last = -1;
        const int used = e->results ? e->results->used : 0;
        for (int i = 0; i < used; ++i)
            if (e->results->records[i].kind == e->property)
                ++count, last = i;
        if (e->kind == 1 || e->kind == 3)
            e->fit_status = uint16_t(count);
        if (count == 1) {
            const ZoneResult& r = e->results->records[last];
            X.push_back(r.a), Y.push_back(r.b), x.push_back(e->cx), y.push_back(e->cy), zones.push_back(z);
            e->results->status1 = int16_t(last);
            minX = std::min<int>(minX, r.a), maxX = std::max<int>(maxX, r.a);
            minY = std::min<int>(minY, r.b), maxY = std::max<int>(maxY, r.b);
            log(ctx, 5, "Data point type %d at (%d, %d) found at (%d, %d)\n", e->property, e->cx, e->cy, r.a, r.b);
        } else if (count > 1) {
            log(ctx, 5, "Data point type %d multiply detected (%d) at (%d, %d)\n", e->property, count, e->cx, e->cy);
        } else {
            log(ctx, 5, "Data point type %d missing at (%d, %d)\n", e->property, e->cx, e->cy);
            for (int i = 0; i < used; ++i)
                log(ctx, 5, "  Found type %d at (%d, %d) instead\n", e->results->records[i].kind,
                    e->results->records[i].a, e->results->records[i].b);
        }
    }
    const int n = int(X.size());
    if (mode == 1 && n > 0 && (maxX - minX < 16 || maxY - minY < 16)) {
        log(ctx, 2, "Delta range (%d,%d)  (%d,%d) is too small\n", minX, minY, maxX, maxY);
        return -4;
    }
    if (n < minimum) {
        log(ctx, 2, "Number of matching points (%d) is too small\n", n);
        return -4;
    }
    std::vector<int> flags(size_t(n), 1);
    if (mode == 0)
        simple_fit(ctx, n, X.data(), x.data(), Y.data(), y.data(), flags.data());
    else if (mode == 1)
        general_fit(ctx, n, X.data(), x.data(), Y.data(), y.data(), flags.data());
    else if (mode == 2)
        translation_fit(ctx, n, X.data(), x.data(), Y.data(), y.data(), flags.data());
    for (int i = 0; i < n; ++i) {
        ZoneEntry* e = entry_at(ctx, zones[size_t(i)]);
        if (e && (e->kind == 1 || e->kind == 3))
            e->fit_status = uint16_t(int16_t(flags[size_t(i)]));
    }
    if (ctx->log && ctx->options[5] >= 5)
        for (int z = 0; z < ctx->entries->count; ++z) {
            ZoneEntry* e = entry_at(ctx, z);
            if (!e)
                continue;
            int tx = 0, ty = 0;
            xform_to_real(ctx, e->cx, e->cy, &tx, &ty);
            log(ctx, 6, "Point (%d, %d) transforms to (%d, %d)\n", e->cx, e->cy, tx, ty);
            for (int i = 0; e->results && i < e->results->used; ++i) {
                xform_to_ideal(ctx, e->results->records[i].a, e->results->records[i].b, &tx, &ty);
                log(ctx, 5, "Point (%d, %d) backtransforms to (%d, %d)\n", e->results->records[i].a,
                    e->results->records[i].b, tx, ty);
            }
        }
    return n;
}

} // namespace qbc
