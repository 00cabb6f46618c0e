% Branching code for the clause-local predicates of if-then-else, if-then
% and negation whose condition only tests its arguments.
%
% Such a predicate is normally two clauses, the condition, a cut and the
% then part in the first and the else part in the second, so that each
% call makes a choicepoint. When the condition is a conjunction of tests
% that bind nothing and that a test instruction runs on registers (the
% arithmetic comparisons, the type tests, identity and the standard-order
% tests, of the predicate's arguments, small constants and arithmetic
% expressions of them), the predicate is one clause instead:
%
%   the tests, each branching to Else when it fails
%   the then part, compiled as a clause of the same head
%   Else: the else part, compiled as a clause of the same head
%   the label cell that the tests name, holding the address of Else
%
% A then or else part that only calls the local predicate of another such
% construct on this one's arguments (a chain ( C1 -> A ; C2 -> B ; D ),
% an if-then-else nested in a then part) is that construct's tests and
% parts in place of the call, so that a whole chain is one clause with a
% label cell for each condition, after the code. Code without an
% environment that reaches such a predicate by its last call (a clause
% whose body ends in the construct, a then or else part) takes the
% predicate's code in place of the execute, after a heap check that keeps
% the call's event check (br_tail/8); the predicate then gets no clause.
%
% The head's arguments are distinct variables, so the head compiles to no
% code and both parts find the arguments where a call leaves them: the
% tests only read the argument registers (constants and the values of
% expressions go into temporaries above them). A test that raises an error
% fails into the error handler, as the inline call of the two-clause form
% does. If-then fails at Else, and a negation is a condition whose then
% part fails and whose else part succeeds. The label and the label cell
% are marks in the code that both encoders place (ins_mark/5).
%
% Written in plain standard Prolog so that the system can run it on itself.

% br_local_codes(+Locals, +Owner, +No, +Scope, +Main0, -Main, -Items0,
% -Items): the clause items of a clause's local predicates, in K order, and
% the code Main of the clause whose code is Main0. A local predicate of
% branching form whose one caller reaches it by its last call, in code
% that has no environment, is its code in place of the call; so is one
% that a then or else part only calls, on arguments of its own (the next
% condition of a chain ( C1 -> A ; C2 -> B ; D ), an if-then-else nested
% in a then part). Such a predicate, still defined, gets no clause.
br_local_codes(Locals, Owner, No, Scope, Main0, Main, Is0, Is) :-
    L = l(Locals, Owner, No, Scope),
    br_tail(Main0, L, Main, Cells, Cells, [], [], Done),
    br_local_codes(Locals, L, Done, Is0, Is).

br_local_codes([], _, _, Is, Is).
br_local_codes([local(K, '$local'(K, Args), Cls)|Ls], L, Done0, Is0, Is) :-
    L = l(_, Owner, No, Scope),
    (   memberchk(K, Done0) -> Is0 = Is1, Done = Done0
    ;   comp_local_spec(Owner, No, K, Args, Spec),
        (   br_local_code(Cls, L, Code, Cells, Cells, [], Done0, Done)
        ->  Is0 = [clause(Spec, Code, 31, _)|Is1]
        ;   comp_local_clauses(Cls, Owner, No, Scope, Spec, Is0, Is1),
            Done = Done0
        )
    ),
    br_local_codes(Ls, L, Done, Is1, Is).

% br_local_code(+Clauses, +L, -Code0, -Code, -Cells0, -Cells, +Done0,
% -Done): the code of the one clause of the local predicate of Clauses
% (Head-Goals pairs), and its label cells, or fails when they are not of
% that form; Done0-Done adds the Ks of the local predicates whose code it
% takes.
br_local_code(Clauses, l(Locals, Owner, No, Scope), Code0, Code, Cells0, Cells, D0, D) :-
    br_parts(Clauses, Args, Tests, Then, Else),
    Tests \== [],
    br_distinct_vars(Args),
    length(Args, N),
    B = b(Locals, Args, N, Owner, No, Scope),
    br_branch(Tests, Then, Else, B, Code0, Code, Cells0, Cells, D0, D).

% br_branch(+Tests, +Then, +Else, +B, -Code0, -Code, -Cells0, -Cells,
% +Done0, -Done): the tests, the then part, the else part at the label
% that the tests name; the label cells go after the code.
br_branch(Tests, Then, Else, B, Code0, Code, Cells0, Cells, D0, D) :-
    B = b(_, Args, N, _, _, _),
    br_tests(Tests, Args, N, Cell, Code0, Code1),
    br_body(Then, B, Code1, ['$label'(Target)|Code2], Cells0, Cells1, D0, D1),
    br_body(Else, B, Code2, Code, Cells1, ['$label_cell'(Cell, Target)|Cells], D1, D).

br_body([call('$local'(K, As))], B, Code0, Code, Cells0, Cells, D0, D) :-
    B = b(Locals, Args, _, _, _, _),
    br_within(As, Args),
    memberchk(local(K, _, Clauses), Locals),
    br_parts(Clauses, _, Tests, Then, Else),
    Tests \== [],
    !,
    br_branch(Tests, Then, Else, B, Code0, Code, Cells0, Cells, [K|D0], D).
br_body(Goals, b(Locals, Args, _, Owner, No, Scope), Code0, Code, Cells0, Cells, D0, D) :-
    br_part(Goals, Owner, No, Scope, Args, Part),
    br_tail(Part, l(Locals, Owner, No, Scope), Code0, Code, Cells0, Cells, D0, D).

br_within([], _).
br_within([A|As], Args) :- var(A), br_arg_reg(A, Args, 0, _), br_within(As, Args).

% br_tail(+Part, +L, -Code0, -Code, -Cells0, -Cells, +Done0, -Done): the
% code Part, a local predicate of branching form that it executes last
% taking that call's place. The call's event check stays, as a heap check
% of the room that a call leaves (wake-ups of the bindings made so far
% run there), unless the code before it only moves registers. The
% predicate's code must not read the cut barrier, which is the caller's
% now.
br_tail(Part, L, Code0, Code, Cells0, Cells, D0, D) :-
    L = l(Locals, Owner, No, _),
    br_last(Part, Pre, execute(Spec)),
    nonvar(Spec), Spec = (O/N-K)/LA, O == Owner, N == No,
    memberchk(local(K, _, Clauses), Locals),
    br_local_code(Clauses, L, Inline, Code, Cells0, Cells, [K|D0], D),
    br_keeps_barrier(Inline),
    !,
    (   br_moves_only(Pre) -> append(Pre, Inline, Code0)
    ;   br_margin_words(W),
        append(Pre, [heap_check(W, LA)|Inline], Code0)
    ).
br_tail(Part, _, Code0, Code, Cells, Cells, D, D) :-
    append(Part, Code, Code0).

% Code that only moves registers binds nothing and takes no heap room:
% after it, the check of the call that entered the clause still holds.
br_moves_only([]).
br_moves_only([I|Is]) :- br_move(I), br_moves_only(Is).

br_move(put_x_value(_, _)).
br_move(get_x_variable(_, _)).

br_last([I], [], I) :- !.
br_last([I|Is], [I|Pre], Last) :- br_last(Is, Pre, Last).

% The code up to its open end reads no cut barrier.
br_keeps_barrier(Is) :- var(Is), !.
br_keeps_barrier([]).
br_keeps_barrier([I|Is]) :- \+ br_barrier_ins(I), br_keeps_barrier(Is).

br_barrier_ins(cut).
br_barrier_ins(cut_proceed).
br_barrier_ins(get_choice_x(_)).

% The heap room, in words, that the engine keeps free at a call.
br_margin_words(1152).

% The condition's goals up to the cut that commits to the then part.
br_parts(['$local'(_, Args)-Goals], Args, Tests, Then, [call(fail)]) :-
    br_split(Goals, Tests, Then).
br_parts(['$local'(_, Args)-Goals, '$local'(_, _)-Else], Args, Tests, Then, Else) :-
    br_split(Goals, Tests, Then).

br_split([cut|Then], [], Then) :- !.
br_split([G|Gs], [G|Ts], Then) :- br_test_goal(G), br_split(Gs, Ts, Then).

br_test_goal(G) :- nonvar(G), ( G = cmp(_, _, _) ; G = test(_, _) ), !.

br_distinct_vars(Args) :-
    br_all_vars(Args),
    term_variables(Args, Vs),
    length(Args, N), length(Vs, N).

br_all_vars([]).
br_all_vars([A|As]) :- var(A), br_all_vars(As).

% A part that only fails or only succeeds needs no clause of its own.
br_part([call(fail)], _, _, _, _, [backtrack]) :- !.
br_part([], _, _, _, _, [proceed]) :- !.
br_part(Goals, Owner, No, Scope, Args, Part) :-
    comp_clause_code(Owner, No, Scope, compactcode, Args, Goals, Part).

% br_tests(+Tests, +Args, +T, ?Cell, -Code0, -Code): the test
% instructions, T the next free temporary.
br_tests([], _, _, _, Code, Code).
br_tests([G|Gs], Args, T0, Cell, Code0, Code) :-
    br_test(G, Args, T0, T, Cell, Code0, Code1),
    br_tests(Gs, Args, T, Cell, Code1, Code).

% A comparison with a small integer tests the register against the
% integer itself (inline operations 76-81 for 70-75).
br_test(cmp(C, A, B), Args, T0, T, Cell, Code0, Code) :-
    comp_small_int(B), !,
    C1 is C + 6,
    br_value(A, Args, Ra, T0, T, Code0, [compare_x_int(Ra, B, C1, Cell)|Code]).
br_test(cmp(C, A, B), Args, T0, T, Cell, Code0, Code) :- !,
    br_value(A, Args, Ra, T0, T1, Code0, Code1),
    br_value(B, Args, Rb, T1, T, Code1, [test_two_args(Ra, Rb, C, Cell)|Code]).
br_test(test(C, [A]), Args, T0, T, Cell, Code0, Code) :-
    br_one_arg_test(C), !,
    br_operand(A, Args, Ra, T0, T, Code0, [test_one_arg(Ra, C, Cell)|Code]).
br_test(test(C, [A, B]), Args, T0, T, Cell, Code0, Code) :-
    br_two_arg_test(C),
    br_operand(A, Args, Ra, T0, T1, Code0, Code1),
    br_operand(B, Args, Rb, T1, T, Code1, [test_two_args(Ra, Rb, C, Cell)|Code]).

% atom, atomic, float, integer, number, var, nonvar; simple, compound,
% callable; ground.
br_one_arg_test(C) :- C >= 82, C =< 88, !.
br_one_arg_test(C) :- C >= 97, C =< 99, !.
br_one_arg_test(103).

% ==, \==, @<, @=<, @>, @>=.
br_two_arg_test(C) :- C >= 89, C =< 94.

% An operand in a register: an argument's own, or a constant put into
% the next temporary.
br_operand(A, Args, R, T, T, Code, Code) :- var(A), !, br_arg_reg(A, Args, 0, R).
br_operand(A, _, T, T, T1, [put_nil(T)|Code], Code) :- comp_nil(A), !, T < 256, T1 is T + 1.
br_operand(A, _, T, T, T1, [put_constant(T, A)|Code], Code) :-
    comp_constant(A), T < 256, T1 is T + 1.

% The operand of a comparison, as the two-clause form computes it
% (comp_operand/7, comp_eval/7): a variable or a number as it is, an
% expression evaluated into the next temporary first, by the same
% inline operations in the same order, so that an error in it is the
% same. Each arithmetic instruction keeps every register below its
% result (the arguments and the temporaries computed before it) and
% leaves room for the 256 words that the part after it may push before
% it checks the heap itself (comp_heap/4).
br_value(A, Args, R, T0, T, Code0, Code) :-
    (   var(A) -> br_arg_reg(A, Args, 0, R), T = T0, Code0 = Code
    ;   number(A) -> br_operand(A, Args, R, T0, T, Code0, Code)
    ;   br_eval(A, Args, R, T0, T, Code0, Code)
    ).

br_eval(E, Args, R, T0, T, Code0, Code) :-
    compound(E), functor(E, N, 2), comp_int_form(N, Op), arg(2, E, B), comp_small_int(B), !,
    arg(1, E, A),
    br_value(A, Args, Ra, T0, R, Code0, [arith_x_int(R, Ra, B, Op, ctx(256, R))|Code]),
    br_next(R, T).
br_eval(E, Args, R, T0, T, Code0, Code) :-
    callable(E), functor(E, N, Ar), ( comp_evaluable(N, Ar, Op) ; comp_own_function(N, Ar, Op) ), !,
    E =.. [_|As],
    br_values(As, Args, Rs, T0, R, Code0, [I|Code]),
    br_next(R, T),
    (   Rs = [] -> I = arith_no_arg(R, Op, ctx(256, R))
    ;   Rs = [Ra] -> I = arith_one_arg(R, Ra, Op, ctx(256, R))
    ;   Rs = [Ra, Rb], I = arith_two_args(R, Ra, Rb, Op, ctx(256, R))
    ).
br_eval(E, Args, R, T0, T, Code0, Code) :-
    atomic(E),
    br_operand(E, Args, Ra, T0, R, Code0, [arith_one_arg(R, Ra, 1, ctx(256, R))|Code]),
    br_next(R, T).

br_values([], _, [], T, T, Code, Code).
br_values([A|As], Args, [R|Rs], T0, T, Code0, Code) :-
    br_value(A, Args, R, T0, T1, Code0, Code1),
    br_values(As, Args, Rs, T1, T, Code1, Code).

br_next(R, T) :- R < 256, T is R + 1.

br_arg_reg(V, [A|As], I, R) :-
    (   A == V -> R = I
    ;   I1 is I + 1, br_arg_reg(V, As, I1, R)
    ).
