// The control record of a shape-library block: the block's creation stamp and format version,
// its capacities, and the parameters from which the matchers choose their strategy for a
// bitmap of a given size. It lives in the block's data slot 0 as 44 little-endian bytes, and is
// stored in the shape dictionary file the same way, behind the slot's byte count.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <vector>

class VekError;

// The prototype library keeps its own record of the same name; this one is the breaking stage's.
namespace al {

#pragma pack(push, 1)
struct stt_ctl {
    uint32_t stamp;
    uint16_t version;
    uint16_t param2;
    uint16_t capacity1;
    uint16_t param5;
    uint16_t capacity2;
    uint16_t capacity3;
    uint16_t param8;
    uint16_t sgy_level;
    uint16_t library_kind;
    uint16_t sgy_option;
    uint16_t sgy_mode;
    uint16_t sgy_type;
    uint16_t sgy_size_limit;
    uint16_t sgy_shifts;
    uint16_t tp_mode;
    uint16_t tp_type;
    uint16_t tp_size_limit;
    uint16_t tp_shifts;
    uint16_t param20;
    uint16_t reserved;
};
#pragma pack(pop)
static_assert(sizeof(stt_ctl) == 44);
static_assert(offsetof(stt_ctl, version) == 4 && offsetof(stt_ctl, sgy_type) == 26 && offsetof(stt_ctl, param20) == 40);
static_assert(std::endian::native == std::endian::little, "the record is kept in the file's byte order");

// A control parameter list: pairs (id, value), ended by id 0.
struct stt_parm {
    std::array<uint16_t, 16> pairs{};
};

// The data slots of one block: the bytes reserved for each (slot 0 holds the control record).
struct stt_aldata {
    std::vector<std::vector<uint8_t>> slots;
};

// The open shape dictionary file's callbacks: bytes read or written, fewer on failure.
using al_read_t = int (*)(void* file, void* buffer, int n);
using al_write_t = int (*)(void* file, const void* buffer, int n);

// The strategy values a matcher takes for one bitmap.
struct stt_sgy {
    uint8_t level = 0, option = 0, mode = 0, shifts = 0, flag1 = 0, flag2 = 0;
};

// Block data slots: reserve `size` bytes; read a slot stored as its byte count (u32) and its
// bytes, refused unless the count is exactly the slot's reserved size; write `size` bytes of it
// behind their count. 0 or -1.
int aludallo(const VekError* error, stt_aldata* data, int slot, int size);
int aludload(const VekError* error, al_read_t read, void* file, stt_aldata* data, int slot);
int aludsave(const VekError* error, al_write_t write, void* file, stt_aldata* data, int slot, int size);

// The template record with the stamp of now and the default parameter list applied.
int alctlget(const VekError* error, stt_ctl* ctl);
// The template with the given parameter list applied (at most 21 pairs read; ids above 20
// skipped; an invalid value ends with -1, the fields set so far kept).
int alctlget_with(const VekError* error, stt_ctl* ctl, const uint16_t* pairs, int count);
// The default parameter list.
int alparctl(stt_parm* parm);
// Reserves slot 0 and copies the record in (alctinit), or copies it into the existing slot.
int alctinit(const VekError* error, stt_aldata* data, const stt_ctl* ctl);
int alctnew(const VekError* error, stt_aldata* data, const stt_ctl* ctl);
// Replaces the block's record by the file's: the same library kind (alctloa2: version), no
// capacity above the current one, every parameter within its valid values. A refused record
// leaves the block's record as it was. 0 or -1.
int alctload(const VekError* error, al_read_t read, void* file, stt_aldata* data);
int alctloa2(const VekError* error, al_read_t read, void* file, stt_aldata* data);
int alctsave(const VekError* error, al_write_t write, void* file, stt_aldata* data);
// The block's record, null without one.
stt_ctl* alctlock(stt_aldata* data);
int alcstamp(const VekError* error, stt_aldata* data, int* stamp);
// Strategy of the classic matcher for height h and reference width w, and of the segmenting
// matcher for height h and width w. 0, or -1 (no record: reported; an unknown type: not).
int alctlsgy(const VekError* error, stt_aldata* data, int h, int w, stt_sgy* out);
int tpctlsgy(const VekError* error, stt_aldata* data, int h, int w, stt_sgy* out);

} // namespace al
