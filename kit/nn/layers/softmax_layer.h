// The softmax layer with the kit's forward pass: a running-sum normalisation and, in single
// precision, a vectorised exponential (1 + v/256)^256. The exponential's argument is clamped
// at -256, where the base reaches 0: below it the even power would grow again.
#pragma once

#include "layer.h"

namespace caffe
{


} // namespace caffe
