// Skew of a set of connected boxes by projection profiles (1/512 units: a point at horizontal
// distance x moves by skew * x / 512 rows), and the row-against-column test of text direction.
#pragma once

#include "masks.h"
#include "vek_run_records.h"

constexpr int SG_SKEW_UNIT = 512;
constexpr int SG_SKEW_LARGEST = 64;

int vek_sg_skew(stt_param* param, CBoxList& boxes, int x0, int x1, int y0, int y1, int* skew);
// 1 when the column profile wins (vertical text), 0 when the row profile does, -1 on failure.
int vek_sg_skew_orient(stt_param* param, CBoxList& boxes, int x0, int x1, int y0, int y1);
// The best of n candidate skews by the row (skew0) or column (skew1) profile; B the largest box.
int vek_sg_skew0(int B, int n, const int* candidates, const CBoxList& boxes, int x0, int x1, int y0, int y1,
                 int* best, double* score);
int vek_sg_skew1(int B, int n, const int* candidates, const CBoxList& boxes, int x0, int x1, int y0, int y1,
                 int* best, double* score);
int vek_sg_skew_max();
