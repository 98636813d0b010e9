// Black-and-white conversion: one template run for every method (grey working copy, white
// 1-bit output of the input's size, the method's own step, removal of isolated pixels), the
// local-statistics helpers of the window methods, and the global Otsu, textbook Sauvola and
// Wolf, and fast banded Sauvola methods.
#pragma once

#include "image/image.h"

#include <boost/shared_ptr.hpp>

#include <vector>

namespace geometric {

class Binarization {
public:
    Binarization(const common::Image* input, common::BasicImage* output);
    virtual ~Binarization() = default;
    virtual bool run_binarization_imp(common::Image* grey) = 0;

    bool run_binarization();
    void perform_despeckling();
    static bool convert_image_to_grey_level(boost::shared_ptr<common::BasicImage> image);
    void obtain_grayscale_img(common::BasicImage** out);

    const common::Image* input_image;
    common::BasicImage* output_image;
    bool despeckle = true;
    boost::shared_ptr<common::BasicImage> grey_image;

protected:
    Binarization() : input_image(nullptr), output_image(nullptr) {}
};

// A statistics picture: width × height values, row-major.
template <class T>
class Image {
public:
    Image(int width, int height, int window_width, int window_height)
        : storage(size_t(std::max(0, width)) * size_t(std::max(0, height)), T(0)), data(storage.data()),
          width(width), height(height), window_width(window_width), window_height(window_height)
    {
    }
    std::vector<T> storage;
    T* data;
    int width, height, window_width, window_height;
    T* row(int y) { return data + ptrdiff_t(y) * width; }
};

// One row of thresholds for the columns first..last of a row of `width` pixels.
template <class T>
struct ImageLine {
    T* values = nullptr;
    int first = 0;
    int last = 0;
    int width = 0;
};

void integral_with_square(const common::Image& grey, double* sums, double* squares);
// Local mean and population deviation over the mean image's window, clipped to the picture.
void calculate_mean_derivation(const common::Image& grey, Image<double>& mean, Image<double>& deviation);
template <class T>
void set_binary_pixels_line(common::BasicImage& output, const unsigned char** cursor, const ImageLine<T>& line,
                            int row, Image<T>* thresholds);

class OtsuBinarization : public Binarization {
public:
    OtsuBinarization(const common::Image* input, common::BasicImage* output) : Binarization(input, output) {}
    bool run_binarization_imp(common::Image* grey) override;
    static void obtain_threshold(const common::Image& grey, unsigned char& threshold);
    bool invert_output = true;
};

class SauvolaBinarizationOriginal : public Binarization {
public:
    SauvolaBinarizationOriginal(const common::Image* input, common::BasicImage* output)
        : Binarization(input, output)
    {
    }
    bool run_binarization_imp(common::Image* grey) override;
    int window_width = 21;
    int window_height = 21;
    double k = 0.07;
    bool keep_threshold_map = false;
    boost::shared_ptr<Image<double>> threshold_map;
};

class WolfBinarizationOriginal : public Binarization {
public:
    WolfBinarizationOriginal(const common::Image* input, common::BasicImage* output) : Binarization(input, output)
    {
    }
    bool run_binarization_imp(common::Image* grey) override;
    int window_width = 21;
    int window_height = 21;
    double k = 0.07;
};

struct SauvolaPara {
    int smoothing_weight = 2;
    bool smoothing = true;
    int dark_limit = 50;
    int bright_limit = 200;
    int window_size = 35;
    float k = 0.2f;
    bool wide_bands = true;
};

class SauvolaImpQuick {
public:
    SauvolaImpQuick(common::Image* input, common::BasicImage* output);
    void initializeFastTables();
    void set_sauvola_para(const SauvolaPara& para) { sauvola_para = para; }
    bool run_sauvola_quick();

    void smoothing(unsigned char* pixels, int width, int height, int weight);
    void binarization(unsigned char* input, unsigned char* output, int width, int height, int window, float k,
                      int dark_limit, int bright_limit, int wide_bands);
    void sauvola(unsigned char* input, unsigned char* output, int width, int height, int window, int wide_bands,
                 float k, unsigned char dark_limit, unsigned char bright_limit);

    common::Image* input_image;
    common::BasicImage* output_image;
    SauvolaPara sauvola_para;
    std::vector<unsigned char> bit_masks;
    std::vector<float> sqrt_table_low;
    std::vector<float> sqrt_table_mid;
    std::vector<float> sqrt_table_high;

    // The deviation of a variance as the bands read it, from the tables.
    float table_deviation(float variance) const;

private:
    // The banded decision with integral rows of `Sum` (32 bits where every window's sums fit).
    template <typename Sum>
    void banded(unsigned char* input, unsigned char* output, int width, int height, int window, int wide_bands,
                float k, unsigned char dark_limit, unsigned char bright_limit);
};

class SauvolaBinarization : public Binarization {
public:
    SauvolaBinarization(const common::Image* input, common::BasicImage* output) : Binarization(input, output) {}
    bool run_binarization_imp(common::Image* grey) override;
    bool perform_quick_sauvola_binarization(common::Image* grey);
    SauvolaPara sauvola_para;
};

} // namespace geometric
