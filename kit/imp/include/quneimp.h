/* quneimp: the image-geometry module's C interface.
 *
 * Images cross this interface as ImageCApi records that point at the caller's pixels; the
 * module never copies, keeps or frees them beyond what each function says. Every record is
 * checked before it is read (positive sizes whose row length and total size fit in 32 bits,
 * a pixel pointer) and every handle is checked against the kind of object it must name, so a
 * destroyed or foreign handle gives the function's failure instead of a wild access.
 *
 * Corner search for a photographed page, the shortest road:
 *   void* e = create_corner_search_enginee(6);             // binary, edge, then line steps
 *   ControlPointCorners c;
 *   if (perform_corner_searching(e, &image, &c) == 1) {     // c: x of TL,TR,BR,BL then y
 *       int w, h; obtain_output_image_dimension(&c, &w, &h);
 *       ImageCApi out = { w, h, 0, 0, image.number_of_bands, image.bitonal, buffer_of_w_h };
 *       perform_projective_correction(&c, &image, &out);    // the straightened page
 *   }
 *   destroy_corner_search_enginee(e);
 * Coordinates are pixels of the given image, x to the right, y downwards.
 */
#ifndef QUNEIMP_H
#define QUNEIMP_H

#include <stdint.h>
#ifndef __cplusplus
#include <stdbool.h>
#endif

#ifdef __cplusplus
extern "C" {
#endif

#define QUNEIMP_API __attribute__((visibility("default")))

/* One picture. Rows follow one another, row 0 first, with the row length of the pixel type:
 * bitonal (bitonal != 0): ((width + 31) / 32) * 4 bytes, one bit a pixel, MSB first, 1 black;
 * grey (number_of_bands other than 3 and 4): width bytes, 0 black;
 * RGB (number_of_bands 3): 3 * width bytes, red, green, blue;
 * four samples (number_of_bands 4): 4 * width bytes. */
typedef struct ImageCApi {
    int32_t width;
    int32_t height;
    int32_t x_resolution; /* filled when the module describes an image; never read */
    int32_t y_resolution;
    int32_t number_of_bands;
    int32_t bitonal;
    unsigned char* pixels;
} ImageCApi;

/* Page corners: x of top-left, top-right, bottom-right, bottom-left, then their y. */
typedef struct ControlPointCorners {
    int32_t x[4];
    int32_t y[4];
} ControlPointCorners;

typedef struct VanishingPointBlockCApi {
    int32_t has_vanishing_point;
    double x;
    double y;
    int32_t is_parallel;
    float angle;
} VanishingPointBlockCApi;

typedef struct VanishingPointCApi {
    VanishingPointBlockCApi horizontal;
    VanishingPointBlockCApi vertical;
} VanishingPointCApi;

/* Blob calculator. */
QUNEIMP_API void* create_blob_calculator(void);
QUNEIMP_API void set_neighborhood(void* calculator, int neighborhood);
QUNEIMP_API uint32_t perform_blob_formulation(void* calculator, const ImageCApi* image);
QUNEIMP_API void* obtain_runs_image(void* calculator, const ImageCApi* image);
QUNEIMP_API void calculate_label_image(void* calculator, const ImageCApi* image, int* labels, int border);
QUNEIMP_API void obtain_blob_dimension_histogram(void* calculator, const ImageCApi* image, int* heights, int* widths);
QUNEIMP_API void obtain_blob_top_points(void* calculator, const ImageCApi* image, int* xs, int* ys);
QUNEIMP_API int32_t obtain_blob_contours_one_by_one(void* calculator, const ImageCApi* image, int** xs, int** ys,
                                                    void* (*allocate)(unsigned long));
QUNEIMP_API int create_scale_img(void* calculator, int level, const ImageCApi* scale_image,
                                 const ImageCApi* blob_image, int base_level, int minimum_dimension,
                                 bool measure_height, double maximum_pixels, double minimum_pixels);
QUNEIMP_API int create_scale_img_only(void* calculator, int level, const ImageCApi* scale_image,
                                      const ImageCApi* blob_image, int base_level, int minimum_dimension,
                                      bool measure_height, double maximum_pixels, double minimum_pixels);
QUNEIMP_API void delete_blob_calculator(void* calculator);

/* Line-segment detector: seven doubles a segment (x1, y1, x2, y2, width, probability,
 * log_nfa); the block is freed with clean_lines. The picture must be grey. */
QUNEIMP_API void* lsd_create(void);
QUNEIMP_API double* search_for_line_segments(void* detector, const ImageCApi* image, int* count);
QUNEIMP_API void clean_lines(double* lines);
QUNEIMP_API void destroy_lsd(void* detector);

/* Corrector. */
QUNEIMP_API void* corrector_create(void);
QUNEIMP_API void set_registration_method(void* corrector, int method);
QUNEIMP_API void set_angle_disparity(void* corrector, float horizontal, float vertical);
QUNEIMP_API void set_minimum_quadrilateral_angle(void* corrector, float angle);
QUNEIMP_API void set_minimum_largest_dimension_percentage_threshold(void* corrector, float threshold);
QUNEIMP_API void set_within_the_image(void* corrector);
QUNEIMP_API void set_binarization_method(void* corrector, int method);
QUNEIMP_API void set_binarization_k(void* corrector, float k);
QUNEIMP_API void set_binarization_window(void* corrector, int window);
QUNEIMP_API void set_corner_type(void* corrector, int type);
QUNEIMP_API void set_filling_color(void* corrector, unsigned char* color);
QUNEIMP_API void set_minimum_aoi_area(void* corrector, float ratio);
QUNEIMP_API int run_projective_correction(void* corrector, const ImageCApi* image);
QUNEIMP_API int run_edge_searching(void* corrector, const ImageCApi* image);
QUNEIMP_API int run_feature_searching(void* corrector);
QUNEIMP_API void obtain_four_corners(void* corrector, ControlPointCorners* corners);
QUNEIMP_API void obtain_vanishing_point(void* corrector, VanishingPointCApi* points);
QUNEIMP_API void estimate_spatial_resolution(void* corrector, const ImageCApi* image, int* dpi);
QUNEIMP_API void reset_four_corners(void* corrector, const ControlPointCorners* corners);
QUNEIMP_API void obtain_corrected_img_dimension(void* corrector, int* width, int* height);
QUNEIMP_API void obtain_corrected_img_dimension_given_corners(void* corrector, const ControlPointCorners* corners,
                                                             int* width, int* height);
QUNEIMP_API void obtain_downsampled_corrected_img_dimension(void* corrector, int* width, int* height);
QUNEIMP_API void obtain_corrected_image(void* corrector, ImageCApi* output);
QUNEIMP_API void obtain_corrected_image_given_corners(void* corrector, const ImageCApi* input,
                                                      const ControlPointCorners* corners, ImageCApi* output);
QUNEIMP_API void obtain_downsampled_corrected_image(void* corrector, ImageCApi* output);
QUNEIMP_API void obtain_binarized_corrected_image(void* corrector, const ImageCApi* source, ImageCApi* destination);
QUNEIMP_API void destroy_corrector(void* corrector);

QUNEIMP_API const char* zelkimp_get_version_number(void);
QUNEIMP_API const char* zelkimp_get_branch_name(void);
QUNEIMP_API const char* zelkimp_get_sha(void);

/* Corner-search engine; modes 0 to 7 (6: binary, edge and line steps in turn). */
QUNEIMP_API void* create_corner_search_enginee(int mode);
QUNEIMP_API void set_corner_detection_minimum_quadrilateral_area(void* engine, float area);
QUNEIMP_API void set_corner_detection_minimum_quadrilateral_angle(void* engine, float angle);
QUNEIMP_API void set_corner_detection_minimum_largest_dimension_percentage_threshold(void* engine, float threshold);
QUNEIMP_API void set_corner_detection_within_image(void* engine);
QUNEIMP_API int perform_corner_searching(void* engine, const ImageCApi* image, ControlPointCorners* corners);
QUNEIMP_API int obtain_output_image_dimension(const ControlPointCorners* corners, int* width, int* height);
QUNEIMP_API int perform_projective_correction(const ControlPointCorners* corners, const ImageCApi* input,
                                              ImageCApi* output);
QUNEIMP_API void destroy_corner_search_enginee(void* engine);

/* Image-quality evaluator: a rating from 0 to 1; a negative rating means the image was refused. */
QUNEIMP_API void* create_image_quality_evaluator(void);
QUNEIMP_API void set_quality_assessment_binarization_method(void* evaluator, int method);
QUNEIMP_API void set_downsample_rate(void* evaluator, int rate);
QUNEIMP_API double evaluate_image_quality(void* evaluator, const ImageCApi* image);
QUNEIMP_API double evaluate_image_quality_given_corners(void* evaluator, const ImageCApi* image,
                                                        const ControlPointCorners* corners);
QUNEIMP_API void destroy_image_quality_evaluator(void* evaluator);

#ifdef __cplusplus
}
#endif

#endif
