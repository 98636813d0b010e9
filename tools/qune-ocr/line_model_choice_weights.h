// Made by tools/ocrpages/line_model_choice.py train; do not edit by hand.
#pragma once

// Weights of the measures, in order: general probability; receipt probability; log doubt ratio (general over receipt); general letters and figures; general odd marks; general thin strokes; general figures; general capitals; receipt letters and figures; receipt odd marks; receipt thin strokes; receipt figures; receipt capitals; log length ratio (receipt over general); general Greek or Cyrillic letters; general sums; general small-letter words; receipt sums; receipt small-letter words; log general letter run length; readings apart; log general words; general capitalized words; receipt capitalized words.
constexpr double LINE_CHOICE_WEIGHTS[] = {
    -0.9822832298087065, // general probability
    1.0222603302157631, // receipt probability
    0.9051341485323726, // log doubt ratio (general over receipt)
    1.1183586337757847, // general letters and figures
    -2.185594398713039, // general odd marks
    1.6311729489946516, // general thin strokes
    0.6238094112552458, // general figures
    0.10819295079482086, // general capitals
    -0.5042204417335949, // receipt letters and figures
    -1.7640031841650294, // receipt odd marks
    -2.166154640233534, // receipt thin strokes
    0.6276656808279363, // receipt figures
    0.642881816226307, // receipt capitals
    1.9043181821804205, // log length ratio (receipt over general)
    -1.2404123906851938, // general Greek or Cyrillic letters
    0.526677793922716, // general sums
    -0.04581852349021861, // general small-letter words
    2.2136592872183916, // receipt sums
    -0.13091637810029425, // receipt small-letter words
    -0.2386200497399359, // log general letter run length
    0.3385497957969663, // readings apart
    -0.5733619097821504, // log general words
    0.3433563746303082, // general capitalized words
    0.8307063615996243, // receipt capitalized words
};
constexpr double LINE_CHOICE_BIAS = 0.26191993108767997;
constexpr double LINE_CHOICE_BOUND = 0.5; // the log-odds over which the receipt model's reading is kept

// The line's kind, receipt print or a book's, over the same measures (receipt print: groff-tune, rcbcuts, tune-boxcut).
constexpr double LINE_KIND_WEIGHTS[] = {
    -0.4406479416505396, // general probability
    0.889083331499561, // receipt probability
    0.5235606621625546, // log doubt ratio (general over receipt)
    1.2236897930276456, // general letters and figures
    -2.161577928582554, // general odd marks
    -0.08354043909021075, // general thin strokes
    0.9690553594743845, // general figures
    0.9890186829195515, // general capitals
    1.5228570137012014, // receipt letters and figures
    -3.827680502134468, // receipt odd marks
    -0.601652385644062, // receipt thin strokes
    1.0905060804675544, // receipt figures
    1.2109879547457676, // receipt capitals
    0.6253871080576904, // log length ratio (receipt over general)
    -1.6424333683464896, // general Greek or Cyrillic letters
    1.3445925189165524, // general sums
    -0.683553828309947, // general small-letter words
    1.5702547897040298, // receipt sums
    -0.9257997688757466, // receipt small-letter words
    -0.5763395310877624, // log general letter run length
    1.2072238006477511, // readings apart
    -0.8233804734935707, // log general words
    0.8018458184839992, // general capitalized words
    1.1561374764141645, // receipt capitalized words
};
constexpr double LINE_KIND_BIAS = -1.9549098874814623;
constexpr double LINE_KIND_BOUND = 0.0; // the kind's log-odds over which the receipt reading may be kept
