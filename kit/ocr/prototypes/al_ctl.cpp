// The control record of a library block: its creation stamp, its capacities and the parameters
// from which the matchers take their strategy for a bitmap of a given size.
#include "al_library.h"

#include <cstring>
#include <ctime>
#include <iterator>

using namespace al;

namespace {

constexpr int CODE_CAPACITY = 341, CODE_NO_RECORD = 501, CODE_NOT_RESERVED = 601, CODE_NO_SLOT = 605;
constexpr int PARAMETER_IDS = 20;
constexpr uint16_t ID_TP_TYPE = 17, ID_PARAM20 = 20;
constexpr uint16_t LARGEST_TP_TYPE = 4, LARGEST_PARAM20 = 2;

// The built-in parameter list: (id, value) pairs ended by id 0.
constexpr uint16_t DEFAULT_PARAMETERS[][2] = { { 4, 600 }, { 7, 6000 }, { 6, 2000 }, { 5, 500 },
                                               { 17, 1 }, { 19, 9 }, { 20, 2 }, { 0, 0 } };

bool shifts(uint16_t v) { return v == 1 || v == 3 || v == 5 || v == 9; }

// The field of a parameter id and whether the value is one it takes.
uint16_t* field(stt_ctl* c, int id, uint16_t v, bool* valid)
{
    *valid = true;
    switch (id) {
    case 1: return &c->version;
    case 2: *valid = v <= 2; return &c->param2;
    case 4: return &c->capacity1;
    case 5: return &c->param5;
    case 6: return &c->capacity2;
    case 7: return &c->capacity3;
    case 8: *valid = v <= 100; return &c->param8;
    case 9: *valid = v >= 1 && v <= 3; return &c->sgy_level;
    case 10: *valid = v <= 1; return &c->library_kind;
    case 11: *valid = v <= 1; return &c->sgy_option;
    case 12: *valid = v >= 1 && v <= 3; return &c->sgy_mode;
    case 13: *valid = v <= 4; return &c->sgy_type;
    case 14: return &c->sgy_size_limit;
    case 15: *valid = shifts(v); return &c->sgy_shifts;
    case 16: *valid = v >= 1 && v <= 3; return &c->tp_mode;
    case 17: *valid = v <= 3; return &c->tp_type;
    case 18: return &c->tp_size_limit;
    case 19: *valid = shifts(v); return &c->tp_shifts;
    case 20: *valid = v == 1 || v == 2; return &c->param20;
    default: return nullptr; // id 3 and unknown ids change nothing
    }
}

// Every parameter of a stored record within the values the matchers take. A record may carry
// what a parameter list cannot set: the template's segmenting type 4, and a param20 of 0, which
// the segmenting matcher's strategy repairs.
bool record_valid(const stt_ctl& c)
{
    stt_ctl copy = c;
    for (uint16_t id = 1; id <= PARAMETER_IDS; ++id) {
        bool valid = true;
        uint16_t* f = field(&copy, id, 0, &valid);
        if (!f)
            continue;
        if (id == ID_TP_TYPE)
            valid = *f <= LARGEST_TP_TYPE;
        else if (id == ID_PARAM20)
            valid = *f <= LARGEST_PARAM20;
        else
            field(&copy, id, *f, &valid);
        if (!valid)
            return false;
    }
    return true;
}

} // namespace

int alparctl(stt_parm* parm)
{
    if (!parm)
        return -1;
    static_assert(std::size(DEFAULT_PARAMETERS) == std::size(stt_parm{}.pairs));
    std::memcpy(parm->pairs, DEFAULT_PARAMETERS, sizeof parm->pairs);
    return 0;
}

int al_ctl_take(const VekError* error, stt_ctl* loaded, const stt_ctl* running, int byVersion)
{
    // A refused record gives the running one back: the block's pieces were made for it.
    auto refuse = [&](int code) {
        *loaded = *running;
        return code ? fail(error, code) : -1;
    };
    if (byVersion ? loaded->version != running->version : loaded->library_kind != running->library_kind)
        return refuse(0);
    if (loaded->capacity1 > running->capacity1 || loaded->capacity2 > running->capacity2
        || loaded->capacity3 > running->capacity3)
        return refuse(CODE_CAPACITY);
    if (!record_valid(*loaded))
        return refuse(0);
    return 0;
}

int alcstamp(const VekError* error, stt_al* shapes, int block, int* stamp)
{
    const stt_ctl* c = alctlock(shapes, block);
    if (!c || !stamp)
        return fail(error, CODE_NO_RECORD);
    *stamp = int(c->stamp);
    return 0;
}

int al_ctl_apply(stt_ctl* ctl, const uint16_t (*pairs)[2], int count)
{
    for (int i = 0; i < count && i < 21; ++i) {
        const uint16_t id = pairs[i][0], value = pairs[i][1];
        if (id == 0)
            return 0;
        if (id > 20)
            continue;
        bool valid = true;
        uint16_t* f = field(ctl, id, value, &valid);
        if (!valid)
            return -1;
        if (f)
            *f = value;
    }
    return 0;
}

int alctlget(const VekError*, stt_al*, int, stt_ctl* out)
{
    std::memset(out, 0, sizeof(*out));
    out->stamp = uint32_t(std::time(nullptr));
    out->version = 26102;
    out->param2 = 1;
    out->capacity1 = 600;
    out->param5 = 500;
    out->capacity2 = 2000;
    out->capacity3 = 6000;
    out->param8 = 70;
    out->sgy_level = 1;
    out->library_kind = 0;
    out->sgy_option = 1;
    out->sgy_mode = 1;
    out->sgy_type = 4;
    out->sgy_size_limit = 28;
    out->sgy_shifts = 9;
    out->tp_mode = 1;
    out->tp_type = 4;
    out->tp_size_limit = 28;
    out->tp_shifts = 3;
    out->param20 = 1;
    return al_ctl_apply(out, DEFAULT_PARAMETERS, int(std::size(DEFAULT_PARAMETERS)));
}

int alctinit(const VekError* error, stt_al* shapes, int block, const stt_ctl* ctl)
{
    if (!shapes || block < 0 || block >= MAX_BLOCKS || !shapes->blocks[block])
        return fail(error, CODE_NO_SLOT);
    if (aludallo(error, shapes->blocks[block], E_CTL, int(sizeof(stt_ctl))) < 0)
        return fail(error, CODE_NOT_RESERVED);
    std::memcpy(aludlock(shapes->blocks[block], E_CTL), ctl, sizeof(stt_ctl));
    return 0;
}

int alctnew(const VekError* error, stt_al* shapes, int block, const stt_ctl* ctl)
{
    stt_ctl* slot = alctlock(shapes, block);
    if (!slot)
        return fail(error, CODE_NO_SLOT);
    std::memcpy(slot, ctl, sizeof(stt_ctl));
    return 0;
}

stt_ctl* alctlock(stt_al* shapes, int block)
{
    if (!shapes || block < 0 || block >= MAX_BLOCKS || !shapes->blocks[block]
        || aludsize(shapes->blocks[block], E_CTL) < int(sizeof(stt_ctl)))
        return nullptr;
    return static_cast<stt_ctl*>(aludlock(shapes->blocks[block], E_CTL));
}

int alctlsgy(const VekError* error, stt_al* shapes, int block, int h, int w, al_strategy* out)
{
    const stt_ctl* c = alctlock(shapes, block);
    if (!c)
        return fail(error, CODE_NO_RECORD);
    const bool small = h < c->sgy_size_limit || w < c->sgy_size_limit;
    out->templ = 0;
    out->attached = 1;
    out->option = uint8_t(c->sgy_option);
    switch (c->sgy_type) {
    case 0:
        out->level = uint8_t(c->sgy_level);
        out->mode = uint8_t(c->sgy_mode);
        out->shifts = uint8_t(c->sgy_shifts);
        break;
    case 1:
    case 3:
        out->level = small ? 1 : 2;
        out->mode = uint8_t(c->sgy_mode);
        out->shifts = uint8_t(h < 16 || 2 * w < c->sgy_size_limit ? 3 : c->sgy_shifts);
        break;
    case 2:
        out->level = uint8_t(c->sgy_level);
        out->mode = small ? 2 : 3;
        out->shifts = uint8_t(c->sgy_shifts);
        break;
    case 4: {
        const bool little = h < 18 || w < 14;
        out->level = small ? 1 : 2;
        out->mode = uint8_t(little ? 4 : c->sgy_mode);
        out->shifts = uint8_t(little && w <= 8 ? 3 : c->sgy_shifts);
        break;
    }
    default:
        return -1;
    }
    return 0;
}

int tpctlsgy(const VekError* error, stt_al* shapes, int block, int h, int w, al_strategy* out)
{
    stt_ctl* c = alctlock(shapes, block);
    if (!c)
        return fail(error, CODE_NO_RECORD);
    if (c->param20 == 0)
        c->param20 = 1;
    const bool small = h < c->tp_size_limit || w < c->tp_size_limit;
    out->templ = 1;
    out->attached = 1;
    switch (c->tp_type) {
    case 0:
        out->level = uint8_t(c->sgy_level);
        out->mode = uint8_t(c->tp_mode);
        out->shifts = uint8_t(c->tp_shifts);
        break;
    case 1:
    case 2:
    case 3:
        out->level = small ? 1 : 2;
        out->mode = uint8_t(c->tp_mode);
        out->shifts = uint8_t(h < 16 || 2 * w < c->tp_size_limit ? 3 : c->tp_shifts);
        break;
    case 4: {
        const bool little = h < 18 || w < 14;
        out->level = small ? 1 : 2;
        out->option = uint8_t(c->sgy_option);
        out->mode = uint8_t(little ? 4 : c->tp_mode);
        out->shifts = uint8_t(little && w <= 8 ? 3 : c->tp_shifts);
        break;
    }
    default:
        return -1;
    }
    return 0;
}
