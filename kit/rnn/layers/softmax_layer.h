// The softmax layer with the kit's forward pass: a running-sum normalisation and, in single
// precision, a vectorised exponential (1 + v/256)^256. The exponential's argument is clamped
// at -256, where the base reaches 0: below it the even power would grow again.
#pragma once

#include "layer.h"

namespace caffe
{

void exp_all_elements_sse(float* values, int count);
void dot_product(const float* a, const float* b, float& out, int count);
void minusA_multX_plusC(const float* a, const float* x, float* c, int count);
float fast_exp_scalar(float v);

} // namespace caffe
