% The declarations of the hx resource's predicates, from which the build
% writes the resource's glue with the system's own glue generator:
%     tolvanec -l hx_glue.pl -a OUTPUT.c
% Each entry is C function - Prolog name and the argument type codes
% (0 integer, 3 text, 5 address, 7 term in; 16 + type out; 48 + type the
% C function's result). The first 23 are the database's predicates, the
% rest the companion predicates of the Prolog library.

hx_predicate(hx_open,             open_hx(3, 3, 16, 53)).
hx_predicate(hx_close,            close_hx(5, 16)).
hx_predicate(hx_last_message,     last_message_hx(0, 51)).
hx_predicate(hx_fetch_first,      fetch_first_hx(5, 0, 16, 16, 48, 16)).
hx_predicate(hx_fetch_next,       fetch_next_hx(5, 0, 16, 0, 16, 48, 16)).
hx_predicate(hx_fetch_this,       fetch_this_hx(5, 0, 0, 48, 16)).
hx_predicate(hx_ref_to_pointer,   ref_to_pointer(5, 0, 0, 16)).
hx_predicate(hx_pointer_to_buffer, pointer_to_buffer(5, 0, 53)).
hx_predicate(hx_start_store,      start_store(5, 0, 5, 0, 16)).
hx_predicate(hx_store_key,        store_key(5, 0, 16)).
hx_predicate(hx_end_store,        end_store(5, 16, 16, 16)).
hx_predicate(hx_delete,           delete_hx(5, 0, 0, 16, 48)).
hx_predicate(hx_no_op,            hx_clear_statistics).
hx_predicate(hx_get_statistic,    hx_get_statistics(5, 0, 19, 49)).
hx_predicate(hx_count_c_buckets,  hx_num_c_buckets(5, 0, 16, 48)).
hx_predicate(hx_count_free_areas, hx_num_free_areas(5, 0, 16, 48)).
hx_predicate(hx_sleep_no_op,      sleep_hx(0)).
hx_predicate(hx_print1,           print_hx1(5)).
hx_predicate(hx_print2,           print_hx2(5, 3)).
hx_predicate(hx_print3,           print_hx3(5, 3, 3)).
hx_predicate(hx_names,            hx_data(5, 19, 19)).
hx_predicate(hx_key_list_hash,    hx_term_hash(7, 48)).
hx_predicate(hx_set_flag,         hx_flag(5, 0, 0, 0, 48)).
% The companion.
hx_predicate(hx_term_record,      hx_term_record(7, 21, 16)).
hx_predicate(hx_free_record,      hx_free_record(5)).
hx_predicate(hx_record_term,      hx_record_term(5, 0, 23, 48)).
hx_predicate(hx_abort_store,      hx_abort_store(5, 16)).
hx_predicate(hx_set_cache_pages,  hx_cache_pages(0)).
hx_predicate(hx_next_key,         hx_next_key(5, 0, 0, 0, 16, 16, 16, 16, 48)).
hx_predicate(hx_dump_text,        hx_dump_text(5, 56)).
hx_predicate(hx_store_term,       hx_store_term(5, 7, 7, 16)).
hx_predicate(hx_place_term,       hx_place_term(5, 0, 0, 23, 48)).
hx_predicate(hx_fetch_term,       hx_fetch_term(7, 7, 0, 7, 48)).

main :-
    current_prolog_flag(argv, Args),
    last(Args, File),
    findall(F, hx_predicate(F, _), Functions),
    findall(S, hx_predicate(_, S), Specs),
    '$prepare_foreign_resource'(hx, File, 0, Functions, Specs, hx_init_check, hx_deinit).
