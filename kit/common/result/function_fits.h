// A small numerical toolkit: a bounded conjugate-gradient minimiser, two two-parameter curves
// fitted by least squares with it (a·exp(b·x) and 1/(1+exp(a·x+b))), and a lookup-table
// approximation of m·x^y. The three function classes are saved to and loaded from ".xml" or
// ".bin" documents of the serialization framework.
#pragma once

#include <boost/filesystem/path.hpp>
#include <cstdint>
#include <iosfwd>
#include <utility>
#include <vector>

namespace common {

using SamplePoints = std::vector<std::pair<double, double>>;

class Function {
public:
    virtual ~Function() = default;
    virtual double operator()(const std::vector<double>& parameters) const = 0;
    // May clamp the parameters in place.
    virtual std::vector<double> grad(std::vector<double>& parameters) const = 0;
};

class ExponentialFunctionFitError : public Function {
public:
    explicit ExponentialFunctionFitError(SamplePoints points) : points_(std::move(points)) {}
    double operator()(const std::vector<double>& p) const override;
    std::vector<double> grad(std::vector<double>& p) const override;

private:
    SamplePoints points_;
};

class LogisitcFunctionFitError : public Function {
public:
    explicit LogisitcFunctionFitError(SamplePoints points) : points_(std::move(points)) {}
    double operator()(const std::vector<double>& p) const override;
    std::vector<double> grad(std::vector<double>& p) const override;

private:
    SamplePoints points_;
};

class ConjugateGradient {
public:
    enum KindOfWriting { WRITE_COORDINATES = 0, WRITE_VALUES = 1 };
    using Bounds = std::vector<std::pair<double, double>>;

    ConjugateGradient(int steps, double precision);

    // Throws "error, logistic function fit dit not reach convergence" when the iterations run out.
    std::vector<double> minimise(const Function& f, const std::vector<double>& start, const Bounds& bounds) const;
    std::vector<double> find_local_lower_point(std::vector<double>& x, std::vector<double>& search,
                                               std::vector<double>& trial, const Function& f, double step,
                                               int dimension) const;
    void print_output_values_in_file(const boost::filesystem::path& file, const Function& f, int dimension,
                                     const std::vector<double>& start, const std::vector<double>& step,
                                     const std::vector<int>& counts, KindOfWriting kind) const;

    int32_t max_iterations = 0;
    int32_t line_search_steps = 0;
    double precision = 0;
    double line_precision = 0;
};

class ExponentialFunction {
public:
    ExponentialFunction() = default;
    ExponentialFunction(double a, double b) : a_(a), b_(b) {}
    explicit ExponentialFunction(const boost::filesystem::path& file) { load(file); }

    double operator()(double x) const;
    void fit(const SamplePoints& points, int unused = 0);
    std::ostream& print_compare(std::ostream& out, const SamplePoints& points) const;
    void save(const boost::filesystem::path& file) const;
    void load(const boost::filesystem::path& file);

    template <class Archive>
    void serialize(Archive& ar, unsigned /*version*/)
    {
        ar.serialize("a", a_).serialize("b", b_);
    }

    double a_ = 0;
    double b_ = 0;
};

class LogisticFunction {
public:
    LogisticFunction() = default;
    LogisticFunction(double a, double b) : a_(a), b_(b) {}
    explicit LogisticFunction(const boost::filesystem::path& file) { load(file); }

    double operator()(double x) const;
    void fit(const SamplePoints& points, int unused = 0);
    std::ostream& print_compare(std::ostream& out, const SamplePoints& points) const;
    static double get_error_rate(const SamplePoints& points, double a, double b);
    void recenter(double x);
    void change_max_slope(double factor);
    void save(const boost::filesystem::path& file) const;
    void load(const boost::filesystem::path& file);

    template <class Archive>
    void serialize(Archive& ar, unsigned /*version*/)
    {
        ar.serialize("a", a_).serialize("b", b_);
    }

    double a_ = 0;
    double b_ = 0;
};

std::ostream& operator<<(std::ostream& out, const ExponentialFunction& f);
std::ostream& operator<<(std::ostream& out, const LogisticFunction& f);

class FastPowerFunction {
public:
    FastPowerFunction() = default;
    FastPowerFunction(double exponent, double factor, double tolerance, double max_x);

    void build_structure();
    // m·x^y by the fast power rule (integer power by squaring, fractional power from the
    // exponent bits of the double).
    double slow_solution(int x) const;
    // The table value for t, else the fast power rule. Tables read from a file are trusted only
    // as far as they reach.
    double operator()(double t) const;

    void save(const boost::filesystem::path& file) const;
    void load(const boost::filesystem::path& file);

    template <class Archive>
    void serialize(Archive& ar, unsigned /*version*/)
    {
        ar.serialize("y", y)
            .serialize("multiplicatorFactor", multiplicatorFactor)
            .serialize("errorPercentageTolerated", errorPercentageTolerated)
            .serialize("maxXForFastComputation", maxXForFastComputation)
            .serialize("lastXInFirstArray", lastXInFirstArray)
            .serialize("firstArray", firstArray)
            .serialize("secondArray", secondArray);
    }

    double y = 0;
    double multiplicatorFactor = 0;
    double errorPercentageTolerated = 0;
    double maxXForFastComputation = 0;
    int32_t lastXInFirstArray = 0;
    std::vector<double> firstArray;
    std::vector<double> secondArray;
};

} // namespace common
