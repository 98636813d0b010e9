// Made by tools/ocrpages/line_model_choice.py train; do not edit by hand.
#pragma once

// Weights of the measures, in order: general probability; receipt probability; log doubt ratio (general over receipt); general letters and figures; general odd marks; general thin strokes; general figures; general capitals; receipt letters and figures; receipt odd marks; receipt thin strokes; receipt figures; receipt capitals; log length ratio (receipt over general); general Greek or Cyrillic letters; general sums; general small-letter words; receipt sums; receipt small-letter words; log general letter run length; readings apart; log general words; general capitalized words; receipt capitalized words.
constexpr double LINE_CHOICE_WEIGHTS[] = {
    -0.9386465673468499, // general probability
    0.9100232538265325, // receipt probability
    0.802127596628912, // log doubt ratio (general over receipt)
    1.055362343315848, // general letters and figures
    -1.779769398172451, // general odd marks
    1.4010159942550233, // general thin strokes
    0.5055109511930065, // general figures
    0.08643847281976633, // general capitals
    -0.7125574190436277, // receipt letters and figures
    -1.8903336981744001, // receipt odd marks
    -1.594069701323598, // receipt thin strokes
    0.6542947298695305, // receipt figures
    0.6913696528809051, // receipt capitals
    1.799595510076708, // log length ratio (receipt over general)
    -1.0720434007247794, // general Greek or Cyrillic letters
    0.6249257101979059, // general sums
    0.02741716502028255, // general small-letter words
    2.089176599816559, // receipt sums
    -0.31313060581730895, // receipt small-letter words
    -0.35071241021383487, // log general letter run length
    -0.06991959495030371, // readings apart
    -0.521371665816498, // log general words
    0.6530552586300097, // general capitalized words
    0.784262045126701, // receipt capitalized words
};
constexpr double LINE_CHOICE_BIAS = 0.6818110323606508;
constexpr double LINE_CHOICE_BOUND = 0.25; // the log-odds over which the receipt model's reading is kept
