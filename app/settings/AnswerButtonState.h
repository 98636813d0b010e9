// The states of the interface's push button (KlemAnswerButton): what a window's controller sets
// and reads to show a tool as active (selected) or not (normal).
#pragma once

#include <cstdint>

enum AnswerButtonState : uint64_t {
    AnswerButtonStateNormal = 0,
    AnswerButtonStateHover = 1,
    AnswerButtonStateHighlight = 2,
    AnswerButtonStateSelected = 3,
};
