% The chunk compiler's native ($cv_clause_code/10) gives the code of its
% Prolog form (comp_chunk_code_prolog/8), for the clauses and local
% clauses of a table of shapes (matching and building lists, structures,
% boxes and long spines, more than 256 heap words in the first argument
% and later, permanent and unsafe variables, cuts at every level, calls
% by functor, through call/1 and of local predicates, wake-up points, the
% profiled neck, a program's own predicates), for every evaluable
% function and integer form (which ties the native's tables to the
% compiler's), and for the code items corpus; and so does the one native
% step of the whole clause ($cv_compile/8). A clause that needs more
% registers or permanent variables than there are is the same error on
% every path; one that nests deeper than the native goes is left to the
% Prolog form, and compiles to the same code.
main :-
    forall(clause_case(Name, C, Scope, Mode), check(Name, C, Scope, Mode)),
    functions,
    corpus('fixtures/consult/code_items_corpus.pl'),
    registers,
    deep.

clause_case(fact, (k(2.5, 7, [], '[]', f(a), "s", 123456789012345678901234567890) :- true), plain, compactcode).
clause_case(head, (h([X, Y|T], f(g(X), [a|T], 1.5, 1.5), s(Y, Y), Z, Z) :- true), plain, compactcode).
clause_case(build, (b(X, Y) :- X = f(g(Y), g(Y), [1, 2.5|Y], h(X)), Y = [X, f(Z)|Z], q(X, Y)), plain, compactcode).
clause_case(rule, (r(X, [Y|T], Z) :- X > 1, ( Y =:= X * 2 -> Z is X + Y * 3 ; Y < 0 -> Z = neg(Y) ; Z = f(X, T) ), r(Y, T, _)), plain, compactcode).
clause_case(slots, (s(A, B) :- p(A, C), q(C, D), r(D, B, E), t(E, A)), plain, compactcode).
clause_case(unsafe, (u(X) :- p(Y), q(X, Y, Z), r(Z), s(_, Z)), plain, compactcode).
clause_case(conflicts, (c(X, Y, Z) :- q(Y, X, Z, f(X))), plain, compactcode).
clause_case(cuts, (c(X) :- q(X), !, r(X), ( X > 1 -> ! ; s(X) ), \+ t(X), !), plain, compactcode).
clause_case(calls, (m(X, M) :- lists:append(X, [], _), m:(a, b), M:q(X), call(X), m:X, q(m:X)), plain, compactcode).
clause_case(tests, (t(X, Y) :- var(X), X == Y, functor(X, f, 2), arg(1, X, _), X @< Y, atom(Y), q), plain, compactcode).
clause_case(arith, (a(X, Y) :- Z is X * Y + X * 2 - Y // 3 + max(X, Y) * (X - Y) mod 7, Z > X + Y * 2, W is Z / 2.0, q(W, Z)), plain, compactcode).
clause_case(frozen, (f(X) :- freeze(X, true), X = 1, q), plain, compactcode).
clause_case(profiled, (v(X, Y) :- X >= 0, w(X, Y), z), plain, profiledcode).
clause_case(own, (o(X) :- q(X), r(X), call(X)), Own, compactcode) :- list_to_assoc([q/1-own, call/1-own], Assoc), Own = program(Assoc).
clause_case(escaped, (e(X) :- X = '$cv'(1), Y = '$cvx'(X), q('$cv'(Y))), plain, compactcode).
clause_case(long_head, (l(L) :- q(L)), plain, compactcode) :- numlist(1, 300, L).
clause_case(long_fact, (l(L, x) :- true), plain, compactcode) :- findall(f(I, [I]), between(1, 120, I), L).
clause_case(long_body, (l(X) :- q(X), Y = L, r(Y)), plain, compactcode) :- findall(g(I), between(1, 200, I), L).
clause_case(long_args, (l(X, Y) :- q(X, Y, L1, L2)), plain, compactcode) :-
    findall([I, a|_], between(1, 60, I), L1), findall(f(I, 1.5), between(1, 40, I), L2).

% The code of the clause and of its local clauses on both paths.
check(Name, (H :- B), Scope, Mode) :-
    norm_clause(H, B, Goals, 1, _, Locals),
    H =.. [_|Args],
    findall(As-Gs, ( As-Gs = Args-Goals ; member(local(_, _, Cls), Locals), member('$local'(_, As)-Gs, Cls) ), Parts),
    (   forall(member(As-Gs, Parts), same_code(As, Gs, Scope, Mode)) -> write(Name), write(': same'), nl
    ;   write(Name), write(': differs'), nl
    ).

% The chunks' code, and the whole clause's code in one native step
% ($cv_compile/8) against the Prolog form's final code.
same_code(Args0, Goals0, Scope, Mode) :-
    findall(N-P, both_codes(Args0, Goals0, Scope, Mode, N, P), [N-P]),
    (   N == P -> true ; writeq(native(N)), nl, writeq(prolog(P)), nl, fail ),
    findall(C, once(comp_clause_code_bound(owner/1, 1, Scope, Mode, Args0, Goals0, C)), [Final]),
    (   '$cv_compile'(Args0, Goals0, Mode, owner/1, 1, Scope, One, S), ( S == ok -> One == Final ; S == other ) -> true
    ;   writeq(one_step(Goals0)), nl, fail
    ).

both_codes(Args0, Goals0, Scope, Mode, N, P) :-
    comp_clause_input(Args0, Goals0, Args, Chunks, Vars, _),
    Vars = vars(Infos, _, _, Sizes),
    '$cv_clause_code'(Chunks, Args, Infos, Sizes, Mode, owner/1, 1, Scope, N, ok),
    comp_chunk_code_prolog(Chunks, Args, Vars, Mode, owner/1, 1, Scope, P).

% Every function the compiler evaluates in line, on variables, and every
% integer form.
functions :-
    findall(E, ( ( comp_evaluable(F, A, _) ; comp_own_function(F, A, _) ), length(As, A), E =.. [F|As] ), Es),
    findall(E, ( comp_int_form(F, _), E =.. [F, _, 3] ), Is),
    append(Es, Is, All),
    (   forall(member(E, All), ( term_variables(E, Vs), same_code(Vs, [is(R, E), call(q(R))], plain, compactcode) ))
    ->  write('functions: same'), nl
    ;   write('functions: differ'), nl
    ).

corpus(File) :-
    open(File, read, S),
    read_clauses(S, Cs),
    close(S),
    (   forall(member(C, Cs), ( clause_parts(C, H, B), check_silent(H, B) )) -> write('corpus: same'), nl
    ;   write('corpus: differs'), nl
    ).

check_silent(H, B) :-
    norm_clause(H, B, Goals, 1, _, Locals),
    H =.. [_|Args],
    forall(( As-Gs = Args-Goals ; member(local(_, _, Cls), Locals), member('$local'(_, As)-Gs, Cls) ),
           same_code(As, Gs, plain, compactcode)).

clause_parts((H :- B), H, B) :- !.
clause_parts(H, H, true).

read_clauses(S, Cs) :-
    read_term(S, T, []),
    (   T == end_of_file -> Cs = []
    ;   T = (:- _) -> read_clauses(S, Cs)
    ;   Cs = [T|Cs1], read_clauses(S, Cs1)
    ).

% 200 arguments built from the 200 variables of the head, each moved out
% of its argument register first.
registers :-
    length(Vs, 200),
    wrap(Vs, Fs),
    G =.. [q|Fs],
    findall(S, ( comp_clause_input(Vs, [call(G)], Args, Chunks, vars(Infos, _, _, Sizes), _),
                 '$cv_clause_code'(Chunks, Args, Infos, Sizes, compactcode, o, 1, plain, _, S) ), Status),
    H =.. [p|Vs],
    catch(( comp_clauses([H-G], 1, p/200, plain, _), Ball = none ), error(Ball, _), true),
    '$cv_compile'(Vs, [call(G)], compactcode, o, 1, plain, _, One),
    write(registers(Status, One, Ball)), nl,
    % 600 variables, each in two of 12 calls of 100 arguments.
    findall(Q, ( between(1, 6, _), length(As, 100), Q =.. [q|As] ), Qs),
    append(Qs, Qs, Calls),
    calls(Calls, Goals),
    '$cv_compile'([], Goals, compactcode, o, 1, plain, _, Perms),
    conj(Calls, Body),
    catch(( comp_clauses([p-Body], 1, p/0, plain, _), Ball2 = none ), error(Ball2, _), true),
    write(permanent(Perms, Ball2)), nl.

calls([], []).
calls([C|Cs], [call(C)|Gs]) :- calls(Cs, Gs).

conj([G], G) :- !.
conj([G|Gs], (G, B)) :- conj(Gs, B).

% A call's argument built nested 3,000 deep in first arguments.
deep :-
    nest(3000, T),
    findall(S, ( comp_clause_input([], [call(q(T))], Args, Chunks, vars(Infos, _, _, Sizes), _),
                 '$cv_clause_code'(Chunks, Args, Infos, Sizes, compactcode, o, 1, plain, _, S) ), Status),
    comp_clauses([d-q(T)], 1, d/0, plain, [clause(_, Code, _, _)]),
    findall(C, ( comp_clause_input([], [call(q(T))], Args, Chunks, Vars, _),
                 comp_chunk_code_prolog(Chunks, Args, Vars, compactcode, o, 1, plain, C0),
                 comp_peephole(C0, C) ), [Code1]),
    (   Code == Code1 -> Same = same ; Same = differs ),
    write(deep(Status, Same)), nl.

wrap([], []).
wrap([V|Vs], [f(V)|Fs]) :- wrap(Vs, Fs).

nest(0, a) :- !.
nest(N, f(T, b)) :- N1 is N - 1, nest(N1, T).
