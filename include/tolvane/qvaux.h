/* The two tables of interface functions, in slot order, and the function
 * variables through which a resource built with PtrQVFuncs calls them.
 *
 * Table 0 is the public interface (QV_ and glue_ functions), table 1 the
 * engine services a resource may use. A slot's position is part of every
 * compiled resource and never changes: new entries go at the end.
 *
 * Each table is a list X(slot, result, name, parameters); XSAME marks a slot
 * that repeats the function of an earlier one (the two reserved QV_noop
 * slots), which has no variable of its own.
 *
 * Notes on single entries:
 *  - QV_queue_event is for the engine thread only; a signal handler or
 *    another thread asks for an interrupt with QV_request_interrupt.
 *  - QV_copy_bytes takes (source, destination, n), the reverse of memmove.
 *  - QV_mem_alloc, QV_mem_resize and QV_mem_release allocate in the engine
 *    space, so that a resource's handles travel in terms as address words.
 *  - QV_goal_next, QV_goal_cut and QV_goal_close accept only the newest open
 *    query; cut or close each query once, the newest first.
 */
#ifndef TOLVANE_QVAUX_H
#define TOLVANE_QVAUX_H

/* Describes the whole C interface once, as two row lists, and turns them into declarations by
   expanding them with different row macros. With PtrQVFuncs defined, a row yields an extern
   function pointer named qvfv_ plus the function's name, and a macro of the plain name
   dereferences that pointer, so call sites read the same in both builds. Otherwise the rows of
   table 0 become ordinary prototypes and table 1 is left undeclared. qvaux.c expands the same
   lists again to define the pointers and collect their addresses, so the row order here fixes the
   array order there. The types used must already be declared, which tolvane.h does before
   including this header. */
#define QV_API_TABLE0_SIZE 114
/* Both sizes count slots, not distinct functions: table 0 runs from 0 to 113 and its repeated slot
   17 is included, giving 114, while table 1 runs from 0 to 17, giving 18. The arrays in qvaux.c
   are one element longer than these numbers because each ends with a 0. The sizes are literals
   that nothing derives from the lists, so appending a row also means raising the matching size by
   hand and adding the row's name macro to the PtrQVFuncs branch below; without that macro a
   resource has the pointer but no plain name to call it by. */
#define QV_API_TABLE1_SIZE 18

/* The row macros ignore the slot number, so a function's index in qvfuncvars0 comes from where its
   row stands; moving a row moves the function even if its number is kept. Parameters are wrapped
   in parentheses so that their commas stay inside one macro argument and the text can be pasted
   straight after the name. For example, row 12 expands under QVAUX_DECLARE to extern int
   (*qvfv_QV_goal_next) (QV_query query). Row 17 must stay in place although it adds no function:
   in the address array it repeats the pointer of row 16, which keeps QV_request_interrupt at index
   18. */
#define QV_API_TABLE0(X, XSAME) \
    X(0, int, QV_engine_start, (void)) \
    X(1, void, QV_engine_stop, (void)) \
    X(2, int, QV_load_file, (const char *file)) \
    X(3, struct definition *, QV_lookup_pred_text, (const char *name, int arity, const char *module)) \
    X(4, struct definition *, QV_lookup_pred, (unsigned long name, int arity, unsigned long module)) \
    X(5, QV_term_ref, QV_new_term_ref, (void)) \
    X(6, QV_term_ref, QV_new_term_refs, (int n)) \
    X(7, QV_term_ref, QV_reset_term_refs, (QV_term_ref mark)) \
    X(8, int, QV_run_once, (struct definition *pred, ...)) \
    X(9, int, QV_run_once_undo, (struct definition *pred, ...)) \
    X(10, QV_query, QV_goal_open, (struct definition *pred, ...)) \
    X(11, QV_query, QV_goal_open_array, (struct definition *pred, const QV_term_ref *refs)) \
    X(12, int, QV_goal_next, (QV_query query)) \
    X(13, int, QV_goal_cut, (QV_query query)) \
    X(14, int, QV_goal_close, (QV_query query)) \
    X(15, int, QV_queue_event, (QV_EventFun fn, void *argument)) \
    X(16, void, QV_noop, (void)) \
    XSAME(17, void, QV_noop, (void)) \
    X(18, void, QV_request_interrupt, (void)) \
    X(19, int, QV_set_fresh_var, (QV_term_ref ref)) \
    X(20, int, QV_set_term, (QV_term_ref to, QV_term_ref from)) \
    X(21, int, QV_set_integer, (QV_term_ref ref, long value)) \
    X(22, int, QV_set_float, (QV_term_ref ref, double value)) \
    X(23, int, QV_set_atom, (QV_term_ref ref, unsigned long atom)) \
    X(24, int, QV_set_text_atom, (QV_term_ref ref, const char *text)) \
    X(25, int, QV_set_address, (QV_term_ref ref, void *pointer)) \
    X(26, int, QV_set_code_list, (QV_term_ref ref, QV_term_ref tail, const char *text)) \
    X(27, int, QV_set_number_text, (QV_term_ref ref, const char *text)) \
    X(28, int, QV_set_skeleton, (QV_term_ref ref, unsigned long name, int arity)) \
    X(29, int, QV_set_list_skeleton, (QV_term_ref ref)) \
    X(30, int, QV_build_compound, (QV_term_ref ref, unsigned long name, int arity, ...)) \
    X(31, int, QV_build_list, (QV_term_ref ref, QV_term_ref head, QV_term_ref tail)) \
    X(32, int, QV_read_integer, (QV_term_ref ref, long *out)) \
    X(33, int, QV_read_float, (QV_term_ref ref, double *out)) \
    X(34, int, QV_read_atom, (QV_term_ref ref, unsigned long *out)) \
    X(35, int, QV_read_atom_text, (QV_term_ref ref, const char **out)) \
    X(36, int, QV_read_address, (QV_term_ref ref, void **out)) \
    X(37, int, QV_read_code_list, (QV_term_ref ref, const char **out)) \
    X(38, int, QV_read_number_text, (QV_term_ref ref, const char **out)) \
    X(39, int, QV_read_name_arity, (QV_term_ref ref, unsigned long *name, int *arity)) \
    X(40, int, QV_read_list_cell, (QV_term_ref ref, QV_term_ref head, QV_term_ref tail)) \
    X(41, int, QV_read_arg, (int n, QV_term_ref ref, QV_term_ref arg)) \
    X(42, int, QV_type_of, (QV_term_ref ref)) \
    X(43, int, QV_test_var, (QV_term_ref ref)) \
    X(44, int, QV_test_integer, (QV_term_ref ref)) \
    X(45, int, QV_test_float, (QV_term_ref ref)) \
    X(46, int, QV_test_atom, (QV_term_ref ref)) \
    X(47, int, QV_test_compound, (QV_term_ref ref)) \
    X(48, int, QV_test_list_cell, (QV_term_ref ref)) \
    X(49, int, QV_test_atomic, (QV_term_ref ref)) \
    X(50, int, QV_test_number, (QV_term_ref ref)) \
    X(51, unsigned long, QV_intern_text, (const char *text)) \
    X(52, const char *, QV_atom_text, (unsigned long atom)) \
    X(53, int, QV_unify, (QV_term_ref a, QV_term_ref b)) \
    X(54, int, QV_order_terms, (QV_term_ref a, QV_term_ref b)) \
    X(55, int, QV_take_exception, (QV_term_ref ref)) \
    X(56, int, QV_throw_ref, (QV_term_ref ref)) \
    X(57, const char *, QV_error_text, (int code)) \
    X(58, int, QV_last_error, (void)) \
    X(59, QV_stream *, QV_user_input, (void)) \
    X(60, QV_stream *, QV_user_output, (void)) \
    X(61, QV_stream *, QV_user_error, (void)) \
    X(62, QV_stream *, QV_current_input, (void)) \
    X(63, QV_stream *, QV_current_output, (void)) \
    X(64, int, QV_create_stream, (void *handle, QV_StreamGetFun get, QV_StreamPutFun put, QV_StreamFlushFun flush, QV_StreamAtEofFun at_eof, QV_StreamClearErrorFun clear_error, QV_StreamCloseFun close, QV_stream **out)) \
    X(65, void, QV_mark_interactive, (QV_stream *s)) \
    X(66, int, QV_read_char, (void)) \
    X(67, int, QV_stream_read_char, (QV_stream *s)) \
    X(68, void, QV_write_char, (int code)) \
    X(69, void, QV_stream_write_char, (int code, QV_stream *s)) \
    X(70, void, QV_write_line, (const char *text)) \
    X(71, void, QV_stream_write_text, (const char *text, QV_stream *s)) \
    X(72, int, QV_write_format, (const char *format, ...)) \
    X(73, int, QV_stream_write_format, (QV_stream *s, const char *format, ...)) \
    X(74, int, QV_stream_flush, (QV_stream *s)) \
    X(75, int, QV_stream_close, (QV_stream *s)) \
    X(76, QV_SignalFun, QV_install_signal, (int signal, QV_SignalFun handler)) \
    X(77, QV_SignalFun, QV_install_signal_b, (int signal, QV_SignalFun handler)) \
    X(78, QV_ReadHookFun, QV_hook_before_read, (QV_ReadHookFun hook)) \
    X(79, QV_ResetHookFun, QV_hook_after_reset, (QV_ResetHookFun hook)) \
    X(80, QV_PollFun, QV_hook_output_poll, (QV_PollFun hook)) \
    X(81, int, QV_do_request, (int code)) \
    X(82, intptr_t, QV_ask_info, (int code)) \
    X(83, int, QV_choice_slot_offset, (int n)) \
    X(84, int, QV_read_choice_slot, (QV_term_ref ref, int offset, int n)) \
    X(85, void, QV_debug_print, (QV_term_ref ref)) \
    X(86, int, QV_stream_interactive, (const QV_stream *s)) \
    X(87, void *, QV_mem_alloc, (size_t size)) \
    X(88, void *, QV_mem_resize, (void *block, size_t size)) \
    X(89, void, QV_mem_release, (void *block)) \
    X(90, int, QV_copy_bytes, (const void *source, void *destination, size_t n)) \
    X(91, size_t, QV_clear_bytes, (void *buffer, size_t n)) \
    X(92, void, QV_record_error, (int code, const char *text, QV_term_ref culprit)) \
    X(93, int, QV_throw_recorded_error, (const char *name, int arity, int argno)) \
    X(94, int, QV_throw_os_error, (int source, const char *message, const char *what, const char *argument)) \
    X(95, int, glue_get_integer, (QV_term t, long *out)) \
    X(96, int, glue_get_float, (QV_term t, double *out)) \
    X(97, int, glue_get_atom, (QV_term t, unsigned long *out)) \
    X(98, int, glue_get_string, (QV_term t, char **out)) \
    X(99, int, glue_get_strn, (int n, QV_term t, char *field)) \
    X(100, int, glue_get_address, (QV_term t, ANYPOINTER *out)) \
    X(101, int, glue_get_chars, (QV_term t, char **out)) \
    X(102, int, glue_make_integer, (QV_term_ref ref, long value)) \
    X(103, int, glue_make_float, (QV_term_ref ref, double value)) \
    X(104, int, glue_make_atom, (QV_term_ref ref, unsigned long atom)) \
    X(105, int, glue_make_str, (QV_term_ref ref, const char *text)) \
    X(106, int, glue_make_strn, (int n, QV_term_ref ref, const char *field)) \
    X(107, int, glue_make_addr, (QV_term_ref ref, ANYPOINTER pointer)) \
    X(108, int, glue_make_chars, (QV_term_ref ref, const char *text)) \
    X(109, int, glue_error, (const char *name, int arity, int argno, int expected, QV_term culprit)) \
    X(110, QV_term, QV_ref_value, (QV_term_ref ref)) \
    X(111, int, QV_atom_text_length, (unsigned long atom)) \
    X(112, int, QV_set_code_list_n, (QV_term_ref ref, QV_term_ref tail, long n, const char *bytes)) \
    X(113, int, QV_read_code_list_n, (QV_term_ref ref, QV_term_ref rest, long n, int *count, char *buffer))

/* No row here uses XSAME; the parameter is kept so that both tables are expanded with the same
   pair of arguments. Results and parameters of type QV_eaddr are offsets, to be converted with the
   worker's space_base before they are dereferenced, whereas the block and hash functions deal in C
   pointers. hash_insert takes the address of the table pointer and can therefore replace the
   table, so read the pointer again after the call instead of using an older copy. block_free asks
   for the size as well as the block, so a caller has to remember what it allocated. A new last row
   needs a backslash added to the row before it. */
#define QV_API_TABLE1(X, XSAME) \
    X(0, struct module_record *, lookup_module, (QV_term name, int create)) \
    X(1, struct definition *, goal_predicate, (struct module_record *module, QV_term goal, QV_eaddr *args, int create)) \
    X(2, void, ensure_heap_space, (uint32_t words, unsigned live)) \
    X(3, QV_eaddr, scratch_alloc, (uint32_t words)) \
    X(4, QV_term, push_boxed_integer, (int32_t value)) \
    X(5, int, unify_terms, (QV_term a, QV_term b)) \
    X(6, int, trail_cell, (QV_term ref)) \
    X(7, struct hash_slot *, hash_lookup, (struct hash_table *table, uint32_t key)) \
    X(8, void, grow_choice_area, (int32_t words)) \
    X(9, void *, block_alloc, (size_t size)) \
    X(10, void, block_free, (void *block, size_t size)) \
    X(11, struct hash_slot *, hash_insert, (struct hash_table **table, uint32_t key)) \
    X(12, struct hash_table *, hash_new, (uint32_t slots, uint32_t dflt)) \
    X(13, void, attr_delete, (QV_term var, struct module_record *module)) \
    X(14, QV_term, attr_get, (QV_term var, struct module_record *module)) \
    X(15, void, attr_put, (QV_term var, QV_term value, struct module_record *module)) \
    X(16, int, define_foreign_predicate, (const char *name, int arity, struct module_record *module, int flag, QV_GlueFun *fn)) \
    X(17, void, set_pred_kind, (struct definition *pred, unsigned kind))

/* Swallows a row. Passed as XSAME, it keeps slot 17 from producing a second declaration or
   definition of the QV_noop pointer; a repeated definition would be an error when qvaux.c is
   compiled as C++. The address arrays pass their own row macro in both positions instead, because
   there the repeated slot has to occupy an element. The rows have no separators of their own, so
   the emitting macros supply the semicolon or comma and an empty expansion leaves nothing stray
   behind. It stays defined after this header, unlike the other row macros, since qvaux.c uses it
   too. */
#define QVAUX_NOTHING(slot, result, name, params)

#ifdef __cplusplus
extern "C" {
#endif

#ifdef PtrQVFuncs
/* A resource: every interface function is a variable the loader fills. */
#define QVAUX_DECLARE(slot, result, name, params) extern result (*qvfv_##name) params;
/* Table 0 gives 113 variables here, its 114 slots less the repeated one, and table 1 gives 18
   more. The row macro joins the name to qvfv_ with the paste operator, which takes the name
   unexpanded; that is why qvaux.c can expand the lists again when the plain names are already
   macros. The name macros below take no arguments, so QV_noop() becomes (*qvfv_QV_noop)(), and
   they also rewrite a resource's own variable or field that shares a name, such as trail_cell. The
   variables start out null, so no interface function may be called before the loader has filled
   them. */
QV_API_TABLE0(QVAUX_DECLARE, QVAUX_NOTHING)
QV_API_TABLE1(QVAUX_DECLARE, QVAUX_NOTHING)
#undef QVAUX_DECLARE

#define QV_engine_start (*qvfv_QV_engine_start)
#define QV_engine_stop (*qvfv_QV_engine_stop)
#define QV_load_file (*qvfv_QV_load_file)
#define QV_lookup_pred_text (*qvfv_QV_lookup_pred_text)
#define QV_lookup_pred (*qvfv_QV_lookup_pred)
#define QV_new_term_ref (*qvfv_QV_new_term_ref)
#define QV_new_term_refs (*qvfv_QV_new_term_refs)
#define QV_reset_term_refs (*qvfv_QV_reset_term_refs)
#define QV_run_once (*qvfv_QV_run_once)
#define QV_run_once_undo (*qvfv_QV_run_once_undo)
#define QV_goal_open (*qvfv_QV_goal_open)
#define QV_goal_open_array (*qvfv_QV_goal_open_array)
#define QV_goal_next (*qvfv_QV_goal_next)
#define QV_goal_cut (*qvfv_QV_goal_cut)
#define QV_goal_close (*qvfv_QV_goal_close)
#define QV_queue_event (*qvfv_QV_queue_event)
#define QV_noop (*qvfv_QV_noop)
#define QV_request_interrupt (*qvfv_QV_request_interrupt)
#define QV_set_fresh_var (*qvfv_QV_set_fresh_var)
#define QV_set_term (*qvfv_QV_set_term)
#define QV_set_integer (*qvfv_QV_set_integer)
#define QV_set_float (*qvfv_QV_set_float)
#define QV_set_atom (*qvfv_QV_set_atom)
#define QV_set_text_atom (*qvfv_QV_set_text_atom)
#define QV_set_address (*qvfv_QV_set_address)
#define QV_set_code_list (*qvfv_QV_set_code_list)
#define QV_set_number_text (*qvfv_QV_set_number_text)
#define QV_set_skeleton (*qvfv_QV_set_skeleton)
#define QV_set_list_skeleton (*qvfv_QV_set_list_skeleton)
#define QV_build_compound (*qvfv_QV_build_compound)
#define QV_build_list (*qvfv_QV_build_list)
#define QV_read_integer (*qvfv_QV_read_integer)
#define QV_read_float (*qvfv_QV_read_float)
#define QV_read_atom (*qvfv_QV_read_atom)
#define QV_read_atom_text (*qvfv_QV_read_atom_text)
#define QV_read_address (*qvfv_QV_read_address)
#define QV_read_code_list (*qvfv_QV_read_code_list)
#define QV_read_number_text (*qvfv_QV_read_number_text)
#define QV_read_name_arity (*qvfv_QV_read_name_arity)
#define QV_read_list_cell (*qvfv_QV_read_list_cell)
#define QV_read_arg (*qvfv_QV_read_arg)
#define QV_type_of (*qvfv_QV_type_of)
#define QV_test_var (*qvfv_QV_test_var)
#define QV_test_integer (*qvfv_QV_test_integer)
#define QV_test_float (*qvfv_QV_test_float)
#define QV_test_atom (*qvfv_QV_test_atom)
#define QV_test_compound (*qvfv_QV_test_compound)
#define QV_test_list_cell (*qvfv_QV_test_list_cell)
#define QV_test_atomic (*qvfv_QV_test_atomic)
#define QV_test_number (*qvfv_QV_test_number)
#define QV_intern_text (*qvfv_QV_intern_text)
#define QV_atom_text (*qvfv_QV_atom_text)
#define QV_unify (*qvfv_QV_unify)
#define QV_order_terms (*qvfv_QV_order_terms)
#define QV_take_exception (*qvfv_QV_take_exception)
#define QV_throw_ref (*qvfv_QV_throw_ref)
#define QV_error_text (*qvfv_QV_error_text)
#define QV_last_error (*qvfv_QV_last_error)
#define QV_user_input (*qvfv_QV_user_input)
#define QV_user_output (*qvfv_QV_user_output)
#define QV_user_error (*qvfv_QV_user_error)
#define QV_current_input (*qvfv_QV_current_input)
#define QV_current_output (*qvfv_QV_current_output)
#define QV_create_stream (*qvfv_QV_create_stream)
#define QV_mark_interactive (*qvfv_QV_mark_interactive)
#define QV_read_char (*qvfv_QV_read_char)
#define QV_stream_read_char (*qvfv_QV_stream_read_char)
#define QV_write_char (*qvfv_QV_write_char)
#define QV_stream_write_char (*qvfv_QV_stream_write_char)
#define QV_write_line (*qvfv_QV_write_line)
#define QV_stream_write_text (*qvfv_QV_stream_write_text)
#define QV_write_format (*qvfv_QV_write_format)
#define QV_stream_write_format (*qvfv_QV_stream_write_format)
#define QV_stream_flush (*qvfv_QV_stream_flush)
#define QV_stream_close (*qvfv_QV_stream_close)
#define QV_install_signal (*qvfv_QV_install_signal)
#define QV_install_signal_b (*qvfv_QV_install_signal_b)
#define QV_hook_before_read (*qvfv_QV_hook_before_read)
#define QV_hook_after_reset (*qvfv_QV_hook_after_reset)
#define QV_hook_output_poll (*qvfv_QV_hook_output_poll)
#define QV_do_request (*qvfv_QV_do_request)
#define QV_ask_info (*qvfv_QV_ask_info)
#define QV_choice_slot_offset (*qvfv_QV_choice_slot_offset)
#define QV_read_choice_slot (*qvfv_QV_read_choice_slot)
#define QV_debug_print (*qvfv_QV_debug_print)
#define QV_stream_interactive (*qvfv_QV_stream_interactive)
#define QV_mem_alloc (*qvfv_QV_mem_alloc)
#define QV_mem_resize (*qvfv_QV_mem_resize)
#define QV_mem_release (*qvfv_QV_mem_release)
#define QV_copy_bytes (*qvfv_QV_copy_bytes)
#define QV_clear_bytes (*qvfv_QV_clear_bytes)
#define QV_record_error (*qvfv_QV_record_error)
#define QV_throw_recorded_error (*qvfv_QV_throw_recorded_error)
#define QV_throw_os_error (*qvfv_QV_throw_os_error)
#define glue_get_integer (*qvfv_glue_get_integer)
#define glue_get_float (*qvfv_glue_get_float)
#define glue_get_atom (*qvfv_glue_get_atom)
#define glue_get_string (*qvfv_glue_get_string)
#define glue_get_strn (*qvfv_glue_get_strn)
#define glue_get_address (*qvfv_glue_get_address)
#define glue_get_chars (*qvfv_glue_get_chars)
#define glue_make_integer (*qvfv_glue_make_integer)
#define glue_make_float (*qvfv_glue_make_float)
#define glue_make_atom (*qvfv_glue_make_atom)
#define glue_make_str (*qvfv_glue_make_str)
#define glue_make_strn (*qvfv_glue_make_strn)
#define glue_make_addr (*qvfv_glue_make_addr)
#define glue_make_chars (*qvfv_glue_make_chars)
#define glue_error (*qvfv_glue_error)
#define QV_ref_value (*qvfv_QV_ref_value)
#define QV_atom_text_length (*qvfv_QV_atom_text_length)
#define QV_set_code_list_n (*qvfv_QV_set_code_list_n)
#define QV_read_code_list_n (*qvfv_QV_read_code_list_n)
#define lookup_module (*qvfv_lookup_module)
#define goal_predicate (*qvfv_goal_predicate)
#define ensure_heap_space (*qvfv_ensure_heap_space)
#define scratch_alloc (*qvfv_scratch_alloc)
#define push_boxed_integer (*qvfv_push_boxed_integer)
#define unify_terms (*qvfv_unify_terms)
#define trail_cell (*qvfv_trail_cell)
#define hash_lookup (*qvfv_hash_lookup)
#define grow_choice_area (*qvfv_grow_choice_area)
#define block_alloc (*qvfv_block_alloc)
#define block_free (*qvfv_block_free)
#define hash_insert (*qvfv_hash_insert)
#define hash_new (*qvfv_hash_new)
#define attr_delete (*qvfv_attr_delete)
#define attr_get (*qvfv_attr_get)
#define attr_put (*qvfv_attr_put)
#define define_foreign_predicate (*qvfv_define_foreign_predicate)
#define set_pred_kind (*qvfv_set_pred_kind)

#else
/* Linked into the program: the interface functions themselves. */
#define QVAUX_PROTOTYPE(slot, result, name, params) result name params;
QV_API_TABLE0(QVAUX_PROTOTYPE, QVAUX_NOTHING)
#undef QVAUX_PROTOTYPE
#endif

#ifdef __cplusplus
}
#endif

#endif
