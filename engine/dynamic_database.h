// The dynamic database: clauses of dynamic predicates as stored records
// (instance_header, engine/predicates.h) in a main chain in clause order and
// in first-argument key chains, seen through a logical update view kept
// with 16-bit generations; the dynamic-call choicepoint; records handed to
// Prolog by address and the checks that refuse stale ones.
//
// A call sees the clauses with birth <= g < death, g being the generation
// current when it started. Erased clauses are freed once no running call
// (no dynamic-call choicepoint) can reach them.
#ifndef TOLVANE_ENGINE_DYNAMIC_DATABASE_H
#define TOLVANE_ENGINE_DYNAMIC_DATABASE_H

#include <cstdint>

#include "engine/predicates.h"
#include "engine/records.h"
#include "engine/terms.h"

// The first clause alive for the call of X0 (X2: the definition as an
// address word), pushing the dynamic-call choicepoint when more may follow;
// 0 to fail.
eaddr dynamic_first_clause(worker* w, definition* def);
// With X2, X4, X5 restored from that choicepoint: the next clause, and
// *more := 1 while candidates remain (the choicepoint's X2 and X5 updated).
eaddr dynamic_next_clause(worker* w, int* more);
// Free erased instances no call can reach from `first` on and give the
// first instance visible in g (walking the main chain or the key chain).
eaddr skip_dead_clauses(eaddr first, uint16_t g, bool main_chain);
// Remove an instance from its chains and free it.
void unlink_instance(eaddr instance, instance_chains* chains);
// Erases every instance of a dynamic predicate's chains (its root): at once
// when no running call holds one, else as erase/1 does, so that those calls
// still see them and they go when nothing reaches them.
void erase_all_instances(eaddr root);
// Give the instances of a main chain ordinals -n/2, -n/2 + 1, ...
void renumber_ordinals(eaddr* first);

// Records whose address Prolog holds ('$ref' terms, exception balls,
// module data): a set of live records, so that a stale or forged address
// is refused instead of read. live_record_room makes the room of one more
// record in the set, before the record is made: false, with the heap's
// resource error noted, when the space cannot hold a larger set.
bool live_record_room();
void register_record(eaddr record);
// register_record without live_record_room, for the ball of a resource
// error: a set that the space cannot grow takes it past half full.
void register_record_anyway(eaddr record);
bool record_is_live(eaddr record);
// Unregister and free (every freeing path of a registered record).
void release_record(eaddr record);
// Code objects made by $make_bytecode_object/4 or read from a quick-load
// file and not yet linked into a predicate are live records of their own
// kind: the only clause references that $compiled_clause/4 and
// $erase_clause/1 take, so that a made-up or stale one is refused instead
// of read. note_code_object is false, with the heap's resource error
// noted, when the set has no room for one more.
bool note_code_object(eaddr object);
bool code_object_is_noted(eaddr object);
void drop_code_object(eaddr object);
// Setof roots are live records of their own kind (live_record_room first).
void register_setof_root(eaddr root);
void unregister_setof_root(eaddr root);
bool setof_root_is_live(eaddr root);

// A stored record of a list cell's value, registered: the form of the
// exception ball and of module data. 0, with the heap's resource error
// noted, when the space cannot hold it.
eaddr store_loose_record(term list_cell);

// Built-ins.
int bip_inserta(worker* w);             // $inserta/3
int bip_insertz(worker* w);             // $insertz/3
// $assertz_fact(+Fact): Fact (C or M:C), a fact of a dynamic predicate
// that exists in module M or the type-in module, added last; fails,
// having done nothing, for a rule, a head that is not callable or is
// qualified again, or a predicate that is not (yet) dynamic there: the
// general way of assertz/1 takes those, with their errors.
int bip_assertz_fact(worker* w);
int bip_erase(worker* w);               // $erase/1
int bip_purge(worker* w);               // $purge/1
int bip_deallocate_instance(worker* w); // $deallocate_instance/1
// $ball_copy(+Ptr, -Ball): the ball of an unwinding, kept in the loose
// record at Ptr, copied onto the heap; the record stays. Fails when Ptr is
// no such record, and, with the noted error dropped, when the heap cannot
// grow to hold the copy, which the caller then reports in the ball's place.
int bip_ball_copy(worker* w);
int bip_first_instance(worker* w);      // $first_instance/2
int bip_instance_to_root(worker* w);    // $instance_to_root/2
int bip_current_clauses(worker* w);     // $current_clauses/3
// $current_key(+Root, -Keys, ?Name, ?Key): the keys of Root's key chains
// that hold an instance the current generation sees: Key itself when
// bound, else every key, or those of name Name; compounds as skeletons
// Name(_, ..., _), number keys shared by many numbers as each number.
int bip_current_key(worker* w);
int bip_instance_file(worker* w);       // $instance_file/3
int bip_ptr_ref(worker* w);             // $ptr_ref/2

#endif
