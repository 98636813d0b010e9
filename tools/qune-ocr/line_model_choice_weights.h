// Made by tools/ocrpages/line_model_choice.py train on -e's rows over the first fifteen measures
// (bound 1.0); the word measures after them weigh nothing, so the line road reads as it did before
// them. refit_line_road.py writes a fit over all of them.
#pragma once

// Weights of the measures, in order: general probability; receipt probability; log doubt ratio (general over receipt); general letters and figures; general odd marks; general thin strokes; general figures; general capitals; receipt letters and figures; receipt odd marks; receipt thin strokes; receipt figures; receipt capitals; log length ratio (receipt over general); general Greek or Cyrillic letters; general sums; general small-letter words; receipt sums; receipt small-letter words; log general letter run length; readings apart; log general words; general capitalized words; receipt capitalized words.
constexpr double LINE_CHOICE_WEIGHTS[] = {
    -6.096935535542529, // general probability
    6.3913948873600095, // receipt probability
    1.0633901376468353, // log doubt ratio (general over receipt)
    -2.7133251765460358, // general letters and figures
    1.1471093512395354, // general odd marks
    -1.3052669782869788, // general thin strokes
    2.969994829004817, // general figures
    -0.5771706988577597, // general capitals
    0.39397385694210774, // receipt letters and figures
    -8.840407290072825, // receipt odd marks
    0.23345689690717045, // receipt thin strokes
    0.11676341908323044, // receipt figures
    1.4991745430255918, // receipt capitals
    4.785387355090943, // log length ratio (receipt over general)
    -2.0606284431986794, // general Greek or Cyrillic letters
    0.0, // general sums
    0.0, // general small-letter words
    0.0, // receipt sums
    0.0, // receipt small-letter words
    0.0, // log general letter run length
    0.0, // readings apart
    0.0, // log general words
    0.0, // general capitalized words
    0.0, // receipt capitalized words
};
constexpr double LINE_CHOICE_BIAS = 2.0386985821015378;
constexpr double LINE_CHOICE_BOUND = 1.0; // the log-odds over which the receipt model's reading is kept
