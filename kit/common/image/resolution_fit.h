// Whether a picture's declared resolution fits its text, and what to read it at when it does not.
//
// Screenshots, exports and many scanners write 72 or 96 dpi into pictures scanned at 300 or
// more; the engine's page analysis measures everything in units of the resolution, so a page read
// at such a figure sees letters several times too tall and loses its lines. The image-geometry
// module estimates a resolution from the height of the page's letters (body text at its usual
// size). A declared figure is kept unless the estimate is more than twice it (letters taller than
// large type at the declared figure) or less than a 3.5th of it (letters smaller than the finest
// print: small print and dense real scans stay well within that); otherwise the scanners'
// resolution nearest the estimate replaces it.
#ifndef COMMON_IMAGE_RESOLUTION_FIT_H
#define COMMON_IMAGE_RESOLUTION_FIT_H

namespace common {

// `estimated` <= 0 means no estimate (no text found): the declared figure stands.
inline int fitted_resolution(int declared, int estimated)
{
    if (estimated <= 0 || declared <= 0)
        return declared;
    if (long(estimated) <= 2L * declared && 2L * declared <= 7L * estimated)
        return declared;
    static constexpr int scanner[] = {100, 150, 200, 300, 400, 600, 800, 1200};
    // Nearest by ratio: the next figure is nearer once the geometric mean of it and the last lies below the estimate.
    int chosen = scanner[0];
    for (int s : scanner)
        if (long(s) * chosen < long(estimated) * estimated)
            chosen = s;
    return chosen;
}

} // namespace common

#endif
