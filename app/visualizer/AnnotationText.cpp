// Text objects: their geometry while the user types, the end of editing, and the font panel's
// changes to the text being edited.
#include "visualizer/AnnotationLayer.h"

#include "visualizer/AnnotationShared.h"

#include "core/GlobalVar.h"
#include "core/Log.h"
#include "drawing/PathBuilder.h"
#include "platform/StringFormat.h"
#include "visualizer/MainViewController.h"

namespace visualizer {

using namespace annotation;

namespace {

const char* attributeName(TextAttribute a)
{
    switch (a) {
    case TextAttribute::Underline:
        return "Underline";
    case TextAttribute::Strikethrough:
        return "Strikethrough";
    case TextAttribute::Shadow:
        return "Shadow";
    }
    return "";
}

} // namespace

int64_t AnnotationLayer::textObjectIndex(QObject* field) const
{
    if (!field)
        return -1;
    const auto items = objects()->items();
    for (size_t i = 0; i < items.size(); ++i)
        if (items[i] && items[i]->textFieldObj.data() == field)
            return int64_t(i);
    return -1;
}

int64_t AnnotationLayer::focusedTextObject() const
{
    const auto items = objects()->items();
    for (size_t i = 0; i < items.size(); ++i)
        if (items[i] && items[i]->textFieldObj && host_.isTextFieldInFocus(items[i]->textFieldObj.data()))
            return int64_t(i);
    return -1;
}

// Box, corners, outer frame, path and bounding box from the field's frame as it is now.
void AnnotationLayer::refreshTextGeometry(MyVMObj& o)
{
    if (!o.textFieldObj)
        return;
    o.rect_textFieldObj = host_.sizeTextFieldToFit(o.textFieldObj.data());
    drawing::setTextCorners(o, o.rect_textFieldObj);
    o.mutablePathRef_Draw = drawing::textFramePath(o.pt_Outer1, o.pt_Outer3);
    o.rectBoundingBox = drawing::toCGRect(o.mutablePathRef_Draw.boundingRect());
}

void AnnotationLayer::controlTextDidChange(QObject* field)
{
    const int64_t index = textObjectIndex(field);
    if (index < 0)
        return;
    auto o = objects()->at(index);
    platformLog(platform::formatString("< String:%s >", host_.textFieldString(field).c_str()));
    o->fFont_PointSize = host_.textFieldPointSize(field);
    refreshTextGeometry(*o);
    QPainterPath frame;
    frame.addRect(drawing::toQRectF(o->rectBoundingBox));
    o->mutablePathRef_BoundingBox = frame;
}

void AnnotationLayer::controlTextDidEndEditing(QObject* field)
{
    const int64_t index = textObjectIndex(field);
    if (index < 0)
        return;
    const std::string text = host_.textFieldString(field);
    platformLog(platform::formatString("< String:%s >", text.c_str()));
    host_.setTextFieldBordered(field, false);
    if (!text.empty())
        return;
    host_.removeTextField(field);
    objects()->removeAt(size_t(index));
    view_.setNeedsDisplay("View_MyVMPaintObjs");
}

void AnnotationLayer::changeFont(const TextFont& font)
{
    const int64_t index = focusedTextObject();
    // The panel's font becomes the font of the next text objects.
    defaultFont_ = font;
    if (index < 0)
        return;
    auto o = objects()->at(index);
    QObject* field = o->textFieldObj.data();
    platformLog(
        platform::formatString("old font %d, new font %d", int(host_.textFieldPointSize(field)), int(font.pointSize)));
    host_.setSelectionFont(field, font);
    o->fFont_PointSize = font.pointSize;
    refreshTextGeometry(*o);
}

void AnnotationLayer::changeAttribute(TextAttribute attribute, bool on)
{
    platformLog("<changeAttributes>");
    platformLog(platform::formatString("< %s %s >", on ? "Add" : "Remove", attributeName(attribute)));
    if (attribute == TextAttribute::Underline)
        defaultFont_.underline = on;
    else if (attribute == TextAttribute::Strikethrough)
        defaultFont_.strikeOut = on;
    const int64_t index = focusedTextObject();
    if (index >= 0) {
        auto o = objects()->at(index);
        host_.setSelectionAttribute(o->textFieldObj.data(), attribute, on);
        drawing::setTextCorners(*o, o->rect_textFieldObj);
    }
    platformLog("</changeAttributes>");
}

void AnnotationLayer::setColorForAttribute(TextColourRole role, const drawing::RGBA& colour)
{
    platformLog(platform::formatString("<setColor:(%.3f %.3f %.3f %.3f) forAttribute:%d>", colour.red, colour.green,
        colour.blue, colour.alpha, int(role)));
    const int64_t index = focusedTextObject();
    if (index >= 0) {
        auto o = objects()->at(index);
        host_.setSelectionColour(o->textFieldObj.data(), role, colour);
    }
    platformLog("</setColor: forAttribute:>");
}

} // namespace visualizer
