// The nearest-neighbour segmentor's page and line segmentors (the class itself is declared with
// the other stored segmentors).
#pragma once

#include "one_level_segmentor.h"
#include "segmentors.h"
