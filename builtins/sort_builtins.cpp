// The native sort: the elements are gathered into a word array, sorted
// there by a bottom-up merge sort with compare_terms, and the result list
// is built at the heap top in one go. Where every key is an integer of at
// most 64 bits, the keys are taken out first and the merge compares them
// as machine words, beside the elements, which is several times faster
// than the general comparison through the boxes.
//
// The heap room is taken first, while nothing but the argument registers
// points into the heap, since making room may move it. A list that the
// space has no room to sort fails with the heap's resource error noted,
// nothing bound.
#include "builtins/sort_builtins.h"

#include <cstdint>
#include <cstring>
#include <utility>

#include "builtins/arith.h"
#include "engine/atoms.h"
#include "engine/bignum.h"
#include "engine/compare.h"
#include "engine/stacks.h"
#include "engine/term_walks.h"
#include "engine/unify.h"

namespace {

enum sort_how { SORT_DEDUP, SORT_KEEP, SORT_KEY };

// Elements, then as many words of merge buffer.
work_stack sort_area;

const term PAIR_FUNCTOR = functor_word(atom_const(A_MINUS), 2);

// The number of elements of a proper list, or -1.
int64_t list_length(term l) {
    int64_t n = 0;
    for (l = deref(l); is_list(l); l = deref(list_tail(l))) n++;
    return l == ATOM_NIL ? n : -1;
}

inline term sort_key(term t, sort_how how) { return how == SORT_KEY ? struct_arg(t, 1) : t; }

// Stable: of two equal elements the one from the left run goes first.
void merge_sort(uint32_t* a, uint32_t* buf, uint32_t n, sort_how how) {
    for (uint32_t width = 1; width < n; width *= 2) {
        for (uint32_t lo = 0; lo < n; lo += 2 * width) {
            uint32_t mid = lo + width < n ? lo + width : n;
            uint32_t hi = lo + 2 * width < n ? lo + 2 * width : n;
            uint32_t i = lo, j = mid, k = lo;
            while (i < mid && j < hi)
                buf[k++] = compare_terms(sort_key(a[j], how), sort_key(a[i], how)) < 0 ? a[j++] : a[i++];
            while (i < mid) buf[k++] = a[i++];
            while (j < hi) buf[k++] = a[j++];
        }
        uint32_t* t = a;
        a = buf;
        buf = t;
    }
    // An odd number of passes left the result in the buffer.
    if (a != sort_area.words) for (uint32_t i = 0; i < n; i++) buf[i] = a[i];
}

// An integer of at most 64 bits as a key whose unsigned order is the
// numeric order; false for any other term.
bool integer_key(term t, uint64_t* key) {
    int64_t v;
    if (is_small(t)) v = small_value(t);
    else if (!is_bignum_term(t) || !bignum_to_int64(compound_addr(t), &v)) return false;
    *key = uint64_t(v) ^ (uint64_t(1) << 63);
    return true;
}

// merge_sort over integer keys k, the elements a moved with them; the
// buffers are as long. Stable as merge_sort is.
void merge_sort_keys(uint32_t* a, uint32_t* abuf, uint64_t* k, uint64_t* kbuf, uint32_t n) {
    uint32_t* const result = a;
    uint64_t* const result_keys = k;
    for (uint32_t width = 1; width < n; width *= 2) {
        for (uint32_t lo = 0; lo < n; lo += 2 * width) {
            uint32_t mid = lo + width < n ? lo + width : n;
            uint32_t hi = lo + 2 * width < n ? lo + 2 * width : n;
            uint32_t i = lo, j = mid, o = lo;
            while (i < mid && j < hi) {
                bool right = k[j] < k[i];
                uint32_t from = right ? j : i;
                kbuf[o] = k[from];
                abuf[o++] = a[from];
                j += right;
                i += !right;
            }
            for (; i < mid; i++, o++) kbuf[o] = k[i], abuf[o] = a[i];
            for (; j < hi; j++, o++) kbuf[o] = k[j], abuf[o] = a[j];
        }
        std::swap(a, abuf);
        std::swap(k, kbuf);
    }
    if (a != result)
        for (uint32_t i = 0; i < n; i++) result[i] = a[i], result_keys[i] = k[i];
}

// The elements' integer keys sorted with them, when every key is one and
// the area has room for the keys; false otherwise, nothing sorted.
bool sort_by_integer_keys(uint32_t count, sort_how how, uint32_t* kept) {
    uint32_t* a = sort_area.words;
    for (uint32_t i = 0; i < count; i++) {
        uint64_t key;
        if (!integer_key(deref(sort_key(a[i], how)), &key)) return false;
    }
    // Elements and their buffer, then 8-byte aligned keys and theirs.
    if (!work_try_grow(&sort_area, 6 * count + 2)) return false;
    a = sort_area.words;
    uintptr_t after = reinterpret_cast<uintptr_t>(a + 2 * count);
    uint64_t* keys = reinterpret_cast<uint64_t*>((after + 7) & ~uintptr_t(7));
    for (uint32_t i = 0; i < count; i++) integer_key(deref(sort_key(a[i], how)), &keys[i]);
    merge_sort_keys(a, a + count, keys, keys + count, count);
    uint32_t n = count;
    if (how == SORT_DEDUP) {
        n = 1;
        for (uint32_t i = 1; i < count; i++)
            if (keys[i] != keys[n - 1]) keys[n] = keys[i], a[n++] = a[i];
    }
    *kept = n;
    return true;
}

bool parse_how(term t, sort_how* how) {
    t = deref(t);
    if (!is_atom(t)) return false;
    const char* name = atom_text(t);
    if (!strcmp(name, "dedup")) *how = SORT_DEDUP;
    else if (!strcmp(name, "keep")) *how = SORT_KEEP;
    else if (!strcmp(name, "key")) *how = SORT_KEY;
    else return false;
    return true;
}

}  // namespace

int bip_sort_list(worker* w) {
    sort_how how;
    if (!parse_how(w->x[1], &how)) return 0;
    int64_t n = list_length(w->x[0]);
    if (n < 0 || n > int64_t(UINT32_MAX / 8)) return 0;
    if (n == 0) return unify_terms(w->x[2], ATOM_NIL);
    uint32_t need = uint32_t(2 * n) + HEAP_MARGIN_WORDS;
    if (heap_words_short(w, need) && !try_ensure_heap_space(need, 3)) return 0;

    sort_area.top = 0;
    if (!work_try_reserve(&sort_area, uint32_t(2 * n))) {
        work_trim(&sort_area);
        return 0;
    }
    uint32_t* a = sort_area.words;
    uint32_t count = 0;
    for (term l = deref(w->x[0]); is_list(l); l = deref(list_tail(l))) {
        term e = deref(list_head(l));
        if (how == SORT_KEY && !(is_struct(e) && struct_functor(e) == PAIR_FUNCTOR)) {
            work_trim(&sort_area);
            return 0;
        }
        a[count++] = e;
    }
    uint32_t kept;
    if (sort_by_integer_keys(count, how, &kept)) {
        a = sort_area.words;
        count = kept;
    } else {
        merge_sort(a, a + count, count, how);
        if (how == SORT_DEDUP) {
            kept = 1;
            for (uint32_t i = 1; i < count; i++)
                if (compare_terms(a[i], a[kept - 1]) != 0) a[kept++] = a[i];
            count = kept;
        }
    }

    eaddr cells = w->h;
    for (uint32_t i = 0; i < count; i++) {
        cell_at(cells + 8 * i) = a[i];
        cell_at(cells + 8 * i + 4) = i + 1 < count ? make_list(cells + 8 * (i + 1)) : ATOM_NIL;
    }
    w->h = cells + 8 * count;
    work_trim(&sort_area);
    return unify_terms(w->x[2], make_list(cells));
}
