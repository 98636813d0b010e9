#include "vek_list.h"
#include "vek_page_records.h"

#include <gtest/gtest.h>

namespace {

std::vector<int> walk(const VekList& l)
{
    std::vector<int> out;
    for (int i = l.first; i != -1; i = l.next(i))
        out.push_back(i);
    return out;
}

} // namespace

TEST(VekList, InsertAtHeadTailAndBefore)
{
    VekList l;
    EXPECT_EQ(l.count, 0);
    EXPECT_TRUE(walk(l).empty());
    EXPECT_EQ(l.insertLink(-1), 0);
    EXPECT_EQ(l.first, 0);
    EXPECT_EQ(l.last, 0);

    VekList m;
    EXPECT_EQ(m.insertLink(-2), 0); // A
    EXPECT_EQ(m.insertLink(-2), 1); // B
    EXPECT_EQ(m.insertLink(1), 2);  // C before B
    EXPECT_EQ(walk(m), (std::vector<int>{0, 2, 1}));
    EXPECT_EQ(m.insertLink(0), 3); // before the head
    EXPECT_EQ(m.first, 3);
    EXPECT_EQ(m.count, 4);
}

TEST(VekList, RemovedSlotsAreReusedLastFirstAndRefusedAsPositions)
{
    VekList l;
    for (int i = 0; i < 3; ++i)
        l.insertLink(-2);
    l.remove(1);
    l.remove(0);
    EXPECT_EQ(l.insertLink(1), -1); // removed
    EXPECT_EQ(l.insertLink(7), -1); // beyond the array
    EXPECT_EQ(l.insertLink(-3), -1);
    EXPECT_EQ(l.count, 1);
    EXPECT_EQ(l.insertLink(-2), 0);
    EXPECT_EQ(l.insertLink(-2), 1);
    EXPECT_EQ(walk(l), (std::vector<int>{2, 0, 1}));
}

TEST(VekList, ReorderClearAndReserve)
{
    VekList l;
    for (int i = 0; i < 4; ++i)
        l.insertLink(-2);
    l.resetLinks();
    for (int i = 3; i >= 0; --i)
        EXPECT_EQ(l.setLink(i), 0);
    EXPECT_EQ(walk(l), (std::vector<int>{3, 2, 1, 0}));
    EXPECT_EQ(l.count, 4);
    l.remove(2);
    EXPECT_EQ(l.setLink(2), -1);

    size_t cap = l.capacity();
    l.clearLinks();
    EXPECT_EQ(l.capacity(), cap);
    EXPECT_EQ(l.insertLink(-2), 0);
    EXPECT_EQ(l.insertLink(-2), 1);
    EXPECT_EQ(l.reserveLinks(-1), -1);
    EXPECT_EQ(l.reserveLinks(1), 0);
    EXPECT_EQ(l.reserveLinks(100), 0);
    EXPECT_GE(l.capacity(), 100u);
}

TEST(VekListT, ReusedSlotKeepsItsRecordNewSlotIsZeroed)
{
    VekListT<sblob> blobs;
    int a = blobs.insert(-2);
    blobs[a].shape = 42;
    blobs.remove(a);
    EXPECT_EQ(blobs.get(a), nullptr);
    EXPECT_EQ(blobs.insert(-2), a);
    EXPECT_EQ(blobs[a].shape, 42);
    int b = blobs.insert(-2);
    EXPECT_EQ(blobs[b].shape, -1);
    EXPECT_EQ(blobs[b].work_font, 100);

    VekListT<barcode> codes;
    int c = codes.insert(-2);
    codes[c].text = std::make_shared<const std::u16string>(u"123");
    EXPECT_NE(codes.get(c), nullptr);
    EXPECT_EQ(codes.get(5), nullptr);
}

TEST(PageRecords, WorkingToInputNeverShrinks)
{
    vek_rect r{10, 22, 10, 22};
    EXPECT_EQ(vek_to_input_low(r.x0, 200, 300), 6);
    EXPECT_EQ(vek_to_input_high(r.x1, 200, 300), 15);
    EXPECT_EQ(vek_to_working(15, 300, 200), 22);
}
