#include "vek_list.h"

int VekList::insertLink(int position) noexcept
{
    if (position != -1 && position != -2 && !live(position))
        return -1;
    int slot;
    if (freeHead != -1) {
        slot = freeHead;
        if (links_[size_t(slot)].used)
            return -1;
        freeHead = links_[size_t(slot)].next;
    } else {
        if (links_.size() > size_t(MAX_SLOTS - 1))
            return -1;
        try {
            if (links_.size() == links_.capacity()) {
                size_t grown = links_.capacity() ? links_.capacity() * 2 : 1;
                if (grown > size_t(MAX_SLOTS))
                    grown = size_t(MAX_SLOTS);
                links_.reserve(grown);
            }
            links_.emplace_back(stt_veklink{0, 0, false});
        } catch (...) {
            return -1;
        }
        slot = int(links_.size() - 1);
    }
    ++count;
    stt_veklink& l = links_[size_t(slot)];
    l.used = true;
    if (position == -1) {
        l.prev = -1;
        l.next = first;
        if (first != -1)
            links_[size_t(first)].prev = slot;
        else
            last = slot;
        first = slot;
    } else if (position == -2) {
        l.prev = last;
        l.next = -1;
        if (last != -1)
            links_[size_t(last)].next = slot;
        else
            first = slot;
        last = slot;
    } else {
        stt_veklink& at = links_[size_t(position)];
        l.prev = at.prev;
        l.next = position;
        if (at.prev != -1)
            links_[size_t(at.prev)].next = slot;
        else
            first = slot;
        at.prev = slot;
    }
    return slot;
}

int VekList::remove(int i) noexcept
{
    stt_veklink& l = links_[size_t(i)];
    int p = l.prev, n = l.next;
    l.prev = -1;
    l.next = freeHead;
    l.used = false;
    freeHead = i;
    if (p != -1)
        links_[size_t(p)].next = n;
    else
        first = n;
    if (n != -1)
        links_[size_t(n)].prev = p;
    else
        last = p;
    --count;
    return 0;
}

int VekList::setLink(int i) noexcept
{
    if (!live(i))
        return -1;
    stt_veklink& l = links_[size_t(i)];
    l.prev = last;
    l.next = -1;
    if (last != -1)
        links_[size_t(last)].next = i;
    else
        first = i;
    last = i;
    ++count;
    return 0;
}

int VekList::reserveLinks(int capacity) noexcept
{
    if (capacity < 0)
        return -1;
    if (size_t(capacity) <= links_.capacity())
        return 0;
    try {
        links_.reserve(size_t(capacity));
        return 0;
    } catch (...) {
        return -1;
    }
}
