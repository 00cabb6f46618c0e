// $atom_chars/2 and $number_chars/2: an atom or a number and the code list
// of its text, in either direction.
#include "builtins/atom_chars.h"

#include <cstring>

#include "engine/atoms.h"
#include "engine/stacks.h"
#include "engine/number_text.h"
#include "engine/unify.h"

namespace {

enum chars_mode { ATOM_CHARS, NUMBER_CHARS };

bool is_number_term(term t) { return is_small(t) || (is_struct(t) && is_box_header(struct_functor(t))); }

// The text of a bound first argument, or null when it is not of the mode's
// kind or, with the heap's resource error noted, a number's text does not
// fit in the space.
const char* first_text(term t, chars_mode mode, size_t* n) {
    if (mode == NUMBER_CHARS) {
        if (!is_number_term(t)) return nullptr;
        const char* text = number_to_text(t, 10);
        if (text) *n = strlen(text);
        return text;
    }
    if (!is_atom(t)) return nullptr;
    const atom_record* rec = atom_rec(t);
    *n = rec->length;
    return rec->text;
}

int chars_convert(worker* w, chars_mode mode) {
    term first = deref(w->x[0]);
    if (!is_ref(first)) {
        size_t n = 0;
        const char* text = first_text(first, mode, &n);
        if (!text) return 0;
        // Room first, then the text again: making room may move the number
        // and must not find the text in a buffer it could reuse.
        uint64_t need = 2 * uint64_t(n) + 128;
        if (heap_words_short(w, need)) {
            if (!try_ensure_heap_space(need > UINT32_MAX ? UINT32_MAX : uint32_t(need), 2)) return 0;
            text = first_text(deref(w->x[0]), mode, &n);
            if (!text) return 0;
        }
        term codes = string_to_code_list(n, text, ATOM_NIL, 2);
        return unify_terms(w->x[1], codes);
    }
    const char* text = code_list_to_string(w->x[1]);
    if (!text) return 0;
    term value = mode == NUMBER_CHARS ? text_to_number(text, 10, 1) : try_intern_atom(text);
    if (!value) return 0;
    return unify_terms(w->x[0], value);
}

}  // namespace

int bip_atom_chars(worker* w) { return chars_convert(w, ATOM_CHARS); }
int bip_number_chars(worker* w) { return chars_convert(w, NUMBER_CHARS); }
