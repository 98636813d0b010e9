// Images made by one pre-processing operation: each is built from a source image and a
// pre-processing table and is then an ordinary image owning its pixels. Failures are thrown as
// constant texts, like the rest of the image library.
#pragma once

#include "image/image.h"
#include "result/prepro_functions.h"

namespace ocr {

// Row source handed to the module's row callbacks.
struct ImageWrapperForDeskewFunction {
    const common::Image* image = nullptr;
    int32_t row = 0;
    static int32_t static_get_nth_line(void* user, int32_t next, unsigned char* destination);
};

int32_t get_line_of_image(void* user, int32_t next, unsigned char* destination);

enum InterpolateMethod : int32_t { BILINEAR = 0, BICUBIC = 1 };

class BinarizedImage : public common::BasicImage {
public:
    BinarizedImage(const common::Image& source, const prepro_functions& table, int32_t contrast, int32_t threshold,
                   int32_t smoothing, bool undithering, bool normalize, const char* debug_folder = nullptr);
    ~BinarizedImage() override = default;
};

class DeskewedImage : public common::BasicImage {
public:
    DeskewedImage(const common::Image& source, const prepro_functions& table);
    ~DeskewedImage() override = default;
};

class DespeckledImage : public common::BasicImage {
public:
    DespeckledImage(const common::Image& source, const prepro_functions& table, int32_t speck, int32_t dilation);
    ~DespeckledImage() override = default;
};

class LineRemovalImage : public common::BasicImage {
public:
    enum E_ContextType : int32_t { CONTEXT_0 = 0, CONTEXT_1 = 1 };
    LineRemovalImage(const common::Image& source, const prepro_functions& table, bool horizontal, bool vertical);
    LineRemovalImage(const common::Image& source, const prepro_functions& table, bool horizontal, bool vertical,
                     int32_t size, E_ContextType context);
    ~LineRemovalImage() override = default;

    // Minimum rule length and maximum thickness for a size and a context type.
    static void rule_sizes(int32_t size, int32_t context, int32_t& min_length, int32_t& max_thickness);

private:
    void remove(const prepro_functions& table, bool horizontal, bool vertical, bool sized, int32_t size,
                int32_t context);
};

class ResizedImage : public common::BasicImage {
public:
    ResizedImage(const common::BasicImage& source, const prepro_functions& table, int32_t width, int32_t height,
                 InterpolateMethod method);
    ResizedImage(const common::Image& source, const prepro_functions& table, int32_t width, int32_t height,
                 InterpolateMethod method);
    ~ResizedImage() override = default;

    static void resize(const common::BasicImage& source, common::BasicImage& destination,
                       const prepro_functions& table, InterpolateMethod method);
};

} // namespace ocr
