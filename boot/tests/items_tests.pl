% Tests of the item lists of $make_bytecode_object/4, run on the host:
%   swipl -g run_tests -t halt boot/tests/items_tests.pl

:- use_module(library(plunit)).

:- prolog_load_context(directory, Dir),
   atom_concat(Dir, '/../compiler/', CompDir),
   forall(member(F, [instructions, normalise, clause_mask, compiler, branches, 'host/walks', qlwrite, items]),
          ( atom_concat(CompDir, F, Path), ensure_loaded(Path) )).

:- begin_tests(instruction_items).

% Instruction, its items, the bytes they write.
item_case(proceed, [o(20)], 2).
item_case(get_x_value(1, 2), [o(46), x(1), x(2)], 6).
item_case(put_y_value(3, 7), [o(28), x(3), y(7)], 6).
item_case(put_constant(0, foo), [o(31), x(0), tagged(foo)], 8).
item_case(put_constant(0, -5), [o(31), x(0), tagged(-5)], 8).
item_case(get_constant_x0([]), [o(58), tagged([])], 6).
item_case(get_constant_x0('[]'), [o(58), tagged([])], 6).
item_case(unify_constant('hello world'), [o(87), tagged('hello world')], 6).
item_case(get_structure(2, f/3), [o(54), x(2), functor(f/3)], 8).
item_case(execute(app/3), [o(17), emul_entry(app/3)], 6).
item_case(execute((s/2/1-1)/2), [o(17), emul_entry((s/2/1-1)/2)], 6).
item_case(first_call_init_all(q/0, 12), [o(1), emul_entry(q/0), 12], 8).
item_case(first_call_init([1, 4], q/0, 20), [o(5), 2, y(1), y(4), emul_entry(q/0), 20], 14).
item_case(first_call_init([], q/0, 8), [o(5), 0, emul_entry(q/0), 8], 10).
item_case(call([y(0), yu(2)], r/2, 16), [o(9), 2, y(0), y_unsafe(2), emul_entry(r/2), 16], 14).
item_case(dealloc_execute([yu(1)], s/1), [o(13), 1, y_unsafe(1), emul_entry(s/1)], 10).
item_case(call_by_functor([], g/1, 8), [o(11), 0, functor(g/1), 8], 10).
item_case(unify_void(3), [o(76)], 2).
item_case(unify_void(9), [o(73), 9], 4).
item_case(heap_check(300, 2), [o(152), long(300), 2], 8).
item_case(arith_x_int(3, 2, -1, 53, ctx(4, 2)), [o(118), x(3), x(2), long(-1), builtin(53), long(4), 2], 20).
item_case(arith_two_args(4, 2, 3, 6, ctx(0, 0)), [o(134), x(4), x(2), x(3), builtin(6), long(0), 0], 18).
item_case(arith_no_arg(1, 9, ctx(0, 1)), [o(130), x(1), builtin(9), long(0), 1], 14).
item_case(inline_call(0, 1, 0, 75), [o(140), x(0), x(1), x(0), builtin(75), 0, 0], 16).
item_case(put_large(2, 3.5), [o(37), x(2), large(3.5, _)], 16).
item_case(get_large_x0(99999999999), [o(72), large(99999999999, _)], 14).
item_case(unify_large(123456789012345678901234567890), [o(96), large(123456789012345678901234567890, _)], 22).
item_case(put_large(0, 33554432), [o(37), x(0), large(33554432, _)], 12).
item_case(put_large(0, -2147483648), [o(37), x(0), large(-2147483648, _)], 12).
item_case(put_large(0, 2147483648), [o(37), x(0), large(2147483648, _)], 16).

test(items, [forall(item_case(I, Items, Size))]) :-
    code_items([I], Size1, Counters, Items1),
    assertion(Items1 =@= Items),
    assertion(Size1 == Size),
    assertion(Counters == 0).

% count_entry takes two counter words: the second address fills the two
% halfwords the instruction does not read.
test(count_entry) :-
    code_items([count_entry(counters), proceed], Size, Counters, Items),
    assertion(Items == [o(156), counter, counter, o(20)]),
    assertion(Size == 12),
    assertion(Counters == 2).

test(unknown_instruction, [error(domain_error(instruction, jump(4)))]) :-
    code_items([proceed, jump(4)], _, _, _).

:- end_tests(instruction_items).

:- begin_tests(clause_items).

test(append) :-
    comp_predicate(app/3, [app([], L, L)-true, app([H|T], L, [H|R])-app(T, L, R)], Cs),
    bytecode_items(Cs, Steps),
    assertion(Steps =@=
      [ define(app/3),
        clause(app/3, 10, 0, [o(61), o(46), x(1), x(2), o(20)], i(3, [])),
        clause(app/3, 40, 0, [o(62), o(78), x(3), o(78), x(4), o(56), x(2), o(79), x(3),
                              o(78), x(5), o(45), x(4), x(0), o(45), x(5), x(2),
                              o(17), emul_entry(app/3)], i(9, _))
      ]).

% The clause-local predicate of an if-then-else is defined and filled
% before the clause that calls it.
test(if_then_else) :-
    comp_predicate(s/2, [s(X, S)-(t(X), (X > 0 -> S = pos ; S = other))], Cs),
    bytecode_items(Cs, Steps),
    assertion(Steps =@=
      [ define(s/2),
        define((s/2/1-1)/2),
        clause((s/2/1-1)/2, 36, 0, [o(120), x(0), long(0), builtin(80), label(32),
                                    o(67), x(1), tagged(pos), o(67), x(1), tagged(other),
                                    label(24)], i(31, _)),
        clause(s/2, 40, 0, [o(47), x(0), y(0), o(48), x(1), y(1), o(28), x(0), y(0), o(5), 0,
                            emul_entry(t/1), 16, o(13), 2, y(1), y(0),
                            emul_entry((s/2/1-1)/2)],
               i(31, _))
      ]).

% A fact keyed by a large number: the key is the number, the head's box
% is inline.
test(large_key) :-
    comp_predicate(k/1, [k(123456789012345678901234567890)-true, k(f(2.5))-true], Cs),
    bytecode_items(Cs, Steps),
    assertion(Steps =@=
      [ define(k/1),
        clause(k/1, 24, 0, [o(72), large(123456789012345678901234567890, _), o(20)],
               i(5, 123456789012345678901234567890)),
        clause(k/1, 22, 0, [o(60), functor(f/1), o(96), large(2.5, _), o(20)], i(17, f(_)))
      ]).

:- end_tests(clause_items).

:- begin_tests(agreement_with_quick_load).

sample_clauses(app/3, [app([], L, L)-true, app([H|T], L, [H|R])-app(T, L, R)]).
sample_clauses(nrev/2, [nrev([], [])-true, nrev([H|T], R)-(nrev(T, RT), app(RT, [H], R))]).
sample_clauses(p/1, [p(Y)-(q, r(X), s(X, Y))]).
sample_clauses(t/1, [t(X)-((X = a, ! ; true), u)]).
sample_clauses(fact/2, [fact(0, 1)-!, fact(N, F)-(N1 is N - 1, fact(N1, F1), F is N * F1)]).
sample_clauses(area/2, [area(R, A)-(A is 3.5 * R * R + 123456789012345678901234567890)]).
sample_clauses(big/1, [big(X)-(X = f(123456789012345678901234567890, 2.5, [0'a, 0'b], [], '[]'))]).
sample_clauses(digits/2, [digits(N, L)-true]) :-
    numlist(1, 150, L), N = 150.

% Both writers give every clause the same size in bytes, and the items
% fill exactly that size.
test(sizes, [forall(sample_clauses(P, Cls))]) :-
    comp_predicate(P, Cls, Cs),
    forall(member(clause(_, Code, _, _), Cs),
           ( code_items(Code, Size, _, Items),
             ql_encode(Code, _, QlSize, _),
             assertion(Size == QlSize),
             items_bytes(Items, 0, Bytes),
             assertion(Bytes == Size) )).

% Halfwords written for each item, as the engine reads them.
items_bytes([], B, B).
items_bytes([I|Is], B0, B) :- item_bytes(I, N), B1 is B0 + N, items_bytes(Is, B1, B).

item_bytes(N, 2) :- integer(N), !.
item_bytes(large(F, _), 12) :- float(F), !.
item_bytes(large(I, _), N) :- !, comp_bignum_digits(I, D), N is 4 + 4 * D.
item_bytes(I, 2) :- functor(I, F, 1), memberchk(F, [o, x, y, y_unsafe]), !.
item_bytes(I, 4) :- functor(I, F, 1), memberchk(F, [tagged, functor, emul_entry, builtin, long]).

% Every small item fits a halfword, every tagged one is atomic, every
% emul_entry names a predicate indicator.
test(item_ranges, [forall(sample_clauses(P, Cls))]) :-
    comp_predicate(P, Cls, Cs),
    bytecode_items(Cs, Steps),
    forall(( member(clause(_, _, _, Items, _), Steps), member(I, Items) ),
           assertion(valid_item(I))).

valid_item(N) :- integer(N), !, N >= 0, N < 65536.
valid_item(o(N)) :- integer(N), N >= 0, N < 32768.
valid_item(x(N)) :- integer(N), N >= 0, N =< 255.
valid_item(y(N)) :- integer(N), N >= 0.
valid_item(y_unsafe(N)) :- integer(N), N >= 0.
valid_item(tagged(T)) :- atomic(T), ( integer(T) -> comp_small_int(T) ; atom(T) ; T == [] ).
valid_item(functor(N/A)) :- atom(N), integer(A).
valid_item(emul_entry(_/A)) :- integer(A).
valid_item(builtin(N)) :- integer(N), N >= 0.
valid_item(long(N)) :- integer(N), N >= -2147483648, N =< 2147483647.
valid_item(large(T, V)) :- var(V), number(T), \+ comp_small_int(T).

:- end_tests(agreement_with_quick_load).
