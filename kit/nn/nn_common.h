// The framework's shared pieces: the failed-check macros (they throw the kit's exception with
// the framework's "Check failed: " texts, never end the process), the per-thread context and its
// random generator, and the quiet information log.
#pragma once

#include "base/basic_exception.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace caffe
{

// A refused description, weights file, shape or setting. The C interfaces turn it into their
// error codes like any other kit failure.
class Error : public common::KitError
{
public:
    explicit Error(const std::string& message)
        : common::KitError(message)
    {
    }
};

// Memory a blob needs could not be taken.
class OutOfMemory : public Error
{
public:
    using Error::Error;
};

[[noreturn]] void throw_error(const std::string& message);

// Information lines go to a sink the host may set; by default they go nowhere, so a host's own
// logging set-up is never touched.
using LogSink = std::function<void(const std::string&)>;
void set_info_log_sink(LogSink sink);
void log_info(const std::string& line);

// How the single-precision Lstm and Softmax take their activations: exactly (within a few ulp
// of libm's) or through their vectorised approximations, several times faster.
enum class Activations { Exact, Fast };

// The framework's per-thread settings: phase-independent mode and random generator.
class Caffe
{
public:
    enum Brew { CPU, GPU };
    static Caffe& Get();
    static std::mt19937& rng();
    static void set_random_seed(unsigned seed);
    static Brew mode() { return CPU; }
    // Single-precision Lstm and Softmax take their vectorised approximations unless a caller
    // of this thread asks for the exact activations.
    static bool exact_activations() { return Get().exact_activations_; }
    static void set_exact_activations(bool exact) { Get().exact_activations_ = exact; }
    static Activations activations() { return exact_activations() ? Activations::Exact : Activations::Fast; }

private:
    std::mt19937 rng_ { std::random_device {}() };
    bool exact_activations_ = false;
};

std::string format_int(int n, int width = 0);

} // namespace caffe

#define NN_CHECK(cond, msg)                                                                                            \
    do {                                                                                                               \
        if (!(cond)) {                                                                                                 \
            std::ostringstream nn_os_;                                                                                 \
            nn_os_ << "Check failed: " #cond " " << msg;                                                               \
            ::caffe::throw_error(nn_os_.str());                                                                        \
        }                                                                                                              \
    } while (0)

#define NN_CHECK_OP(a, op, b, msg)                                                                                     \
    do {                                                                                                               \
        const auto nn_a_ = (a);                                                                                        \
        const auto nn_b_ = (b);                                                                                        \
        if (!(nn_a_ op nn_b_)) {                                                                                       \
            std::ostringstream nn_os_;                                                                                 \
            nn_os_ << "Check failed: " #a " " #op " " #b " (" << nn_a_ << " vs. " << nn_b_ << ") " << msg;             \
            ::caffe::throw_error(nn_os_.str());                                                                        \
        }                                                                                                              \
    } while (0)

#define NN_CHECK_EQ(a, b, msg) NN_CHECK_OP(a, ==, b, msg)
#define NN_CHECK_NE(a, b, msg) NN_CHECK_OP(a, !=, b, msg)
#define NN_CHECK_LE(a, b, msg) NN_CHECK_OP(a, <=, b, msg)
#define NN_CHECK_LT(a, b, msg) NN_CHECK_OP(a, <, b, msg)
#define NN_CHECK_GE(a, b, msg) NN_CHECK_OP(a, >=, b, msg)
#define NN_CHECK_GT(a, b, msg) NN_CHECK_OP(a, >, b, msg)

#define NN_FATAL(msg)                                                                                                  \
    do {                                                                                                               \
        std::ostringstream nn_os_;                                                                                     \
        nn_os_ << msg;                                                                                                 \
        ::caffe::throw_error(nn_os_.str());                                                                            \
    } while (0)

#define NN_NO_GPU NN_FATAL("Cannot use GPU in CPU-only Caffe: check mode.")

#define INSTANTIATE_CLASS(classname)                                                                                   \
    template class classname<float>;                                                                                   \
    template class classname<double>
