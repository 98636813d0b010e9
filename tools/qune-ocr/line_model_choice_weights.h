// Made by tools/ocrpages/line_model_choice.py train; do not edit by hand.
#pragma once

// Weights of the measures, in order: general probability; receipt probability; log doubt ratio (general over receipt); general letters and figures; general odd marks; general thin strokes; general figures; general capitals; receipt letters and figures; receipt odd marks; receipt thin strokes; receipt figures; receipt capitals; log length ratio (receipt over general).
constexpr double LINE_CHOICE_WEIGHTS[] = {
    -6.242212320260465, // general probability
    6.000209518154637, // receipt probability
    0.7437520380844547, // log doubt ratio (general over receipt)
    -3.694138729683847, // general letters and figures
    -0.4118384003618537, // general odd marks
    -2.079413977098004, // general thin strokes
    3.2575576801688024, // general figures
    0.8349172716035936, // general capitals
    -0.3043476712499611, // receipt letters and figures
    -8.392196277699583, // receipt odd marks
    1.9103598158473536, // receipt thin strokes
    -0.14342392887251254, // receipt figures
    1.3884418565910819, // receipt capitals
    4.484685691865471, // log length ratio (receipt over general)
};
constexpr double LINE_CHOICE_BIAS = 3.5330150080343947;
constexpr double LINE_CHOICE_BOUND = 1.0; // the log-odds over which the receipt model's reading is kept
