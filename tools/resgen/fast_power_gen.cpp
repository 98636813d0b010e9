// Writes the density tree's area weight, coefficient × area^exponent with its lookup tables,
// from the parameters given on the command line:
//   qune_fast_power_gen OUT.bin EXPONENT COEFFICIENT TOLERANCE MAX_AREA
#include "result/function_fits.h"

#include <cmath>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 6) {
        std::cerr << "usage: qune_fast_power_gen OUT.bin EXPONENT COEFFICIENT TOLERANCE MAX_AREA\n";
        return 2;
    }
    try {
        const double exponent = std::stod(argv[2]), coefficient = std::stod(argv[3]), tolerance = std::stod(argv[4]),
                     max_area = std::stod(argv[5]);
        if (!std::isfinite(exponent) || !(coefficient > 0) || !(tolerance > 0) || !(max_area >= 1) || max_area > 1e8) {
            std::cerr << "qune_fast_power_gen: the exponent must be finite, the coefficient and tolerance positive and "
                         "the largest area between 1 and 1e8\n";
            return 2;
        }
        const common::FastPowerFunction f(exponent, coefficient, tolerance, max_area);
        f.save(argv[1]);
    } catch (const std::exception& e) {
        std::cerr << "qune_fast_power_gen: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
