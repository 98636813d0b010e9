// Reference-point fits between a form's ideal coordinates and the page's real ones, fit
// references (the marks of a form) with their files, and form matching.
#pragma once

#include "engine.h"

#include <cstdio>
#include <vector>

namespace qbc {

// ---- fits and transforms ----
int optional_find_and_fit(dtct_handle* ctx, int process);
inline int find_and_fit(dtct_handle* ctx) { return optional_find_and_fit(ctx, 1); }
// Point lists: real X, ideal x, real Y, ideal y; flags 1 used, -1 removed as an outlier.
int simple_fit(dtct_handle* ctx, int n, const int* X, const int* x, const int* Y, const int* y, int* flags);
int general_fit(dtct_handle* ctx, int n, const int* X, const int* x, const int* Y, const int* y, int* flags);
int translation_fit(dtct_handle* ctx, int n, const int* X, const int* x, const int* Y, const int* y, int* flags);
int xform_to_real(const dtct_handle* ctx, int x, int y, int* X, int* Y);
int xform_to_real_unscaled(const dtct_handle* ctx, int x, int y, int* X, int* Y);
int xform_to_ideal(const dtct_handle* ctx, int X, int Y, int* x, int* y);
double get_fit_residual(const dtct_handle* ctx);
double get_fit_rotation(const dtct_handle* ctx);
double get_fit_scale(const dtct_handle* ctx);
int get_fit_zoneptr_status(const ZoneEntry* entry);
int get_fit_zone_status(dtct_handle* ctx, int zone);
int get_fit_zone_coords(dtct_handle* ctx, int zone, int* x, int* y);
char* fit_serialize(const dtct_handle* ctx); // free with zfree

// ---- fit references ----
struct FitPoint {
    int32_t kind = 0, x = 0, y = 0, sx = 0, sy = 0;
};

struct FitReference {
    dtct_handle* engine = nullptr;
    std::vector<FitPoint> points;   // by y, then x
    std::vector<FitPoint*> extent;  // by decreasing smaller separation; empty until needed
    int32_t matching = 0;
    double score = 0;
    uint32_t threshold = 0, bar_dimension = 0, resolution = 0;
    int32_t separation_count = 0;
};

struct DataMatch {
    uint32_t kind = kDataMatchKind;
    int32_t count = 0;
    FitReference** references = nullptr; // the caller's array; the references are ours
    FitReference* target = nullptr;
};

FitReference* create_fit_any(dtct_handle* ctx, bool boxes);
inline FitReference* create_fit_reference(dtct_handle* ctx) { return create_fit_any(ctx, true); }
inline FitReference* create_fit_target(dtct_handle* ctx) { return create_fit_any(ctx, false); }
void find_point_decision_box(FitReference* ref);
void points_form_extent_index(FitReference* ref);
DataMatch* data_match_initialize(FitReference** refs, int count);
int match(DataMatch* m, dtct_handle* page);
int match_get_matching_points(const DataMatch* m, int i);
dtct_handle* match_get_handle(const DataMatch* m, int i);
int match_get_fit_residual(const DataMatch* m, int i);
void single_data_match_destroy(FitReference* ref);
void data_match_destroy(DataMatch* m);

// ---- fit-reference files ----
int save_fit_reference(const FitReference* ref, const char* path);
FitReference* load_fit_reference(const char* path);
// The same from bytes in memory (the file reader works on the whole file).
FitReference* parse_fit_reference(const uint8_t* data, size_t size);
void dump_fit_reference(const char* path, FILE* out, int limit);
void write_file_4b(FILE* f, uint32_t v);
void write_file_2b(FILE* f, uint32_t v);
uint32_t read_file_4b(FILE* f);
uint32_t read_file_2b(FILE* f);

// ---- bar-list matching, log, memory ----
struct MatchEntry {
    int32_t best, best_cost, second, second_cost, third, third_cost;
};
void build_matches(MatchEntry* table, const MainBar* first, int first_count, const MainBar* second, int second_count);
void log_for_image(dtct_handle* ctx, const char* text, int level);
void* zmalloc(size_t size);
void* xmalloc(size_t size);
void zfree(void* block);

} // namespace qbc
