// The text dump of a database: the directory, each chain of c_buckets once
// (a chain that several slots share is printed under its first slot), and
// the record places of every key.
#include "hx.h"

namespace {

// Seven columns, as wide as the "%5d: " that print_slot opens a chain with, so that entry lines
// start under the text after the slot number.
const char* const indent = "       ";

// A nonzero deleted value is shown in parentheses and the link to the next bucket in braces: slots
// 4096 and 8192 with next 512 give " 4096 8192 {512}".
bool print_p_chain(hx_handle* h, uint32_t p, FILE* out) {
    int items = 0;
    // Counts down so that a chain whose links form a loop ends in false instead of printing
    // forever.
    for (uint32_t limit = chain_limit(h, P_BUCKET_BYTES); p; limit--) {
        hx_p_bucket b;
        if (!limit || !read_p_bucket(h, p, &b)) return false;
        if (b.deleted) fprintf(out, "(%ld)", long(b.deleted)), items++;
        for (uint32_t s = 0; s < b.used; s++) {
            if (items == 8) fprintf(out, "\n%23s", ""), items = 0;
            fprintf(out, " %ld", long(b.slot[s]));
            items++;
        }
        if (b.next) fprintf(out, " {%ld}", long(b.next)), items++;
        p = b.next;
    }
    return true;
}

// A slot whose p is 0 prints nothing and succeeds. False means a read failed or the chain ran past
// its limit.
bool print_slot(hx_handle* h, uint32_t slot, uint32_t p, FILE* out) {
    bool first = true;
    for (uint32_t limit = chain_limit(h, C_BUCKET_BYTES); p; limit--) {
        hx_c_bucket c;
        if (!limit || !read_c_bucket(h, p, &c)) return false;
        if (!first) fputs(indent, out);
        first = false;
        fprintf(out, "%5d: ", int(slot));
        fflush(out);
        // Used only up to the header line; the page is asked for again before marking, as the
        // reads of entries and p_buckets in between may take its place in the cache.
        uint8_t* b = page_scribble(h, p, C_BUCKET_BYTES);
        if (!b) return false;
        uint32_t pass = load_word(b + CB_PRINT_PASS);
        // With dump_pass 5, a bucket first met under slot 1 is marked 5 and 1; slot 3 sharing it
        // then finds 5 >= 5 and prints "see index 1".
        if (pass >= h->info.dump_pass) {
            fprintf(out, "see index %ld\n", long(load_word(b + CB_PRINT_SLOT)));
        } else {
            fprintf(out, "local_depth=%ld, first_free=%ld, next=%ld. Address=%ld\n", long(c.local_depth),
                    long(c.first_free), long(c.next), long(p));
            for (uint32_t j = 0; j < c.first_free; j++) {
                hx_entry e;
                if (!read_entry(h, p, j, &e)) return false;
                fprintf(out, "%s%d: %ld %ld %ld [", indent, int(j), long(e.key), long(e.head), long(e.tail));
                if (!print_p_chain(h, e.head, out)) return false;
                fputs("]\n", out);
            }
            // The mark goes into the cached page only; it is not a change
            // of the database.
            b = page_scribble(h, p, C_BUCKET_BYTES);
            if (!b) return false;
            store_word(b + CB_PRINT_PASS, h->info.dump_pass);
            store_word(b + CB_PRINT_SLOT, slot);
        }
        // Followed after a "see index" line too, so every bucket of a shared chain gets its own.
        p = c.next;
    }
    return true;
}

}  // namespace

bool print_hx_handle(hx_handle* h, FILE* out) {
    if (!hx_handle_is_open(h)) return hx_fail("Not an open database handle");
    fprintf(out, "----- %s (%s). Address=%ld.\n", h->dir_name, h->mode, long(reinterpret_cast<intptr_t>(h)));
    fputs("Directory ", out);
    bool ok = true;
    if (!h->info.directory) {
        fputs("**NULL**\n", out);
    } else {
        hx_directory d;
        fprintf(out, "at %ld. ", long(h->info.directory));
        fflush(out);
        ok = read_directory(h, &d);
        if (ok) fprintf(out, "global_depth=%ld, mask=%ld, num_entries=%ld:\n", long(d.global_depth), long(d.mask),
                        long(d.num_entries));
        for (uint32_t i = 0; ok && i < d.num_entries; i++) {
            uint32_t p;
            ok = directory_slot(h, d, i, &p) && print_slot(h, i, p, out);
        }
    }
    if (!ok) fputs("*** The rest is skipped \n", out);
    // Raised after a failed dump as well, so that marks left by this pass fall below the next one
    // and its buckets print in full again.
    h->info.dump_pass++;
    return ok;
}
