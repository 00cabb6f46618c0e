% The instruction table: for each instruction term the compiler emits, its
% instruction number and the kinds of its operands, in code order; and the
% global-stack words an instruction may push, from which the heap requests
% and heap checks are computed.
%
% Operand kinds:
%   x, y          an argument register or a permanent slot (numbers)
%   ylist         a count and that many permanent slots (a list)
%   loadlist      a count and that many y(N) / yu(N) load operands
%   raw           one halfword taken as it is (counts, sizes)
%   const         a 32-bit atomic constant (atom, [] or small integer)
%   functor       a 32-bit functor word, given as Name/Arity
%   pred          a 32-bit definition address, given as a predicate spec
%   fn            an inline-operation code
%   ctx           a heap request ctx(Words, Live)
%   int           an untagged 32-bit integer
%   box           an inline number box (a float or a large integer)
%   fn_skip2      an inline-operation code, then two halfwords not read
%   counters2     the address of the first of two counter words, then the
%                 second's, which the instruction does not read
%   label         the byte offset, in the code, of a label cell: a word
%                 that holds the address of the branch target

ins_op(first_call_init_all(_, _), 1, [pred, raw]).
ins_op(first_call_init_all_by_functor(_, _), 3, [functor, raw]).
ins_op(first_call_init(_, _, _), 5, [ylist, pred, raw]).
ins_op(first_call_init_by_functor(_, _, _), 7, [ylist, functor, raw]).
ins_op(call(_, _, _), 9, [loadlist, pred, raw]).
ins_op(call_by_functor(_, _, _), 11, [loadlist, functor, raw]).
ins_op(dealloc_execute(_, _), 13, [loadlist, pred]).
ins_op(dealloc_execute_by_functor(_, _), 15, [loadlist, functor]).
ins_op(execute(_), 17, [pred]).
ins_op(execute_by_functor(_), 19, [functor]).
ins_op(proceed, 20, []).
ins_op(backtrack, 21, []).
ins_op(put_x_void(_), 22, [x]).
ins_op(put_x_variable(_, _), 23, [x, x]).
ins_op(get_x_variable(_, _), 24, [x, x]).
ins_op(put_x_unsafe_value(_, _), 25, [x, x]).
ins_op(alloc_put_y_variable(_, _), 26, [x, y]).
ins_op(put_y_variable(_, _), 27, [x, y]).
ins_op(put_y_value(_, _), 28, [x, y]).
ins_op(put_unsafe_value(_, _), 29, [x, y]).
ins_op(put_constant(_, _), 31, [x, const]).
ins_op(put_structure(_, _), 33, [x, functor]).
ins_op(put_nil(_), 34, [x]).
ins_op(put_list(_), 35, [x]).
ins_op(put_large(_, _), 37, [x, box]).
ins_op(put_x_value(_, _), 45, [x, x]).
ins_op(get_x_value(_, _), 46, [x, x]).
ins_op(alloc_get_y_variable(_, _), 47, [x, y]).
ins_op(get_y_variable(_, _), 48, [x, y]).
ins_op(get_y_variable_trailed(_, _), 49, [x, y]).
ins_op(get_y_value(_, _), 50, [x, y]).
ins_op(get_constant(_, _), 52, [x, const]).
ins_op(get_structure(_, _), 54, [x, functor]).
ins_op(get_nil(_), 55, [x]).
ins_op(get_list(_), 56, [x]).
ins_op(get_constant_x0(_), 58, [const]).
ins_op(get_structure_x0(_), 60, [functor]).
ins_op(get_nil_x0, 61, []).
ins_op(get_list_x0, 62, []).
ins_op(get_constant_proceed(_, _), 67, [x, const]).
ins_op(get_nil_proceed(_), 68, [x]).
ins_op(get_large(_, _), 70, [x, box]).
ins_op(get_large_x0(_), 72, [box]).
ins_op(unify_void(N), Op, Kinds) :-
    integer(N),
    (   N =< 4 -> Op is 73 + N, Kinds = [none]
    ;   Op = 73, Kinds = [raw]
    ).
ins_op(unify_x_variable(_), 78, [x]).
ins_op(unify_x_value(_), 79, [x]).
ins_op(unify_x_local_value(_), 80, [x]).
ins_op(alloc_unify_y_variable(_), 81, [y]).
ins_op(unify_y_variable(_), 82, [y]).
ins_op(unify_y_variable_trailed(_), 83, [y]).
ins_op(unify_y_value(_), 84, [y]).
ins_op(unify_y_local_value(_), 85, [y]).
ins_op(unify_constant(_), 87, [const]).
ins_op(unify_structure(_), 89, [functor]).
ins_op(unify_nil, 90, []).
ins_op(unify_list, 91, []).
ins_op(unify_constant_proceed(_), 93, [const]).
ins_op(unify_nil_proceed, 94, []).
ins_op(unify_large(_), 96, [box]).
ins_op(get_list_unify_x_variable2(_, _, _), 102, [x, x, x]).
ins_op(arith_x_int(_, _, _, _, _), 118, [x, x, int, fn, ctx]).
ins_op(compare_x_int(_, _, _, _), 120, [x, int, fn, label]).
ins_op(cut_x(_), 121, [x]).
ins_op(cut, 122, []).
ins_op(cut_x_proceed(_), 123, [x]).
ins_op(cut_proceed, 124, []).
ins_op(cut_y(_), 125, [y]).
ins_op(get_choice_x(_), 126, [x]).
ins_op(arith_no_arg(_, _, _), 130, [x, fn, ctx]).
ins_op(arith_one_arg(_, _, _, _), 132, [x, x, fn, ctx]).
ins_op(arith_two_args(_, _, _, _, _), 134, [x, x, x, fn, ctx]).
ins_op(test_one_arg(_, _, _), 136, [x, fn, label]).
ins_op(test_two_args(_, _, _, _), 138, [x, x, fn, label]).
ins_op(inline_call(_, _, _, _), 140, [x, x, x, fn_skip2]).
ins_op(heap_check(_, _), 152, [int, raw]).
ins_op(count_entry(_), 156, [counters2]).

% ins_mark(+Mark, +B0, -B, -Items0, -Items): the items of a mark of
% branching code at byte offset B0 (boot/compiler/branches.pl), and the
% offset after it; fails for an instruction. '$label'(B) binds B to its
% offset; '$label_cell'(Off, T) is the 4-byte aligned word at Off that
% holds the address of offset T, after a backtrack instruction, which
% nothing reaches, when the word would not be aligned.
ins_mark('$label'(B), B, B, Is, Is).
ins_mark('$label_cell'(Off, T), B0, B, Is0, Is) :-
    (   B0 mod 4 =:= 0 -> Off = B0, Is0 = [label(T)|Is]
    ;   Off is B0 + 2, Is0 = [o(21), label(T)|Is]
    ),
    B is Off + 4.

% The operands of an instruction term, paired with their kinds.
ins_operands(I, Op, Pairs) :-
    ins_op(I, Op, Kinds),
    I =.. [_|Args0],
    (   Kinds = [none] -> Pairs = []
    ;   ins_pair(Kinds, Args0, Pairs)
    ).

ins_pair([], [], []).
ins_pair([K|Ks], [A|As], [K-A|Ps]) :- ins_pair(Ks, As, Ps).

% Global-stack words an instruction may push (in write mode, or when it
% binds a variable to a copy of an inline box).
ins_heap_words(put_x_void(_), 1).
ins_heap_words(put_x_variable(_, _), 1).
ins_heap_words(put_x_unsafe_value(_, _), 1).
ins_heap_words(put_unsafe_value(_, _), 1).
ins_heap_words(put_structure(_, _), 1).
ins_heap_words(put_large(_, N), W) :- comp_box_words(N, W).
ins_heap_words(get_structure(_, _), 1).
ins_heap_words(get_structure_x0(_), 1).
ins_heap_words(get_large(_, N), W) :- comp_box_words(N, W).
ins_heap_words(get_large_x0(N), W) :- comp_box_words(N, W).
ins_heap_words(unify_void(N), N).
ins_heap_words(unify_x_variable(_), 1).
ins_heap_words(unify_x_value(_), 1).
ins_heap_words(unify_x_local_value(_), 1).
ins_heap_words(alloc_unify_y_variable(_), 1).
ins_heap_words(unify_y_variable(_), 1).
ins_heap_words(unify_y_variable_trailed(_), 1).
ins_heap_words(unify_y_value(_), 1).
ins_heap_words(unify_y_local_value(_), 1).
ins_heap_words(unify_constant(_), 1).
ins_heap_words(unify_structure(_), 2).
ins_heap_words(unify_nil, 1).
ins_heap_words(unify_list, 1).
ins_heap_words(unify_large(N), W) :- comp_box_words(N, W0), W is W0 + 1.
ins_heap_words(call(L, _, _), W) :- comp_unsafe_loads(L, W).
ins_heap_words(dealloc_execute(L, _), W) :- comp_unsafe_loads(L, W).
ins_heap_words(call_by_functor(L, _, _), W) :- comp_unsafe_loads(L, W).
ins_heap_words(dealloc_execute_by_functor(L, _), W) :- comp_unsafe_loads(L, W).

comp_unsafe_loads([], 0).
comp_unsafe_loads([L|Ls], W) :-
    comp_unsafe_loads(Ls, W0),
    (   L = yu(_) -> W is W0 + 1 ; W = W0 ).

% Words of a number box on the global stack, trailer included.
comp_box_words(F, 4) :- float(F), !.
comp_box_words(I, W) :- comp_bignum_digits(I, N), W is N + 2.

% 32-bit two's-complement digits of an integer (at least one).
comp_bignum_digits(I, N) :- comp_bignum_digits(I, 1, N).
comp_bignum_digits(I, N0, N) :-
    Lim is 1 << (32 * N0 - 1),
    (   I >= -Lim, I < Lim -> N = N0
    ;   N1 is N0 + 1, comp_bignum_digits(I, N1, N)
    ).

% Small integers of the engine: -2^25 .. 2^25-1.
comp_small_int(I) :- integer(I), I >= -33554432, I =< 33554431.
