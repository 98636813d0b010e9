// Making clean images look scanned or photographed: pixel and grey-level noise, JPEG-like
// ringing, uneven camera lighting and a random-kernel blur. Every operation seeds its own
// generators (or advances the caller's), so a run is the same every time.
#pragma once

#include "image/image.h"
#include "math/Randomizer.h"

#include <boost/shared_ptr.hpp>

namespace common {

// Copies trunc(W x H x density) pixels each onto a place at most `spread` away.
void add_noise(Image& image, int spread, double density);
// Adds a value of -amplitude .. amplitude (truncated) to trunc(W x H x density) grey pixels.
void add_grey_level_noise(Image& image, double density, double amplitude);
// Short black strokes beside dark pixels, then a quarter as many white cuts into them.
void simulate_jpg_artifacts(Image& image, double density);
void simulate_additive_jpg_artifacts(Image& image, int x, int y, RandomizerWithInterval& lengths);
void simulate_substractive_jpg_artifacts(Image& image, int x, int y, RandomizerWithInterval& lengths);
// Gain and offset go from the near values at (0, 0) to the far values at the image diagonal.
void simulate_camera_uneven_contrast(Image& image, double far_gain, double far_offset, double near_gain,
                                     double near_offset);
// Convolution with a random non-negative K x K blob (K = trunc(length), at least 1).
boost::shared_ptr<BasicImage> simulate_movement_blur(const Image& image, double length, int seed);

} // namespace common
