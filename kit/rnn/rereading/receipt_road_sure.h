// Made by tools/ocrpages/refit_line_road.py; set again with the receipt model (receipt.*).
#pragma once

namespace rereading
{

// The receipt model's mean label probability over a line at which its one reading of a receipt
// print page's line stands as read: the bound of those tried that reads the drawn receipts' tune
// part best as pages (tools/ocrpages/results/receipts-time.md).
constexpr double RECEIPT_ROAD_SURE = 0.9;

} // namespace rereading
