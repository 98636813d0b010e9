#include "al_control.h"
#include <gtest/gtest.h>
