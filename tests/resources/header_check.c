/* Compiled as C17 with warnings as errors, once as resource code (with the
 * function variables of <tolvane/qvaux.c>) and once as code linked into the
 * program: the public headers stand alone and hold for both. */
#include <tolvane/tolvane.h>
#ifdef PtrQVFuncs
#include <tolvane/qvaux.c>
#endif

_Static_assert(sizeof(QV_term) == 4, "a term word is 32 bits");
_Static_assert(sizeof(long) == 8, "long is 64 bits");
_Static_assert(offsetof(struct worker, x) == 192, "X0 at byte 192");
_Static_assert(sizeof(struct worker) == 192 + 4 * 256, "the worker's size");
_Static_assert(offsetof(struct worker, space_base) == 144, "the space base in the reserved words");
_Static_assert(sizeof(struct definition) == 56, "the definition is 56 bytes");
_Static_assert(sizeof(struct choicepoint) == 24, "the choicepoint's fixed part");
_Static_assert(offsetof(struct glue_fli_info, excp_flag) == 16, "glue_fli_info");

int header_check_stub(struct glue_worker *w);
int header_check_stub(struct glue_worker *w) {
    struct glue_fli_info *glue_flidata = w->fli_data;
    QV_term_ref r = QV_new_term_refs(1);
    GlueRefTerm(r) = GlueX(0);
    QV_reset_term_refs(r);
    return QV_is_small(glue_flidata->term[0]);
}

#ifdef PtrQVFuncs
_Static_assert(sizeof qvfuncvars0 / sizeof qvfuncvars0[0] == QV_API_TABLE0_SIZE + 1, "table 0");
_Static_assert(sizeof qvfuncvars1 / sizeof qvfuncvars1[0] == QV_API_TABLE1_SIZE + 1, "table 1");
void **const *header_check_arrays[2] = {qvfuncvars0, qvfuncvars1};
#endif
