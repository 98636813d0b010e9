// Made by tools/ocrpages/line_model_choice.py train; do not edit by hand.
#pragma once

// Weights of the measures, in order: general probability; receipt probability; log doubt ratio (general over receipt); general letters and figures; general odd marks; general thin strokes; general figures; general capitals; receipt letters and figures; receipt odd marks; receipt thin strokes; receipt figures; receipt capitals; log length ratio (receipt over general); general Greek or Cyrillic letters; general sums; general small-letter words; receipt sums; receipt small-letter words; log general letter run length; readings apart; log general words.
constexpr double LINE_CHOICE_WEIGHTS[] = {
    -0.9948824086552984, // general probability
    0.8588247525964395, // receipt probability
    0.8611902271227477, // log doubt ratio (general over receipt)
    1.078342532374578, // general letters and figures
    -2.0222222754424344, // general odd marks
    1.329090858710117, // general thin strokes
    0.4374203590135175, // general figures
    0.07892346253716825, // general capitals
    -0.17497143915078, // receipt letters and figures
    -1.8119591394154753, // receipt odd marks
    -1.977680779162254, // receipt thin strokes
    0.5087965018186404, // receipt figures
    0.6314306850961228, // receipt capitals
    2.207679813974152, // log length ratio (receipt over general)
    -1.0599572161192832, // general Greek or Cyrillic letters
    0.5082833620507934, // general sums
    -0.13536235963306792, // general small-letter words
    1.9711257065184906, // receipt sums
    -0.4647715735805505, // receipt small-letter words
    -0.44887732315325735, // log general letter run length
    -0.3089861625919968, // readings apart
    -0.5792321690318047, // log general words
};
constexpr double LINE_CHOICE_BIAS = 0.9411387985414224;
constexpr double LINE_CHOICE_BOUND = 0.25; // the log-odds over which the receipt model's reading is kept
