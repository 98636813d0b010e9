// The blob calculator's components and labels against OpenCV's connectedComponentsWithStats on
// bi-level pages, with 8- and 4-neighbourhoods, through the module's C interface.
#include "photographed_pages.h"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <cstdio>
#include <map>
#include <random>
#include <string>

namespace {

struct Page {
    std::string name;
    cv::Mat black; // non-zero = black
};

cv::Mat threshold_black(const cv::Mat& grey)
{
    cv::Mat black;
    cv::compare(grey, 128, black, cv::CMP_LT);
    return black;
}

cv::Mat random_dots(int width, int height, double density, uint32_t seed)
{
    std::mt19937 rng(seed);
    std::bernoulli_distribution dot(density);
    cv::Mat black(height, width, CV_8UC1);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            black.at<uchar>(y, x) = dot(rng) ? 255 : 0;
    return black;
}

// Shapes that tell the neighbourhoods apart and touch every border.
cv::Mat border_shapes()
{
    cv::Mat black(37, 45, CV_8UC1, cv::Scalar(0));
    for (int i = 0; i < 12; ++i)
        black.at<uchar>(i, i) = 255; // a diagonal: one blob with 8, twelve with 4
    black.row(36).setTo(255);        // the bottom row
    black.col(44).setTo(255);        // the right column, joined to the bottom row
    black.at<uchar>(0, 44) = 255;
    black.at<uchar>(20, 0) = 255; // a single pixel on the left border
    cv::rectangle(black, cv::Rect(15, 10, 12, 9), cv::Scalar(255), 1);
    cv::rectangle(black, cv::Rect(19, 13, 4, 3), cv::Scalar(255), cv::FILLED); // a blob inside a ring
    return black;
}

std::vector<Page> pages()
{
    std::vector<Page> p;
    p.push_back({"text page", threshold_black(imp_test::render_text_page(700, 990, 11))});
    p.push_back({"small text", threshold_black(imp_test::render_text_page(420, 600, 12, 7.0))});
    p.push_back({"table page", imp_test::render_table_page(640, 900, 13)});
    p.push_back({"table page 2", imp_test::render_table_page(333, 471, 14)});
    p.push_back({"dots 30%", random_dots(257, 181, 0.3, 15)});
    p.push_back({"dots 55%", random_dots(190, 140, 0.55, 16)});
    p.push_back({"border shapes", border_shapes()});
    p.push_back({"one pixel", cv::Mat(1, 1, CV_8UC1, cv::Scalar(255))});
    p.push_back({"all black", cv::Mat(9, 33, CV_8UC1, cv::Scalar(255))});
    return p;
}

struct Agreement {
    int ours = 0, opencv = 0;
    bool labels_equal = false, boxes_equal = false, tops_inside = false;
};

Agreement compare(const cv::Mat& black, int neighbourhood)
{
    Agreement a;
    std::vector<unsigned char> bits;
    ImageCApi record = imp_test::bitonal_record_of(black, bits);
    void* calculator = create_blob_calculator();
    set_neighborhood(calculator, neighbourhood);
    a.ours = int(perform_blob_formulation(calculator, &record));
    std::vector<int> labels(size_t(black.total()), -1), heights(size_t(a.ours) + 1), widths(size_t(a.ours) + 1);
    std::vector<int> top_x(size_t(a.ours) + 1), top_y(size_t(a.ours) + 1);
    calculate_label_image(calculator, &record, labels.data(), 0);
    obtain_blob_dimension_histogram(calculator, &record, heights.data(), widths.data());
    obtain_blob_top_points(calculator, &record, top_x.data(), top_y.data());
    delete_blob_calculator(calculator);

    cv::Mat cv_labels, stats, centroids;
    a.opencv = cv::connectedComponentsWithStats(black, cv_labels, stats, centroids, neighbourhood, CV_32S) - 1;
    // Labels agree when the two labellings are the same partition: one-to-one both ways.
    std::map<int, int> ours_to_cv, cv_to_ours;
    a.labels_equal = a.ours == a.opencv;
    for (int y = 0; y < black.rows && a.labels_equal; ++y)
        for (int x = 0; x < black.cols; ++x) {
            const int o = labels[size_t(y) * size_t(black.cols) + size_t(x)], c = cv_labels.at<int>(y, x);
            if ((o == 0) != (c == 0) || o < 0 || o > a.ours) {
                a.labels_equal = false;
                break;
            }
            if (o == 0)
                continue;
            const auto [i, new_o] = ours_to_cv.emplace(o, c);
            const auto [j, new_c] = cv_to_ours.emplace(c, o);
            if ((!new_o && i->second != c) || (!new_c && j->second != o)) {
                a.labels_equal = false;
                break;
            }
        }
    a.boxes_equal = a.tops_inside = a.labels_equal;
    for (const auto& [o, c] : ours_to_cv) {
        const size_t k = size_t(o - 1);
        a.boxes_equal = a.boxes_equal && heights[k] == stats.at<int>(c, cv::CC_STAT_HEIGHT) &&
                        widths[k] == stats.at<int>(c, cv::CC_STAT_WIDTH);
        const int tx = top_x[k], ty = top_y[k];
        a.tops_inside = a.tops_inside && ty == stats.at<int>(c, cv::CC_STAT_TOP) && tx >= 0 && tx < black.cols &&
                        cv_labels.at<int>(ty, tx) == c;
    }
    return a;
}

TEST(BlobCalculator, ComponentsAndLabelsEqualOpenCvOnBiLevelPages)
{
    for (const Page& page : pages())
        for (int neighbourhood : {8, 4}) {
            const Agreement a = compare(page.black, neighbourhood);
            std::printf("%-14s %4dx%-4d  %d-neighbourhood  blobs %6d  opencv %6d  labels %s\n", page.name.c_str(),
                        page.black.cols, page.black.rows, neighbourhood, a.ours, a.opencv,
                        a.labels_equal ? "equal" : "DIFFER");
            EXPECT_EQ(a.ours, a.opencv) << page.name << ", " << neighbourhood;
            EXPECT_TRUE(a.labels_equal) << page.name << ", " << neighbourhood;
            EXPECT_TRUE(a.boxes_equal) << page.name << ", " << neighbourhood;
            EXPECT_TRUE(a.tops_inside) << page.name << ", " << neighbourhood;
        }
}

TEST(BlobCalculator, GreyRecordsTakeEveryNonWhitePixelAsBlack)
{
    cv::Mat grey(40, 50, CV_8UC1, cv::Scalar(255));
    cv::rectangle(grey, cv::Rect(3, 4, 10, 6), cv::Scalar(254), cv::FILLED);
    cv::rectangle(grey, cv::Rect(20, 20, 5, 5), cv::Scalar(0), cv::FILLED);
    grey.at<uchar>(39, 49) = 100;
    ImageCApi record = imp_test::record_of(grey);
    void* calculator = create_blob_calculator();
    EXPECT_EQ(perform_blob_formulation(calculator, &record), 3u);
    delete_blob_calculator(calculator);
}

TEST(BlobCalculator, LabelImageWithBorderFramesTheLabels)
{
    cv::Mat black(5, 7, CV_8UC1, cv::Scalar(0));
    black.at<uchar>(0, 0) = 255;
    black.at<uchar>(4, 6) = 255;
    std::vector<unsigned char> bits;
    ImageCApi record = imp_test::bitonal_record_of(black, bits);
    void* calculator = create_blob_calculator();
    ASSERT_EQ(perform_blob_formulation(calculator, &record), 2u);
    const int border = 2, w = 7 + 2 * border, h = 5 + 2 * border;
    std::vector<int> labels(size_t(w * h), -1);
    calculate_label_image(calculator, &record, labels.data(), border);
    delete_blob_calculator(calculator);
    int labelled = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int v = labels[size_t(y * w + x)];
            EXPECT_GE(v, 0);
            labelled += v > 0;
        }
    EXPECT_EQ(labelled, 2);
    EXPECT_GT(labels[size_t(border * w + border)], 0);
    EXPECT_GT(labels[size_t((border + 4) * w + border + 6)], 0);
}

// Outlines come back in the caller's memory, one point list for all blobs.
TEST(BlobCalculator, ContoursAreAllocatedByTheCaller)
{
    cv::Mat black(30, 30, CV_8UC1, cv::Scalar(0));
    cv::rectangle(black, cv::Rect(5, 5, 10, 8), cv::Scalar(255), cv::FILLED);
    std::vector<unsigned char> bits;
    ImageCApi record = imp_test::bitonal_record_of(black, bits);
    void* calculator = create_blob_calculator();
    ASSERT_EQ(perform_blob_formulation(calculator, &record), 1u);
    int *xs = nullptr, *ys = nullptr;
    const int n = obtain_blob_contours_one_by_one(calculator, &record, &xs, &ys,
                                                  [](unsigned long bytes) { return std::malloc(bytes); });
    delete_blob_calculator(calculator);
    ASSERT_GT(n, 0);
    for (int i = 0; i < n; ++i) {
        EXPECT_TRUE(xs[i] == 5 || xs[i] == 14 || ys[i] == 5 || ys[i] == 12) << xs[i] << "," << ys[i];
        EXPECT_TRUE(xs[i] >= 5 && xs[i] <= 14 && ys[i] >= 5 && ys[i] <= 12);
    }
    std::free(xs);
    std::free(ys);
}

} // namespace
