% Tests of the clause compiler and the quick-load writer, run on the host:
%   swipl -g run_tests -t halt boot/tests/compiler_tests.pl

:- use_module(library(plunit)).

:- prolog_load_context(directory, Dir),
   atom_concat(Dir, '/../compiler/', CompDir),
   forall(member(F, [instructions, normalise, clause_mask, compiler, branches, 'host/walks', qlwrite]),
          ( atom_concat(CompDir, F, Path), ensure_loaded(Path) )).

% The items of a predicate with the keys of its clauses dropped.
listing_of(P, Clauses, Items) :-
    comp_predicate(P, Clauses, Items0),
    maplist(plain_item, Items0, Items).
plain_item(clause(S, C, M, _), clause(S, M, C)) :- !.
plain_item(I, I).

:- begin_tests(clause_code).

test(append) :-
    listing_of(app/3, [app([], L, L)-true, app([H|T], L, [H|R])-app(T, L, R)], Items),
    assertion(Items ==
      [ define(app/3),
        clause(app/3, 3, [get_nil_x0, get_x_value(1, 2), proceed]),
        clause(app/3, 9, [get_list_x0, unify_x_variable(3), unify_x_variable(4),
                          get_list(2), unify_x_value(3), unify_x_variable(5),
                          put_x_value(4, 0), put_x_value(5, 2), execute(app/3)])
      ]).

test(neck_cut) :-
    listing_of(max/3, [max(X, Y, X)-(X >= Y, !), max(_, Y, Y)-true], Items),
    assertion(Items ==
      [ define(max/3),
        clause(max/3, 31, [get_x_value(0, 2), inline_call(0, 1, 0, 75), cut_proceed]),
        clause(max/3, 31, [get_x_value(1, 2), proceed])
      ]).

% A cut after a call cuts to the level saved at the clause's start.
test(late_cut) :-
    listing_of(r/1, [r(X)-(a(X), !, b(X))], Items),
    assertion(Items ==
      [ define(r/1),
        clause(r/1, 31, [get_choice_x(1), alloc_get_y_variable(0, 0), get_y_variable(1, 1),
                         put_y_value(0, 0), first_call_init([], a/1, 16),
                         cut_y(1), dealloc_execute([y(0)], b/1)])
      ]).

% The if-then-else becomes a clause-local predicate. A condition that
% only tests is one clause: the test branches to the else part through a
% label cell at the end. Any other condition makes two clauses, the cut of
% the condition being the local predicate's own. Branching code that the
% clause would reach by its last call, without an environment, is the
% clause's own code, after an event check where the call was unless the
% code before it only moves registers; the local predicate gets no clause.
test(if_then_else) :-
    listing_of(s/2, [s(X, S)-(X > 0 -> S = pos ; S = other)], Items),
    assertion(Items =@=
      [ define(s/2),
        define((s/2/1-1)/2),
        clause(s/2, 31, [compare_x_int(0, 0, 80, C), get_constant_proceed(1, pos),
                         '$label'(E), get_constant_proceed(1, other),
                         '$label_cell'(C, E)])
      ]),
    listing_of(s/2, [s(f(X), S)-(S = X, (X > 0 -> true ; fail))], Items2),
    assertion(Items2 =@=
      [ define(s/2),
        define((s/2/1-1)/1),
        clause(s/2, 17, [get_structure_x0(f/1), unify_x_variable(2), get_x_value(2, 1),
                         put_x_value(2, 0), heap_check(1152, 1),
                         compare_x_int(0, 0, 80, C2), proceed,
                         '$label'(E2), backtrack, '$label_cell'(C2, E2)])
      ]).
test(if_then_else_binding) :-
    listing_of(s/2, [s(X, S)-(X = 0 -> S = pos ; S = other)], Items),
    assertion(Items ==
      [ define(s/2),
        define((s/2/1-1)/2),
        clause((s/2/1-1)/2, 31, [get_constant(0, 0), heap_check(0, 2), cut,
                                 get_constant_proceed(1, pos)]),
        clause((s/2/1-1)/2, 31, [get_constant_proceed(1, other)]),
        clause(s/2, 31, [execute((s/2/1-1)/2)])
      ]).

% A cut in a branch cuts the owner clause through the level argument.
test(cut_in_branch) :-
    listing_of(t/1, [t(X)-((X = a, ! ; true), u)], Items),
    assertion(Items ==
      [ define(t/1),
        define((t/1/1-1)/2),
        clause((t/1/1-1)/2, 31, [get_constant(0, a), cut_x_proceed(1)]),
        clause((t/1/1-1)/2, 31, [proceed]),
        clause(t/1, 31, [get_choice_x(2), put_x_value(2, 1),
                         first_call_init_all((t/1/1-1)/2, 8), dealloc_execute([], u/0)])
      ]).

test(arithmetic) :-
    listing_of(len/2, [len([], 0)-true, len([_|T], N)-(len(T, N0), N is N0 + 1)], Items),
    assertion(Items ==
      [ define(len/2),
        clause(len/2, 3, [get_nil_x0, get_constant_proceed(1, 0)]),
        clause(len/2, 9, [get_list_x0, unify_void(1), unify_x_variable(2),
                          alloc_get_y_variable(1, 0), put_x_value(2, 0), put_y_variable(1, 1),
                          first_call_init([], len/2, 16),
                          put_unsafe_value(2, 1), arith_x_int(3, 2, 1, 53, ctx(0, 0)),
                          get_y_value(3, 0), dealloc_execute([], true/0)])
      ]).

% Heap requests name every register still to be read.
test(nested_arithmetic) :-
    listing_of(a/3, [a(X, Y, Z)-(Z is X*Y + (X-Y)*2)], Items),
    assertion(Items ==
      [ define(a/3),
        clause(a/3, 31, [arith_two_args(3, 0, 1, 6, ctx(0, 3)), arith_two_args(4, 0, 1, 5, ctx(0, 4)),
                         arith_x_int(5, 4, 2, 55, ctx(0, 4)), arith_two_args(6, 3, 5, 4, ctx(0, 3)),
                         get_x_value(2, 6), proceed])
      ]).

% An unsafe variable is globalised in the chunk of its last use, and the
% environment is trimmed after each call.
test(unsafe_and_trimming) :-
    listing_of(p/1, [p(X)-(q(X, Y), r(Y), s(X))], Items),
    assertion(Items ==
      [ define(p/1),
        clause(p/1, 31, [alloc_get_y_variable(0, 0), put_y_value(0, 0), put_y_variable(1, 1),
                         first_call_init([], q/2, 16), call([yu(1)], r/1, 12),
                         dealloc_execute([y(0)], s/1)])
      ]).

% Loading the first call's arguments must not overwrite a head argument
% that a later argument still reads.
test(argument_conflict) :-
    listing_of(swap/2, [swap(X, Y)-f(Y, X)], Items),
    assertion(Items ==
      [ define(swap/2),
        clause(swap/2, 31, [put_x_value(0, 2), put_x_value(1, 0), put_x_value(2, 1), execute(f/2)])
      ]).

test(first_argument_keys) :-
    comp_predicate(k/1, [k(foo)-true, k(7)-true, k(g(_, _))-true, k([_])-true, k(_)-true], Items),
    findall(M-K, member(clause(_, _, M, K), Items), MKs),
    MKs = [3-foo, 5-7, 17-G, 9-_, 31-_],
    assertion(G = g(_, _)).

% Profiled clauses count their entry once the head has matched: before
% the body's first goal (a cut included), and never fused into the last
% head instruction.
test(profiled_neck) :-
    comp_clauses([max(X, Y, X)-(X >= Y, !), max(_, Y, Y)-true, max(a, b, c)-(p, q)],
                 1, max/3, plain, profiledcode, Items0),
    maplist(plain_item, Items0, Items),
    assertion(Items ==
      [ clause(max/3, 31, [get_x_value(0, 2), count_entry(counters), inline_call(0, 1, 0, 75), cut_proceed]),
        clause(max/3, 31, [get_x_value(1, 2), count_entry(counters), proceed]),
        clause(max/3, 3, [get_constant_x0(a), get_constant(1, b), get_constant(2, c),
                          count_entry(counters), first_call_init_all(p/0, 8), dealloc_execute([], q/0)])
      ]).

% The clause-local predicate of a disjunction counts nothing.
test(profiled_locals) :-
    comp_clauses([r(X)-(X = a ; X = b)], 1, r/1, plain, profiledcode, Items),
    forall(member(clause(S, Code, _, _), Items),
           (   S == r/1 -> assertion(memberchk(count_entry(_), Code))
           ;   assertion(\+ memberchk(count_entry(_), Code))
           )).

% The arguments of each clause's local predicates: the construct's
% variables that the rest of its clause (head or other goals) holds, in
% the order they first occur in the clause. A variable only inside the
% construct (in both branches, or in a condition and its else) is fresh
% at each call; one that the construct's clause shares goes down through
% every level that leads to it; a condition with a cut of its own takes
% its variables that occur outside it.
test(local_arguments) :-
    forall(member(Head-Body-Want, [
               p(X, Y)-(a(X), (b(Y) ; c(X, Z)), d(Z))-[[X, Y, Z]],
               p-((a(V) ; b(V)), c)-[[]],
               p(X)-((c(V) -> d(X) ; e(V)))-[[X]],
               p(R)-((fail ; (fail ; X = found)), R = X)-[[X], [X]],
               p(X)-(\+ \+ (a(X, W), b(W)))-[[X], [X]],
               p(X)-(((a(X, W), !) -> b(W) ; c))-[[X], [X, W]],
               p(G)-(G ; true)-[[G]]
           ]),
           ( norm_clause(Head, Body, _, 1, _, Locals),
             maplist(local_arguments, Locals, Got),
             assertion(Got == Want) )).

local_arguments(local(_, '$local'(_, Args), _), Args).

:- end_tests(clause_code).

:- begin_tests(quick_load).

source_text(
"app([], L, L).
app([H|T], L, [H|R]) :- app(T, L, R).
sign(X, S) :- ( X > 0 -> S = pos ; X < 0 -> S = neg ; S = zero ).
len([], 0).
len([_|T], N) :- len(T, N0), N is N0 + 1.
big(X) :- X = f(123456789012345678901234567890, 2.5, \"ab\").
:- dynamic counter/1.
").

compile_text(Text, Bytes) :-
    tmp_file(src, In), tmp_file(ql, Out),
    setup_call_cleanup(open(In, write, S), write(S, Text), close(S)),
    driver(Driver),
    process_create(path(swipl), [Driver, '--', In, Out], [process(P)]),
    process_wait(P, exit(0)),
    read_file_to_codes(Out, Bytes, [type(binary)]),
    delete_file(In), delete_file(Out).

:- prolog_load_context(directory, Dir),
   atom_concat(Dir, '/../tools/compile_file.pl', D),
   assertz(driver(D)).

:- use_module(library(process)).

test(byte_identical) :-
    source_text(T),
    compile_text(T, B1),
    compile_text(T, B2),
    assertion(B1 == B2).

test(version_first) :-
    source_text(T),
    compile_text(T, B),
    Prefix = [0'@, 0'2, 0, 0'C, 0'0, 0, 0'3, 0'0, 0'0, 0'6, 0],
    assertion(append(Prefix, _, B)).

% Every code record's tokens fill its declared size, and every fixup
% chain starts at a placeholder and runs through placeholders to 0.
test(code_records_consistent) :-
    source_text(T),
    compile_text(T, B),
    check_records(B, [], 0, N, 0, P),
    assertion(N > 0),
    assertion(P > 0).

% N code records, P chains patched.
check_records([], _, N, N, P, P).
check_records([C|Bs], Words0, N0, N, P0, P) :-
    (   C =:= 0'K
    ->  number_field(Bs, _, B1), number_field(B1, Size, B2), number_field(B2, _, B3),
        number_field(B3, 3, B4),
        tokens(B4, 0, Size1, [], Words, B5),
        assertion(Size1 =:= Size),
        N1 is N0 + 1,
        check_records(B5, Words, N1, N, P0, P)
    ;   memberchk(C, `MN`)
    ->  number_field(Bs, _, B1), number_field(B1, Off, B2),
        follow(Off, Words0, 0),
        P1 is P0 + 1,
        check_records(B2, Words0, N0, N, P1, P)
    ;   skip_record(C, Bs, B1), check_records(B1, Words0, N0, N, P0, P)
    ).

number_field(Bs, N, Rest) :- append(Ds, [0|Rest], Bs), !, number_codes(N, Ds).
text_field(Bs, Rest) :- append(_, [0|Rest], Bs), !.

skip_record(0'@, Bs, R) :- number_field(Bs, _, R).
skip_record(0'A, Bs, R) :- number_field(Bs, _, B1), text_field(B1, R).
skip_record(0'B, Bs, R) :- number_field(Bs, _, B1), number_field(B1, _, B2), number_field(B2, _, R).
skip_record(0'C, Bs, R) :- number_field(Bs, _, B1), number_field(B1, _, R).
skip_record(0'D, Bs, R) :- number_field(Bs, _, B1), text_field(B1, R).
skip_record(0'E, Bs, R) :- number_field(Bs, _, B1), text_field(B1, R).
skip_record(C, Bs, R) :- memberchk(C, `FGHIJL`), number_field(Bs, _, R).

% Byte offsets and contents of the '+' tokens.
tokens([0|Rest], S, S, W, W, Rest) :- !.
tokens([0'+|Bs], S0, S, W0, W, Rest) :- !, number_field(Bs, V, B1), S1 is S0 + 4,
    tokens(B1, S1, S, [S0-V|W0], W, Rest).
tokens([C|Bs], S0, S, W0, W, Rest) :- memberchk(C, `CR`), !, number_field(Bs, _, B1), S1 is S0 + 4, tokens(B1, S1, S, W0, W, Rest).
tokens([0'F|Bs], S0, S, W0, W, Rest) :- !, text_field(Bs, B1), S1 is S0 + 12, tokens(B1, S1, S, W0, W, Rest).
tokens([0'L|Bs], S0, S, W0, W, Rest) :- !, number_field(Bs, V, B1), comp_bignum_digits(V, D),
    S1 is S0 + 4 + 4 * D, tokens(B1, S1, S, W0, W, Rest).
tokens([C|Bs], S0, S, W0, W, Rest) :- memberchk(C, `OXYZ`), !, number_field(Bs, _, B1), S1 is S0 + 2,
    tokens(B1, S1, S, W0, W, Rest).
tokens(Bs, S0, S, W0, W, Rest) :- number_field(Bs, _, B1), S1 is S0 + 2, tokens(B1, S1, S, W0, W, Rest).

follow(Off, Words, Steps) :-
    assertion(memberchk(Off-_, Words)),
    memberchk(Off-Next, Words),
    assertion(Steps < 1000),
    (   Next =:= 0 -> true ; S1 is Steps + 1, follow(Next, Words, S1) ).

:- end_tests(quick_load).
