// What the annotation layer's files share: the shared state, its two object lists (made when
// missing) and the two button states the tools use.
#pragma once

#include "core/AnnotationRecords.h"
#include "core/GlobalVar.h"
#include "settings/AnswerButtonState.h"

#include <memory>

namespace visualizer::annotation {

inline GlobalVar& gv() { return GlobalVar::sharedInstance(); }

using ObjectList = std::shared_ptr<SharedArray<std::shared_ptr<MyVMObj>>>;
// Shapes, pens and texts; the disappearing-ink strokes.
inline ObjectList objects() { return gv().arrayMyVMObjs_ensure(); }
inline ObjectList inkStrokes() { return gv().arrayMyVMDisappearInkPenObjs_ensure(); }

// A tool or choice button shows it is on at kOn, off at kOff.
constexpr uint64_t kOn = AnswerButtonStateSelected;
constexpr uint64_t kOff = AnswerButtonStateNormal;

} // namespace visualizer::annotation
