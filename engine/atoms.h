// The atom table (a balanced tree of atom records ordered by text, with order
// keys for standard order and an index table by atom number) and the
// character class table.
#ifndef TOLVANE_ENGINE_ATOMS_H
#define TOLVANE_ENGINE_ATOMS_H

#include <cstddef>
#include <cstdint>

#include "engine/records.h"
#include "engine/terms.h"

struct atom_record {
    eaddr left;
    eaddr right;
    uint32_t order_key;
    uint32_t info;    // bits 0-1 balance, 2 solo, 3 symbolic, 4 escapes, 5 needs_quotes, 6-31 number
    uint16_t length;
    char text[2];     // the text and its NUL (the record is as long as it needs)
};

constexpr uint32_t ATOM_SOLO = 0x04;
constexpr uint32_t ATOM_SYMBOLIC = 0x08;
constexpr uint32_t ATOM_ESCAPES = 0x10;
constexpr uint32_t ATOM_NEEDS_QUOTES = 0x20;

constexpr size_t ATOM_MAX_LENGTH = 65535;
// An atom word holds an 18-bit atom number (a functor word keeps its arity
// in the bits above), so at most 262143 atoms exist. A program's data may
// make all but the last ATOM_RESERVE of them; the rest are kept for the
// system's own names, so that the program can unwind from the refusal.
constexpr uint32_t ATOM_MAX_COUNT = 0x3ffff;
constexpr uint32_t ATOM_RESERVE = 4096;
// Of the reserve, the numbers that messages' texts leave to the fixed names.
constexpr uint32_t ATOM_NAMES_KEPT = 1024;
constexpr int32_t ATMTABSIZE_DEFAULT = 4096;

// Create the index table (sized by ATMTABSIZE) and intern the predefined
// atoms. Run by the engine's data initialisation; later calls do nothing.
void init_atoms();
// The atom word of a text, creating the atom; 0 for a text over 65535 bytes
// (and, for intern_atom_n, for a text holding a NUL byte). A space with no
// room for a new atom, or a table with no number left even in its reserve,
// is the fatal end: these are for the system's own fixed names, which
// start-up and the boot file have made by the time a program runs.
term intern_atom(const char* text);
term intern_atom_n(const char* text, size_t length);
// The same for a text that a program's data gives: 0 for a text no atom
// can hold, and 0, with the resource error noted and nothing made, when the
// space has no room for a new atom (resource_error(memory)) or the table
// has no number left below its reserve (resource_error(atoms)).
term try_intern_atom(const char* text);
term try_intern_atom_n(const char* text, size_t length);
// try_intern_atom_n with nothing noted, for a caller that deals with a
// full space its own way; atom_refusal_error gives the code of its last
// refusal.
term intern_atom_if_room(const char* text, size_t length);
int32_t atom_refusal_error();
// intern_atom_if_room for a text of the system's own (an error message),
// which may take a number from the reserve, short of its last
// ATOM_NAMES_KEPT.
term intern_reserved_atom_if_room(const char* text, size_t length);
// Whether an atom can hold the text (at most 65535 bytes, no NUL byte).
bool atom_text_fits(const char* text, size_t length);
// The atom word of an existing atom, or 0; creates nothing.
term find_atom(const char* text, size_t length);
// The record of an atom word (or of a functor word's name).
atom_record* atom_rec(term atom);
inline const char* atom_text(term atom) { return atom_rec(atom)->text; }
inline uint32_t atom_order_key(term atom) { return atom_rec(atom)->order_key; }
uint32_t atom_count();
void atom_set_quoting(atom_record* rec);
extern atom_record* last_atom_found;

// Whether a program's data can make one more atom.
bool atom_table_has_room();
// Lower the limit of a program's atoms, the reserve kept above it (tests
// only; clamped to ATOM_MAX_COUNT - ATOM_RESERVE). Returns the previous
// limit.
uint32_t set_atom_limit(uint32_t limit);

// The first index-table size for an ATMTABSIZE value, kept within sane bounds.
constexpr int32_t ATMTABSIZE_MIN = 256;
constexpr int32_t ATMTABSIZE_MAX = int32_t(ATOM_MAX_COUNT) + 1;
uint32_t atom_table_size(int32_t setting);
uint32_t atom_index_capacity();
atom_record* atom_tree_root();

inline uint32_t atom_number_of(const atom_record* rec) { return rec->info >> 6; }
inline unsigned atom_balance(const atom_record* rec) { return rec->info & 3; }

// The predefined atoms, numbers 0..70 in this fixed order.
enum predefined_atom : uint32_t {
    A_NIL, A_DOT, A_LESS, A_EQUAL, A_GREATER, A_INF, A_SUP, A_EXIT, A_FAIL, A_COLON,
    A_QUESTION, A_USER_INPUT, A_USER_OUTPUT, A_USER_ERROR, A_PROLOG, A_USER, A_ON, A_OFF,
    A_TRACE, A_DEBUG, A_ERROR, A_TERSE, A_VERBOSE, A_INTERPRET, A_TRUE, A_RETRY_HOOK,
    A_CATCH_HOOK, A_COMPACTCODE, A_FASTCODE, A_PROFILEDCODE, A_DEBUGCODE, A_DYNAMIC,
    A_MULTIFILE, A_COUNTER, A_NAN, A_PARALLEL, A_SEQUENTIAL, A_ATOM, A_NUMBER, A_STRING,
    A_VAR, A_SPACE_LPAREN, A_LPAREN, A_LBRACKET, A_LBRACE, A_RPAREN, A_RBRACKET, A_RBRACE,
    A_CUT, A_SEMICOLON, A_COMMA, A_BAR, A_O, A_X, A_Y, A_Y_UNSAFE, A_MINUS, A_SLASH,
    A_FUNCTOR, A_TAGGED, A_EMUL_ENTRY, A_BUILTIN, A_LARGE, A_LONG, A_BDD_POS, A_BDD_NEG,
    A_BDD_KEY, A_REF, A_STREAM, A_MUTABLE, A_APPLY,
    PREDEFINED_ATOM_COUNT
};
static_assert(PREDEFINED_ATOM_COUNT == 71, "71 predefined atoms");
extern const char* const predefined_atom_names[PREDEFINED_ATOM_COUNT];

constexpr term atom_const(predefined_atom a) { return TAG_ATOM | (uint32_t(a) << 2); }
constexpr term ATOM_NIL = atom_const(A_NIL);  // [] is the word 0xa0000000

#endif
