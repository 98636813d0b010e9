#include "al_solutions.h"
#include <gtest/gtest.h>
