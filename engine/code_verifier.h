// The code verifier: checks a code object from outside input once, when it
// is installed, so that the emulator can run it without checks of its own.
//
// The code is decoded instruction by instruction from its start. It is
// sound when every instruction word is one that loaded code may hold and
// lies with all its operands inside the code; every X register lies in the
// worker's register file and every Y slot, environment size and load count
// within the bounds the stacks keep free; every constant is an atom, [] or a
// small integer, every functor word names an existing atom; every pred32
// operand is the address of a predicate record of the predicate store,
// every fn32 operand an entry of the inline-operation table of the shape its
// instruction calls; every jump and label target lies inside the code on an
// instruction boundary, and the label cells that follow the instructions
// are stepped over as data; every counter operand names a counter word of the
// object; the unify instructions after a structure or list instruction fill
// exactly its arguments; first-argument instructions stand only at the
// start; the heap cells pushed between two heap checks fit in the margin the
// checks leave; and control cannot run past the last instruction.
#ifndef TOLVANE_ENGINE_CODE_VERIFIER_H
#define TOLVANE_ENGINE_CODE_VERIFIER_H

#include <cstdint>

#include "engine/records.h"
#include "engine/space.h"

// Checks the first code_bytes bytes of the code object's code area: null
// when the code is sound, else a message that says what is wrong
// ("$qload: ..."), or VERIFY_NO_ROOM when the space had no room for the
// check's working arrays (nothing said about the code).
const char* verify_code_object(eaddr object, uint32_t code_bytes);
extern const char* const VERIFY_NO_ROOM;

// A verified object may name clause-local predicates of one predicate only,
// its owner, which the verifier notes until the object is installed: true
// when the object may become a clause of pred (its clause-local predicates,
// if any, being those of pred's owner) and the owner's clause-local
// predicates have not been freed since. The note is dropped either way.
bool local_references_fit(eaddr object, const definition* pred);
// The clause-local predicates of owner are being freed: objects that name
// them may no longer be installed.
void forget_local_owner(const definition* owner);

// The quick-load reader and $make_bytecode_object/4 verify every object they
// make while this is set (always, except in the tests of their tokens and
// items, which write code that is no program).
extern bool verify_loaded_code;

#endif
