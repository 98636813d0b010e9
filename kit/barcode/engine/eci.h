// Extended Channel Interpretations: the character set an ECI assignment names, and bytes of
// that set turned into Unicode code points.
#pragma once

#include <cstdint>

namespace qbc {

// The iconv name of the character set of an ECI assignment number, null when none is known.
const char* eci_charset(int eci);

// Turns n byte values (units of at most 255) of the ECI's character set into code points, in
// place; the number of code points. A text whose bytes the set cannot read, or an unknown ECI,
// is left as it stands.
int eci_decode(int eci, uint32_t* units, int n);

} // namespace qbc
