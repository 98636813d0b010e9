#include "Qune15/Qune15.h"

namespace qune {

const char* frameworkVersion() { return "15.0.0"; }

} // namespace qune
