#include "result/function_fits.h"
#include "base/basic_exception.h"

#include "serial/Load.h"

#include <algorithm>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iostream>
#include <limits>

namespace common {

namespace {

double dot(const std::vector<double>& a, const std::vector<double>& b)
{
    double s = 0;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        s += a[i] * b[i];
    return s;
}

double norm(const std::vector<double>& a) { return std::sqrt(dot(a, a)); }

std::vector<double> plus_scaled(const std::vector<double>& x, double step, const std::vector<double>& s)
{
    std::vector<double> out(x);
    for (size_t i = 0; i < out.size() && i < s.size(); ++i)
        out[i] += step * s[i];
    return out;
}

// The larger of -min and max: the scale of a point for the end tests.
double spread(const std::vector<double>& x)
{
    const auto [lo, hi] = std::minmax_element(x.begin(), x.end());
    return std::max(-*lo, *hi);
}

bool moved_less_than(const std::vector<double>& a, const std::vector<double>& b, double tolerance)
{
    for (size_t i = 0; i < a.size(); ++i)
        if (!(std::abs(a[i] - b[i]) <= tolerance))
            return false;
    return true;
}

void clamp_first(std::vector<double>& p)
{
    if (!p.empty())
        p[0] = std::clamp(p[0], -500.0, 500.0);
}

std::string general17(double v)
{
    char text[40];
    auto r = std::to_chars(text, text + sizeof text, v, std::chars_format::general, 17);
    return std::string(text, r.ptr);
}

// Saving refuses other extensions before anything is written.
void check_save_extension(const boost::filesystem::path& file)
{
    const std::string ext = file.extension().string();
    if (ext != ".xml" && ext != ".bin")
        throw common::KitError(
            file.string() + " extention " + ext + " is not supported, supported extensions are 'bin' and 'xml'");
}

} // namespace

// ---- objectives ---------------------------------------------------------------------------------

double ExponentialFunctionFitError::operator()(const std::vector<double>& p) const
{
    double sum = 0;
    for (const auto& [x, y] : points_) {
        const double e = p[0] * std::exp(p[1] * x) - y;
        sum += e * e;
    }
    return sum;
}

std::vector<double> ExponentialFunctionFitError::grad(std::vector<double>& p) const
{
    clamp_first(p);
    const double a = p[0], b = p[1];
    std::vector<double> g(2, 0.0);
    for (const auto& [x, y] : points_) {
        const double ebx = std::exp(b * x);
        const double r = 2 * (a * ebx - y);
        const double da = ebx, db = a * x * ebx;
        if (std::isnan(da))
            std::cout << "problem wile computing: exp(bx)\nwith:\nx  = " << x << "\na_ = " << a << "\nb_ = " << b
                      << std::endl;
        if (std::isnan(db))
            std::cout << "problem wile computing: ax exp(bx)\nwith:\nx  = " << x << "\na_ = " << a << "\nb_ = " << b
                      << std::endl;
        g[0] += r * da;
        g[1] += r * db;
    }
    return g;
}

double LogisitcFunctionFitError::operator()(const std::vector<double>& p) const
{
    double sum = 0;
    for (const auto& [x, y] : points_) {
        const double e = 1.0 / (1.0 + std::exp(p[0] * x + p[1])) - y;
        sum += e * e;
    }
    return sum;
}

std::vector<double> LogisitcFunctionFitError::grad(std::vector<double>& p) const
{
    clamp_first(p);
    const double a = p[0], b = p[1];
    std::vector<double> g(2, 0.0);
    for (const auto& [x, y] : points_) {
        const double z = a * x + b;
        const double e = std::exp(z);
        const double ep1 = 1 + e;
        const double f = 1.0 / ep1;
        double da = 0, db = 0;
        if (!(z > 100)) {
            da = -1 * x * e / (ep1 * ep1);
            db = -e / (ep1 * ep1);
        }
        if (std::isnan(da))
            std::cout << "problem wile computing: -1 * x * e / (ep1**2)\nwith:\nx  = " << x << "\na_ = " << a
                      << "\nb_ = " << b << "\ne  = " << e << "\nep1 = " << ep1 << "\nep1**2 = " << ep1 * ep1
                      << std::endl;
        g[0] += 2 * (f - y) * da;
        g[1] += 2 * (f - y) * db;
    }
    return g;
}

// ---- minimiser --------------------------------------------------------------------------------------

ConjugateGradient::ConjugateGradient(int steps, double prec)
    : max_iterations(static_cast<int32_t>(std::clamp(1.0 / prec * 20, 0.0, 2147483647.0))), line_search_steps(steps),
      precision(prec),
      line_precision(prec / 10)
{
}

std::vector<double> ConjugateGradient::minimise(const Function& f, const std::vector<double>& start,
                                                const Bounds& bounds) const
{
    const size_t n = start.size();
    std::vector<double> x(start), x_prev(start), d_prev(n, 0.0), g_old(n, 0.0);
    long c = 0;
    double diameter = std::numeric_limits<double>::max();
    if (bounds.size() == n) {
        double s = 0;
        for (const auto& [lo, hi] : bounds)
            s += (hi - lo) * (hi - lo);
        diameter = std::sqrt(s);
    }
    for (int32_t k = 0; k < max_iterations; ++k) {
        if (k > 0) {
            if (x.empty())
                return x;
            if (moved_less_than(x, x_prev, precision / 100 * spread(x)))
                return x;
            for (size_t i = 0; i < n && i < bounds.size(); ++i)
                if (x[i] < bounds[i].first || x[i] > bounds[i].second)
                    return x;
        }
        x_prev = x;
        std::vector<double> g = f.grad(x);
        std::vector<double> d, s;
        if (c == 0) {
            d = g;
            s = g;
        } else {
            const double beta = dot(g, g) / dot(g_old, g_old);
            d = plus_scaled(g, beta, d_prev);
            s = dot(g, d) >= 0 ? d : g;
            if (c == static_cast<long>(n) - 1)
                c = -1;
        }
        d_prev = d;
        g_old = s;
        const double v = f(x);
        const double length = norm(s);
        if (length == 0)
            return x;
        const double step = -std::min(v / length, diameter) / length;
        std::vector<double> trial = plus_scaled(x, step, s);
        x = find_local_lower_point(x, s, trial, f, step, static_cast<int>(n));
        ++c;
    }
    throw common::KitError("error, logistic function fit dit not reach convergence");
}

std::vector<double> ConjugateGradient::find_local_lower_point(std::vector<double>& x, std::vector<double>& s,
                                                              std::vector<double>& trial, const Function& f,
                                                              double step, int dimension) const
{
    std::vector<double> best = x;
    double best_value = f(x);
    const double trial_value = f(trial);
    if (trial_value < best_value) {
        best = trial;
        best_value = trial_value;
    }
    const size_t n = dimension > 0 ? static_cast<size_t>(dimension) : 0;
    std::vector<double> p(n, 0.0), p_prev(n, 0.0);
    for (int32_t j = 0; j < line_search_steps; ++j) {
        p_prev = p;
        const double fx = f(x);
        step /= 2;
        p = plus_scaled(x, step, s);
        const double fp = f(p);
        if (j > 0 && (p.empty() || moved_less_than(p, p_prev, line_precision / 100 * spread(p))))
            return best_value < fp ? best : p;
        if (fp < best_value) {
            best = p;
            best_value = fp;
        }
        bool moved = false;
        if (fp < fx) {
            std::vector<double> gp = f.grad(p);
            if (dot(s, gp) >= 0) {
                x = p;
                s = gp;
                moved = true;
            }
        }
        if (!moved)
            trial = p;
    }
    return p;
}

void ConjugateGradient::print_output_values_in_file(const boost::filesystem::path& file, const Function& f,
                                                    int dimension, const std::vector<double>& start,
                                                    const std::vector<double>& step, const std::vector<int>& counts,
                                                    KindOfWriting kind) const
{
    std::ofstream out(file.string());
    if (!out)
        throw common::KitError("The file " + file.string() + " could not be created.");
    if (dimension != 1 && dimension != 2)
        throw common::KitError("error in print_output_values_in_file function, dimension not managed.");
    const size_t dims = static_cast<size_t>(dimension);
    if (start.size() < dims || step.size() < dims || counts.size() < dims)
        throw common::KitError("print_output_values_in_file needs a start, a step and a count per dimension");
    std::vector<double> point(start);
    if (dimension == 1) {
        for (int j = 0; j < counts[0]; ++j) {
            if (kind == WRITE_COORDINATES)
                out << point[0] << '\t' << f(point) << '\n';
            else
                out << f(point) << '\t';
            point[0] += step[0];
        }
        return;
    }
    for (int i = 0; i < counts[1]; ++i) {
        point[1] = start[1] + i * step[1];
        point[0] = start[0];
        for (int j = 0; j < counts[0]; ++j) {
            if (kind == WRITE_COORDINATES)
                out << point[0] << '\t' << point[1] << '\t' << f(point) << '\n';
            else
                out << f(point) << '\t';
            point[0] += step[0];
        }
        out << '\n';
    }
}

// ---- curves --------------------------------------------------------------------------------------------

namespace {

template <class Curve>
std::ostream& print_compare_page(std::ostream& out, const char* title, const Curve& curve,
                                 const SamplePoints& points)
{
    out << "<html>\n<body>\n<h1>" << title << " - comparison with fit</h1>\n<br>\n<table border=\"1\">\n<tr>\n"
        << "<th>x</th>\n<th>y</th>\n<th>fitted y</th>\n</tr>\n";
    for (const auto& [x, y] : points) {
        out << "<tr>\n";
        for (double v : {x, y, curve(x)})
            out << "  <td>" << general17(v) << "</td>\n";
        out << "</tr>\n";
    }
    return out << "</body>\n</html>\n";
}

} // namespace

double ExponentialFunction::operator()(double x) const { return a_ * std::exp(b_ * x); }

void ExponentialFunction::fit(const SamplePoints& points, int)
{
    const ConjugateGradient minimiser(35, 0.01);
    const std::vector<double> p =
        minimiser.minimise(ExponentialFunctionFitError(points), {a_, b_}, {{-10, 10}, {-10, 10}});
    a_ = p[0];
    b_ = p[1];
}

std::ostream& ExponentialFunction::print_compare(std::ostream& out, const SamplePoints& points) const
{
    return print_compare_page(out, "Exponential function", *this, points);
}

void ExponentialFunction::save(const boost::filesystem::path& file) const
{
    check_save_extension(file);
    zelk_serialization::save(*this, "exponential_function", file);
}

void ExponentialFunction::load(const boost::filesystem::path& file)
{
    zelk_serialization::load(*this, "exponential_function", file);
}

double LogisticFunction::operator()(double x) const { return 1.0 / (std::exp(a_ * x + b_) + 1.0); }

void LogisticFunction::fit(const SamplePoints& points, int)
{
    const ConjugateGradient minimiser(35, 0.01);
    const std::vector<double> p =
        minimiser.minimise(LogisitcFunctionFitError(points), {a_, b_}, {{-200, 200}, {-200, 200}});
    a_ = p[0];
    b_ = p[1];
}

std::ostream& LogisticFunction::print_compare(std::ostream& out, const SamplePoints& points) const
{
    return print_compare_page(out, "Logistic function", *this, points);
}

double LogisticFunction::get_error_rate(const SamplePoints& points, double a, double b)
{
    return LogisitcFunctionFitError(points)({a, b});
}

void LogisticFunction::recenter(double x) { b_ -= std::log(x); }

void LogisticFunction::change_max_slope(double factor)
{
    a_ *= factor;
    b_ *= factor;
}

void LogisticFunction::save(const boost::filesystem::path& file) const
{
    check_save_extension(file);
    zelk_serialization::save(*this, "logistic_function", file);
}

void LogisticFunction::load(const boost::filesystem::path& file)
{
    zelk_serialization::load(*this, "logistic_function", file);
}

std::ostream& operator<<(std::ostream& out, const ExponentialFunction& f)
{
    return out << "a_ = " << f.a_ << " , b_ = " << f.b_;
}

std::ostream& operator<<(std::ostream& out, const LogisticFunction& f)
{
    return out << "a_ = " << f.a_ << " , b=" << f.b_;
}

// ---- fast power -------------------------------------------------------------------------------------------

FastPowerFunction::FastPowerFunction(double exponent, double factor, double tolerance, double max_x)
    : y(exponent), multiplicatorFactor(factor), errorPercentageTolerated(tolerance), maxXForFastComputation(max_x)
{
    build_structure();
}

double FastPowerFunction::slow_solution(int x) const
{
    // An exponent read from a file may be infinite or NaN: the bit rule has no meaning then.
    if (!std::isfinite(y))
        return multiplicatorFactor * std::pow(static_cast<double>(x), y);
    const double e = std::abs(y);
    const double whole_part = std::floor(e);
    const double r = e - whole_part;
    // Integer power by repeated squaring.
    double xk = 1, base = x;
    for (uint64_t k = whole_part < 0x1p62 ? static_cast<uint64_t>(whole_part) : uint64_t(1) << 62; k; k >>= 1) {
        if (k & 1)
            xk *= base;
        base *= base;
    }
    // Fractional power from the high word of the double: a linear map of the exponent bits.
    const double xd = x;
    uint64_t bits;
    std::memcpy(&bits, &xd, sizeof bits);
    const auto h = static_cast<int32_t>(static_cast<uint32_t>(bits >> 32));
    const double high = r * (static_cast<double>(h) - 1072632447.0) + 1072632447.0;
    const auto high_word = static_cast<int32_t>(std::clamp(high, -2147483648.0, 2147483647.0));
    const uint64_t out_bits = static_cast<uint64_t>(static_cast<uint32_t>(high_word)) << 32;
    double xr;
    std::memcpy(&xr, &out_bits, sizeof xr);
    return y >= 0 ? multiplicatorFactor * xk * xr : multiplicatorFactor / (xk * xr);
}

void FastPowerFunction::build_structure()
{
    firstArray.clear();
    secondArray.clear();
    double c = y < 0 ? static_cast<double>(FLT_MAX) : 0.0;
    firstArray.push_back(c);
    int32_t last = 0;
    const double max_x = std::isnan(maxXForFastComputation) ? 0 : std::min(maxXForFastComputation, 2147483646.0);
    for (int32_t x = 1; x <= max_x; ++x) {
        const double value = slow_solution(x);
        firstArray.push_back(value);
        last = x;
        if (x % 16 == 0) {
            if (errorPercentageTolerated > std::abs(value - c) / value)
                break;
            c = value;
        }
    }
    lastXInFirstArray = last;
    secondArray.reserve(max_x > 0 ? static_cast<size_t>(max_x * 0.0625) + 1 : 1);
    const int64_t first = static_cast<int64_t>(last) + 1;
    secondArray.assign(static_cast<size_t>(first / 16), 0.0);
    int64_t x = first;
    for (; x < max_x; x += 16)
        secondArray.push_back(slow_solution(static_cast<int>(x)));
    secondArray.push_back(slow_solution(static_cast<int>(std::min<int64_t>(x, INT32_MAX))));
}

double FastPowerFunction::operator()(double t) const
{
    if (std::isnan(t))
        return t;
    if (t >= 0 && t <= lastXInFirstArray) {
        const auto i = static_cast<size_t>(t);
        if (i < firstArray.size())
            return firstArray[i];
    } else if (t >= 0 && t <= maxXForFastComputation) {
        const auto i = static_cast<size_t>(t / 16);
        if (i < secondArray.size())
            return secondArray[i];
    }
    return slow_solution(static_cast<int>(std::clamp(t, -2147483648.0, 2147483647.0)));
}

void FastPowerFunction::save(const boost::filesystem::path& file) const
{
    check_save_extension(file);
    zelk_serialization::save(*this, "fastPowerFunction", file);
}

void FastPowerFunction::load(const boost::filesystem::path& file)
{
    zelk_serialization::load(*this, "fastPowerFunction", file);
}

} // namespace common
