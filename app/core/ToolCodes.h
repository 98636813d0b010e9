// The Visualizer's tool choices as GlobalVar keeps them (nLSideSelected_Mask, _Highlight,
// _GridLines, _Shape, _Pen): one code set whose high hexadecimal digit names the tool (1 mask,
// 2 spotlight, 3 grid lines, 6 shape, 7 pen) and whose low digit names the choice. Codes are
// compared by equality only.
#pragma once

#include <cstdint>

enum LSideSelectedCode : int64_t {
    LSide_Mask_Black = 0x11,
    LSide_Mask_Transparent = 0x12,

    LSide_Highlight_CircleBlack = 0x21,
    LSide_Highlight_CircleTransparent = 0x22,
    LSide_Highlight_RectBlack = 0x23,
    LSide_Highlight_RectTransparent = 0x24,

    LSide_GridLines_None = 0x30,
    LSide_GridLines_Horizontal = 0x31,
    LSide_GridLines_Vertical = 0x32,
    LSide_GridLines_3x3 = 0x33,
    LSide_GridLines_4x4 = 0x34,
    LSide_GridLines_8x8 = 0x35,
    LSide_GridLines_16x16 = 0x36,
    LSide_GridLines_32x32 = 0x37,

    LSide_Shape_SquareLine = 0x61,
    LSide_Shape_Square = 0x62,
    LSide_Shape_RoundLine = 0x63,
    LSide_Shape_Round = 0x64,
    LSide_Shape_TriangleLine = 0x65,
    LSide_Shape_Triangle = 0x66,
    LSide_Shape_Line = 0x67,
    LSide_Shape_DottedLine = 0x68,
    LSide_Shape_SingleArrow = 0x69,
    LSide_Shape_DoubleArrow = 0x6A,

    LSide_Pen_SmoothPen = 0x71,
    LSide_Pen_HighlighterPen = 0x72,
    LSide_Pen_DisappearInk = 0x73,
};
static_assert(LSide_Mask_Black == 17 && LSide_Highlight_CircleTransparent == 34 && LSide_GridLines_None == 48 &&
              LSide_Shape_SquareLine == 97 && LSide_Pen_SmoothPen == 113);

// Each tool's choice when the Visualizer opens.
constexpr int64_t kDefaultMaskChoice = LSide_Mask_Black;
constexpr int64_t kDefaultHighlightChoice = LSide_Highlight_CircleTransparent;
constexpr int64_t kDefaultGridLinesChoice = LSide_GridLines_None;
constexpr int64_t kDefaultShapeChoice = LSide_Shape_SquareLine;
constexpr int64_t kDefaultPenChoice = LSide_Pen_SmoothPen;
constexpr int64_t kDefaultDisappearInkDelayIndex = 0; // "3 Seconds", the first of the delay list
// Eraser size and line thickness in points, both on the sub-panels' 6 .. 33 slider.
constexpr int64_t kDefaultEraserSize = 20;
constexpr int64_t kDefaultLineThickness = 6;

// The Split Screen's names for the same codes.
enum SSLBtnItem : int64_t {
    SSLBtnItem_Mask_Black = LSide_Mask_Black,
    SSLBtnItem_Mask_Transparent = LSide_Mask_Transparent,
    SSLBtnItem_Highlight_Circle_Black = LSide_Highlight_CircleBlack,
    SSLBtnItem_Highlight_Circle_Transparent = LSide_Highlight_CircleTransparent,
    SSLBtnItem_Highlight_Rect_Black = LSide_Highlight_RectBlack,
    SSLBtnItem_Highlight_Rect_Transparent = LSide_Highlight_RectTransparent,
    SSLBtnItem_GridLines_None = LSide_GridLines_None,
    SSLBtnItem_GridLines_Horizontal = LSide_GridLines_Horizontal,
    SSLBtnItem_GridLines_Vertical = LSide_GridLines_Vertical,
    SSLBtnItem_GridLines_3x3 = LSide_GridLines_3x3,
    SSLBtnItem_GridLines_4x4 = LSide_GridLines_4x4,
    SSLBtnItem_GridLines_8x8 = LSide_GridLines_8x8,
    SSLBtnItem_GridLines_16x16 = LSide_GridLines_16x16,
    SSLBtnItem_GridLines_32x32 = LSide_GridLines_32x32,
    SSLBtnItem_Shape_SquareLine = LSide_Shape_SquareLine,
    SSLBtnItem_Shape_DoubleArrow = LSide_Shape_DoubleArrow,
    SSLBtnItem_Pen_SmoothPen = LSide_Pen_SmoothPen,
    SSLBtnItem_Pen_HighlighterPen = LSide_Pen_HighlighterPen,
    SSLBtnItem_Pen_DisappearInk = LSide_Pen_DisappearInk,
};
