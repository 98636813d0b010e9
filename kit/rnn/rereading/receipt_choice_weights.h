// Made by tools/ocrpages/receipt_choice.py train; do not edit by hand.
#pragma once

namespace rereading
{

// Weights of the measures, in order: mean; least; least read otherwise; classic weight / 1000; classic letters and figures; classic odd marks; classic thin strokes; reading letters and figures; reading odd marks; reading thin strokes; classic known share; reading known share; known words gained; log length ratio.
constexpr double RECEIPT_CHOICE_WEIGHTS[] = {
    8.130431721903015, // mean
    0.2506176687464261, // least
    2.201799354945169, // least read otherwise
    -0.11929819347494575, // classic weight / 1000
    -6.771173201159556, // classic letters and figures
    3.108904210127847, // classic odd marks
    5.406312193193182, // classic thin strokes
    8.38778618124179, // reading letters and figures
    -1.5705795747942093, // reading odd marks
    -2.510197675495434, // reading thin strokes
    -1.1157001060540093, // classic known share
    0.5617588071616, // reading known share
    -0.32913078358058334, // known words gained
    -3.8336085517977607, // log length ratio
};
constexpr double RECEIPT_CHOICE_BIAS = -9.677269669957667;
constexpr double RECEIPT_CHOICE_BOUND = 0.0; // the log-odds over which the reading is taken

} // namespace rereading
