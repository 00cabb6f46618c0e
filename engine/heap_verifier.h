// The heap verifier: a walk over every root and every cell of the three
// stack areas that checks the machine state is one the collector and the
// growth operations can trust.
//
// It checks that each pointer word (in a heap cell, a term reference, a live
// environment slot, a choicepoint's saved register, a trail entry) lands on
// a valid cell of the right stack: inside the used part, not inside a
// number box, a structure on its functor word; that box headers, payloads
// and trailers agree; that the two mark bits of every term word are clear;
// that the environment chains link to older frames; and that the
// choicepoints' saved heap, local and trail tops are ordered and inside
// their areas. Argument registers are not roots and are not checked.
//
// Debug builds run it after every growth or move of the heap or the local
// stack and after every collection (not after a trail growth, which comes
// mid-instruction, where cells above h may be named before they are
// written), within a time budget; `$verify_heap/0` runs it on demand.
#ifndef TOLVANE_ENGINE_HEAP_VERIFIER_H
#define TOLVANE_ENGINE_HEAP_VERIFIER_H

#include <cstdint>

#include "engine/records.h"

// The first fault found: the area it lies in ("heap", "trail", ...), the
// address of the word, the word itself and what is wrong with it.
struct heap_fault {
    const char* area;
    eaddr address;
    uint32_t word;
    const char* what;
};

// Walks the whole state; true when it is sound, else false with *fault set.
bool heap_verify(heap_fault* fault);

// heap_verify, and on a fault: a report line on standard error naming
// `when`, then the fatal error "heap verification failed".
void verify_heap_or_die(const char* when);

// Whether the growth operations and the collector run the verifier: on in
// debug builds (and so in the sanitizer build), off in release builds.
extern bool verify_after_growth;

// verify_heap_or_die(when) when verify_after_growth is on, except in the
// middle of a unification, whose undo stack redirects cells, and while the
// checks so far took longer than the collections and growths.
void verify_heap_if_enabled(const char* when);

int bip_verify_heap(worker* w);  // $verify_heap/0

#endif
