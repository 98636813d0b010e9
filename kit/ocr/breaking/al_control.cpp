#include "al_control.h"

#include "vek_logger.h"

#include <algorithm>
#include <cstring>
#include <ctime>

namespace al {

namespace {

constexpr int OWNER = 0x1A00;
constexpr int CODE_CAPACITY = 341;
constexpr int CODE_NO_RECORD = 501;
constexpr int CODE_RESERVE = 601;
constexpr int CODE_NO_SLOT = 605;
constexpr int CODE_READ = 621;
constexpr int CODE_WRITE = 625;
constexpr int RECORD_BYTES = int(sizeof(stt_ctl));
constexpr int MAX_PAIRS = 21;
constexpr int MAX_ID = 20;
constexpr int LARGEST_SLOT = 1 << 24;

int report(const VekError* error, int code)
{
    errorpath(error, OWNER, vek::SEV_ERROR, code);
    return -1;
}

constexpr stt_ctl TEMPLATE = {0, 26102, 1, 600, 500, 2000, 6000, 70, 1, 0, 1, 1, 4, 28, 9, 1, 4, 28, 3, 1, 0};
constexpr std::array<uint16_t, 16> DEFAULT_LIST = {4, 600, 7, 6000, 6, 2000, 5, 500, 17, 1, 19, 9, 20, 2, 0, 0};

bool shifts_ok(unsigned v) { return v == 1 || v == 3 || v == 5 || v == 9; }

// The field of a parameter id and whether the value is one it takes; false for an id that sets
// nothing (3, or an unknown id).
bool field_of(stt_ctl& c, int id, uint16_t*& field, bool (*&valid)(unsigned))
{
    static bool (*const any)(unsigned) = [](unsigned) { return true; };
    switch (id) {
    case 1: field = &c.version, valid = any; return true;
    case 2: field = &c.param2, valid = [](unsigned v) { return v <= 2; }; return true;
    case 4: field = &c.capacity1, valid = any; return true;
    case 5: field = &c.param5, valid = any; return true;
    case 6: field = &c.capacity2, valid = any; return true;
    case 7: field = &c.capacity3, valid = any; return true;
    case 8: field = &c.param8, valid = [](unsigned v) { return v <= 100; }; return true;
    case 9: field = &c.sgy_level, valid = [](unsigned v) { return v >= 1 && v <= 3; }; return true;
    case 10: field = &c.library_kind, valid = [](unsigned v) { return v <= 1; }; return true;
    case 11: field = &c.sgy_option, valid = [](unsigned v) { return v <= 1; }; return true;
    case 12: field = &c.sgy_mode, valid = [](unsigned v) { return v >= 1 && v <= 3; }; return true;
    case 13: field = &c.sgy_type, valid = [](unsigned v) { return v <= 4; }; return true;
    case 14: field = &c.sgy_size_limit, valid = any; return true;
    case 15: field = &c.sgy_shifts, valid = shifts_ok; return true;
    case 16: field = &c.tp_mode, valid = [](unsigned v) { return v >= 1 && v <= 3; }; return true;
    case 17: field = &c.tp_type, valid = [](unsigned v) { return v <= 3; }; return true;
    case 18: field = &c.tp_size_limit, valid = any; return true;
    case 19: field = &c.tp_shifts, valid = shifts_ok; return true;
    case 20: field = &c.param20, valid = [](unsigned v) { return v == 1 || v == 2; }; return true;
    default: return false;
    }
}

// Every parameter of a record read from a file within the values the matchers take. The
// template's segmenting type (4) is one a parameter list cannot set but a record may carry.
bool record_valid(const stt_ctl& c)
{
    stt_ctl copy = c;
    for (int id = 1; id <= MAX_ID; ++id) {
        uint16_t* field = nullptr;
        bool (*valid)(unsigned) = nullptr;
        if (!field_of(copy, id, field, valid))
            continue;
        if (id == 17 ? *field > 4 : (id == 20 ? *field > 2 : !valid(*field)))
            return false;
    }
    return true;
}

int load(const VekError* error, al_read_t read, void* file, stt_aldata* data, bool byVersion)
{
    stt_ctl* current = alctlock(data);
    if (!current)
        return report(error, CODE_NO_SLOT);
    const stt_ctl before = *current;
    if (aludload(error, read, file, data, 0) < 0)
        return report(error, CODE_READ);
    stt_ctl* loaded = alctlock(data);
    if (!loaded)
        return report(error, CODE_NO_SLOT);
    // A refused record is put back: the block never keeps parameters it cannot use.
    auto refuse = [&](int code) {
        *loaded = before;
        return code ? report(error, code) : -1;
    };
    if (byVersion ? loaded->version != before.version : loaded->library_kind != before.library_kind)
        return refuse(0);
    if (loaded->capacity1 > before.capacity1 || loaded->capacity2 > before.capacity2 ||
        loaded->capacity3 > before.capacity3)
        return refuse(CODE_CAPACITY);
    if (!record_valid(*loaded))
        return refuse(0);
    return 0;
}

} // namespace

int aludallo(const VekError*, stt_aldata* data, int slot, int size)
{
    if (!data || slot < 0 || size < 0 || size > LARGEST_SLOT)
        return -1;
    try {
        if (data->slots.size() <= size_t(slot))
            data->slots.resize(size_t(slot) + 1);
        data->slots[size_t(slot)].assign(size_t(size), 0);
    } catch (const std::bad_alloc&) {
        return -1;
    }
    return 0;
}

int aludload(const VekError*, al_read_t read, void* file, stt_aldata* data, int slot)
{
    if (!read || !data || slot < 0 || size_t(slot) >= data->slots.size())
        return -1;
    std::vector<uint8_t>& bytes = data->slots[size_t(slot)];
    uint8_t count[4];
    if (read(file, count, 4) != 4)
        return -1;
    const uint32_t n = uint32_t(count[0]) | uint32_t(count[1]) << 8 | uint32_t(count[2]) << 16 | uint32_t(count[3]) << 24;
    // The stored count is the file's word: it must be the slot's own size, or the slot would be
    // read past its end or left half old.
    if (n != bytes.size())
        return -1;
    std::vector<uint8_t> in(bytes.size());
    if (n && read(file, in.data(), int(n)) != int(n))
        return -1;
    bytes = std::move(in);
    return 0;
}

int aludsave(const VekError*, al_write_t write, void* file, stt_aldata* data, int slot, int size)
{
    if (!write || !data || slot < 0 || size_t(slot) >= data->slots.size() || size < 0 ||
        size_t(size) > data->slots[size_t(slot)].size())
        return -1;
    const uint8_t count[4] = {uint8_t(size), uint8_t(size >> 8), uint8_t(size >> 16), uint8_t(size >> 24)};
    if (write(file, count, 4) != 4 || (size && write(file, data->slots[size_t(slot)].data(), size) != size))
        return -1;
    return 0;
}

int alctlget_with(const VekError*, stt_ctl* ctl, const uint16_t* pairs, int count)
{
    if (!ctl)
        return -1;
    *ctl = TEMPLATE;
    ctl->stamp = uint32_t(std::time(nullptr));
    for (int i = 0; i < std::min(count, MAX_PAIRS); ++i) {
        const int id = pairs[2 * i];
        const uint16_t value = pairs[2 * i + 1];
        if (id == 0)
            return 0;
        uint16_t* field = nullptr;
        bool (*valid)(unsigned) = nullptr;
        if (id > MAX_ID || !field_of(*ctl, id, field, valid))
            continue;
        if (!valid(value))
            return -1;
        *field = value;
    }
    return 0;
}

int alctlget(const VekError* error, stt_ctl* ctl) { return alctlget_with(error, ctl, DEFAULT_LIST.data(), 8); }

int alparctl(stt_parm* parm)
{
    if (!parm)
        return -1;
    parm->pairs = DEFAULT_LIST;
    return 0;
}

int alctinit(const VekError* error, stt_aldata* data, const stt_ctl* ctl)
{
    if (!ctl || aludallo(error, data, 0, RECORD_BYTES) < 0)
        return report(error, CODE_RESERVE);
    return alctnew(error, data, ctl);
}

int alctnew(const VekError* error, stt_aldata* data, const stt_ctl* ctl)
{
    stt_ctl* slot = alctlock(data);
    if (!slot || !ctl)
        return report(error, CODE_NO_SLOT);
    std::memcpy(slot, ctl, sizeof(stt_ctl));
    return 0;
}

int alctload(const VekError* error, al_read_t read, void* file, stt_aldata* data)
{
    return load(error, read, file, data, false);
}

int alctloa2(const VekError* error, al_read_t read, void* file, stt_aldata* data)
{
    return load(error, read, file, data, true);
}

int alctsave(const VekError* error, al_write_t write, void* file, stt_aldata* data)
{
    if (!alctlock(data) || aludsave(error, write, file, data, 0, RECORD_BYTES) < 0)
        return report(error, CODE_WRITE);
    return 0;
}

stt_ctl* alctlock(stt_aldata* data)
{
    if (!data || data->slots.empty() || data->slots[0].size() != size_t(RECORD_BYTES))
        return nullptr;
    return reinterpret_cast<stt_ctl*>(data->slots[0].data());
}

int alcstamp(const VekError* error, stt_aldata* data, int* stamp)
{
    const stt_ctl* c = alctlock(data);
    if (!c || !stamp)
        return report(error, CODE_NO_RECORD);
    *stamp = int(c->stamp);
    return 0;
}

int alctlsgy(const VekError* error, stt_aldata* data, int h, int w, stt_sgy* out)
{
    const stt_ctl* c = alctlock(data);
    if (!c || !out)
        return report(error, CODE_NO_RECORD);
    const int S = c->sgy_size_limit;
    const bool small = h < S || w < S;
    out->flag1 = 0, out->flag2 = 1;
    out->option = uint8_t(c->sgy_option);
    switch (c->sgy_type) {
    case 0:
        out->level = uint8_t(c->sgy_level), out->mode = uint8_t(c->sgy_mode), out->shifts = uint8_t(c->sgy_shifts);
        return 0;
    case 1:
    case 3:
        out->level = small ? 1 : 2, out->mode = uint8_t(c->sgy_mode);
        out->shifts = uint8_t(h < 16 || 2 * w < S ? 3 : c->sgy_shifts);
        return 0;
    case 2:
        out->level = uint8_t(c->sgy_level), out->mode = small ? 2 : 3, out->shifts = uint8_t(c->sgy_shifts);
        return 0;
    case 4: {
        const bool tiny = h < 18 || w < 14;
        out->level = small ? 1 : 2;
        out->mode = uint8_t(tiny ? 4 : c->sgy_mode);
        out->shifts = uint8_t(tiny && w <= 8 ? 3 : c->sgy_shifts);
        return 0;
    }
    default:
        return -1;
    }
}

int tpctlsgy(const VekError* error, stt_aldata* data, int h, int w, stt_sgy* out)
{
    stt_ctl* c = alctlock(data);
    if (!c || !out)
        return report(error, CODE_NO_RECORD);
    if (c->param20 == 0)
        c->param20 = 1;
    const int S = c->tp_size_limit;
    const bool small = h < S || w < S;
    out->flag1 = 1, out->flag2 = 1;
    switch (c->tp_type) {
    case 0:
        out->level = uint8_t(c->sgy_level), out->mode = uint8_t(c->tp_mode), out->shifts = uint8_t(c->tp_shifts);
        return 0;
    case 1:
    case 2:
    case 3:
        out->level = small ? 1 : 2, out->mode = uint8_t(c->tp_mode);
        out->shifts = uint8_t(h < 16 || 2 * w < S ? 3 : c->tp_shifts);
        return 0;
    case 4: {
        const bool tiny = h < 18 || w < 14;
        out->level = small ? 1 : 2, out->option = uint8_t(c->sgy_option);
        out->mode = uint8_t(tiny ? 4 : c->tp_mode);
        out->shifts = uint8_t(tiny && w <= 8 ? 3 : c->tp_shifts);
        return 0;
    }
    default:
        return -1;
    }
}

} // namespace al
