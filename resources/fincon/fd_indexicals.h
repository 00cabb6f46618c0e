// Indexical definitions: a constraint predicate of kind 27 whose clause
// information is four list heads, one per kind, of indexical records in
// resource memory. $fd_install/5 checks each indexical's code and turns
// the library's term into linked records; $fd_get_indexicals/8 makes one
// ix/7 propagator per record of a kind for a constraint instance.
//
// Records outlive the propagators that name them: installing a kind again
// sets the old list aside instead of freeing it, and every list the
// resource made is freed when it is unloaded, leaving the heads empty so
// that the engine never calls into an unloaded library.
#ifndef TOLVANE_FINCON_FD_INDEXICALS_H
#define TOLVANE_FINCON_FD_INDEXICALS_H

#include "fd_domain.h"

// 40 bytes from block_alloc, in this field order.
struct indexical_record {
    QV_eaddr free_function;  // handle of the function that frees a list
    QV_eaddr owner;          // the constraint's definition
    QV_eaddr dependencies;   // dependency words, or 0
    uint32_t dependency_count;
    uint32_t code_length;
    uint32_t literal_count;
    uint32_t flags;          // bits 0-7 target argument; bit 8 kinds 0, 1; bit 9 kinds 1, 3
    QV_eaddr code;           // linked code words, or 0
    QV_eaddr literals;       // literal table, or 0
    QV_eaddr next;
};

constexpr uint32_t FD_FLAG_KINDS_01 = 0x100;
constexpr uint32_t FD_FLAG_KIND_BIT = 0x200;
// Bits 16 and up of the flags: the code's shape (fd_code_shape).
constexpr unsigned FD_FLAG_SHAPE_SHIFT = 16;
constexpr uint32_t FD_DEP_NOT_KINDS_01 = 0x800;
constexpr uint32_t FD_DEP_NOT_KINDS_23 = 0x1000;

inline indexical_record* fd_record(QV_eaddr a) {
    return static_cast<indexical_record*>(QV_space_ptr(fd_space_base, a));
}
inline unsigned fd_record_kind(const indexical_record* r) {
    return (r->flags & FD_FLAG_KINDS_01 ? 0 : 2) + (r->flags & FD_FLAG_KIND_BIT ? 1 : 0);
}
// The record an address word names, when the resource made it; else null.
// Records found lately are kept by their low address bits: the machine
// checks the record of every propagator it runs.
constexpr unsigned FD_KNOWN_CACHE_SLOTS = 256;
extern QV_eaddr fd_known_cache[FD_KNOWN_CACHE_SLOTS];
inline unsigned fd_known_slot(QV_eaddr a) { return (a >> 3) & (FD_KNOWN_CACHE_SLOTS - 1); }
indexical_record* fd_known_record_lookup(fd_word address_word);
inline indexical_record* fd_known_record(fd_word address_word) {
    if (fd_is_small(address_word)) {
        QV_eaddr a = QV_address_of_word(address_word);
        if (a && fd_known_cache[fd_known_slot(a)] == a) return fd_record(a);
    }
    return fd_known_record_lookup(address_word);
}

int fd_install(worker* w);             // $fd_install/5
int fd_get_indexicals(worker* w);      // $fd_get_indexicals/8
int fd_mon_vars(worker* w);            // $fd_mon_vars/2
int fd_find_definition(worker* w);     // $fd_find_definition/3
int fd_indexical_data(worker* w);      // $fd_indexical_data/3

// Free every list the resource made and empty the heads (at unload).
void fd_free_all_indexicals();

#endif
