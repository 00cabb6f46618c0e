% The term writer: write/1,2, print/1,2, writeq/1,2, write_canonical/1,2,
% write_term/2,3 and numbervars/3, over the atomic writers '$display'/2
% (unquoted) and '$write'/2 (quoted) and put/2.
%
% Options travel as one record wo(Mode, Quoted, IgnoreOps, NumberVars,
% MaxDepth), the flags being true or false (NumberVars also names: the
% top level's '$VAR'(Name) terms) and MaxDepth 0 for no limit; Mode is
% plain, depth (a depth limit) or portray (portray/1 is asked first), so
% that the common case costs no test per subterm.
%
% Spacing. The writer threads the class of the last token it wrote, so
% that a space goes in exactly where two tokens would otherwise run into
% one, or into a different reading:
%   p   punctuation, or nothing written yet: nothing glues to it
%   a   ends in a letter, digit or underscore   d  a number
%   s   ends in a symbol character              q  a quoted atom
%   pa, ps, pq  a prefix operator of that class   pm  a prefix - or +
% A token names the class it starts with (a, d, s, q, p or '(' ) and
% '$wsp'/3 puts a blank between the two when '$wglue'/2 says they glue: a
% prefix operator is never followed directly by an opening bracket (that
% would read as functional notation), nor a prefix minus by a number (that
% would read as a negative number), and `0'` is never left behind.
%
% Operators come from the operator table ('$prefix_op'/3, '$infix_op'/3,
% '$postfix_op'/3, '$is_op'/1). An operand is bracketed when its priority
% is above what its place allows, and an atom that is an operator is
% bracketed when it is an operand; elsewhere it is written bare.

write(T) :- '$output'(S, S), '$write_out'(T, S, wo(plain, false, false, true, 0)).
write(S, T) :-
    '$check_out_stream'(S, write(S, T)),
    '$write_out'(T, S, wo(plain, false, false, true, 0)).
writeln(T) :- write(T), nl.
writeln(S, T) :- write(S, T), nl(S).
print(T) :- '$output'(S, S), '$write_out'(T, S, wo(portray, true, false, true, 0)).
print(S, T) :-
    '$check_out_stream'(S, print(S, T)),
    '$write_out'(T, S, wo(portray, true, false, true, 0)).
writeq(T) :- '$output'(S, S), '$write_out'(T, S, wo(plain, true, false, true, 0)).
writeq(S, T) :-
    '$check_out_stream'(S, writeq(S, T)),
    '$write_out'(T, S, wo(plain, true, false, true, 0)).
write_canonical(T) :- '$output'(S, S), '$write_out'(T, S, wo(plain, true, true, false, 0)).
write_canonical(S, T) :-
    '$check_out_stream'(S, write_canonical(S, T)),
    '$write_out'(T, S, wo(plain, true, true, false, 0)).

write_term(T, Options) :-
    '$write_options'(Options, write_term/2, 2, O),
    '$output'(S, S),
    '$write_named'(Options, T, S, O).
write_term(S, T, Options) :-
    '$check_out_stream'(S, write_term(S, T, Options)),
    '$write_options'(Options, write_term/3, 3, O),
    '$write_named'(Options, T, S, O).

% variable_names(['X'=X, ...]) writes each listed variable as its name: the
% variables are bound to '$VAR'(Name) for the write only, which the
% numbervars mode writes as the bare name (the last such option counts).
'$write_named'(Options, T, S, O) :-
    '$write_variable_names'(Options, none, VNs),
    (   VNs == none
    ->  '$write_out'(T, S, O)
    ;   O = wo(K, Q, I, _, M),
        \+ \+ ( '$write_bind_names'(VNs), '$write_out'(T, S, wo(K, Q, I, true, M)) )
    ).

'$write_variable_names'([], VNs, VNs).
'$write_variable_names'([O|Os], VNs0, VNs) :-
    ( O = variable_names(L) -> VNs1 = L ; VNs1 = VNs0 ),
    '$write_variable_names'(Os, VNs1, VNs).

'$write_bind_names'([]).
'$write_bind_names'([N=V|VNs]) :-
    ( var(V) -> V = '$VAR'(N) ; true ),
    '$write_bind_names'(VNs).

% A list of Name = Term pairs, Name an atom.
'$write_name_list'(L, _, PI, Arg) :- var(L), !,
    throw(error(instantiation_error, context(PI, Arg))).
'$write_name_list'([], _, _, _) :- !.
'$write_name_list'([P|Ps], X, PI, Arg) :- !,
    (   var(P) -> throw(error(instantiation_error, context(PI, Arg)))
    ;   P = (N = _), var(N) -> throw(error(instantiation_error, context(PI, Arg)))
    ;   P = (N = _), atom(N) -> '$write_name_list'(Ps, X, PI, Arg)
    ;   throw(error(domain_error(write_option, X), context(PI, Arg)))
    ).
'$write_name_list'(_, X, PI, Arg) :-
    throw(error(domain_error(write_option, X), context(PI, Arg))).

% The plain mode runs natively where it can ('$write_plain'/3 writes just
% what the clauses below write). A variable's text is its offset in the
% heap, and a collection slides cells: so that one write names each
% variable once, the clauses below run with collection off (the heap grows
% instead, and a growth keeps the offsets; the writer itself makes little
% garbage, portray/1 maybe more).
'$write_out'(T, S, wo(portray, Q, I, N, M)) :-
    \+ '$wportray_defined'(_),
    !,
    ( M > 0 -> K = depth ; K = plain ),
    '$write_out'(T, S, wo(K, Q, I, N, M)).
'$write_out'(T, S, O) :- '$write_plain'(S, T, O), !.
% The native writer refuses every term until the operator table is filled,
% which happens on its first use: a program that writes before it reads
% or declares an operator fills it here, so that later writes, format/2,3's
% among them, stay native.
'$write_out'(T, S, O) :- \+ '$op_get'(',', 1, _, _), !,
    '$ops_ready',
    '$write_out'(T, S, O).
'$write_out'(T, S, O) :-
    '$gc_mode'(GC, off),
    (   catch('$wt'(T, 1200, 1, O, S, p, _), Ball, ('$gc_mode'(_, GC), throw(Ball)))
    ->  '$gc_mode'(_, GC)
    ;   '$gc_mode'(_, GC),
        fail
    ).

% An output stream, checked once so that its errors name the caller.
'$check_out_stream'(S, Goal) :- var(S), !,
    functor(Goal, N, A),
    throw(error(instantiation_error, context(N/A, 1))).
'$check_out_stream'(S, _) :- '$output'(Old, S), !, '$output'(_, Old).
'$check_out_stream'(S, Goal) :- '$cerror'(Goal, 1, S).

% --- Options -------------------------------------------------------------------------

'$write_options'(Options, PI, Arg, O) :-
    '$write_options'(Options, Options, PI, Arg, false, false, false, false, 0, O).

'$write_options'(L, _, PI, Arg, _, _, _, _, _, _) :- var(L), !,
    throw(error(instantiation_error, context(PI, Arg))).
'$write_options'([], _, _, _, Q, I, N, P, M, wo(K, Q, I, N, M)) :- !, '$write_mode'(P, M, K).
'$write_options'([X|Xs], All, PI, Arg, Q0, I0, N0, P0, M0, O) :- !,
    '$write_option'(X, PI, Arg, Q0, I0, N0, P0, M0, Q, I, N, P, M),
    '$write_options'(Xs, All, PI, Arg, Q, I, N, P, M, O).
'$write_options'(_, All, PI, Arg, _, _, _, _, _, _) :-
    throw(error(type_error(list, All), context(PI, Arg))).

'$write_option'(X, PI, Arg, _, _, _, _, _, _, _, _, _, _) :- var(X), !,
    throw(error(instantiation_error, context(PI, Arg))).
'$write_option'(quoted(B), _, _, _, I, N, P, M, B, I, N, P, M) :- '$write_option_flag'(B), !.
'$write_option'(ignore_ops(B), _, _, Q, _, N, P, M, Q, B, N, P, M) :- '$write_option_flag'(B), !.
'$write_option'(numbervars(B), _, _, Q, I, _, P, M, Q, I, B, P, M) :- '$write_option_flag'(B), !.
'$write_option'(portray(B), _, _, Q, I, N, _, M, Q, I, N, B, M) :- '$write_option_flag'(B), !.
'$write_option'(max_depth(D), _, _, Q, I, N, P, _, Q, I, N, P, D) :- integer(D), D >= 0, !.
'$write_option'(variable_names(L), PI, Arg, Q, I, N, P, M, Q, I, N, P, M) :- !,
    '$write_name_list'(L, variable_names(L), PI, Arg).
'$write_option'(X, PI, Arg, _, _, _, _, _, _, _, _, _, _) :-
    '$write_option_culprit'(X, PI, Arg),
    throw(error(domain_error(write_option, X), context(PI, Arg))).

'$write_mode'(true, _, portray) :- !.
'$write_mode'(_, 0, plain) :- !.
'$write_mode'(_, _, depth).

'$write_option_flag'(B) :- atom(B), '$wtruth'(B).
'$wtruth'(true).
'$wtruth'(false).

% An option whose value is unbound is an instantiation error.
'$write_option_culprit'(X, PI, Arg) :-
    compound(X), functor(X, N, 1), '$write_option_name'(N),
    X =.. [_, V], var(V), !,
    throw(error(instantiation_error, context(PI, Arg))).
'$write_option_culprit'(_, _, _).

'$write_option_name'(quoted).
'$write_option_name'(ignore_ops).
'$write_option_name'(numbervars).
'$write_option_name'(portray).
'$write_option_name'(max_depth).

% --- Spacing -------------------------------------------------------------------------

% Each class has a clause of its own, so that the call is indexed.
'$wsp'(p, _, _).
'$wsp'(a, F, S) :- '$wsp_glue'(a, F, S).
'$wsp'(d, F, S) :- '$wsp_glue'(d, F, S).
'$wsp'(s, F, S) :- '$wsp_glue'(s, F, S).
'$wsp'(q, F, S) :- '$wsp_glue'(q, F, S).
'$wsp'(pa, F, S) :- '$wsp_glue'(pa, F, S).
'$wsp'(ps, F, S) :- '$wsp_glue'(ps, F, S).
'$wsp'(pq, F, S) :- '$wsp_glue'(pq, F, S).
'$wsp'(pm, F, S) :- '$wsp_glue'(pm, F, S).

'$wsp_glue'(Last, First, S) :- '$wglue'(Last, First), !, put(S, 0' ).
'$wsp_glue'(_, _, _).

'$wglue'(a, a).
'$wglue'(a, d).
'$wglue'(d, a).
'$wglue'(d, d).
'$wglue'(d, q).
'$wglue'(s, s).
'$wglue'(q, q).
'$wglue'(pa, a).
'$wglue'(pa, d).
'$wglue'(pa, '(').
'$wglue'(ps, s).
'$wglue'(ps, '(').
'$wglue'(pq, q).
'$wglue'(pq, '(').
'$wglue'(pm, s).
'$wglue'(pm, d).
'$wglue'(pm, '(').

% Punctuation ( ) [ ] { } , | glues to nothing but an opening bracket after
% a prefix operator.
'$wopen'(S, L0) :- '$wsp'(L0, '(', S), put(S, 0'().

% --- Terms ---------------------------------------------------------------------------

% '$wt'(+Term, +Priority, +Depth, +Options, +Stream, +Last0, -Last). The
% mode of the options says whether a depth limit or portray/1 applies.
'$wt'(T, P, D, O, S, L0, L) :-
    O = wo(K, _, _, _, _),
    '$wt_mode'(K, T, P, D, O, S, L0, L).

'$wt_mode'(plain, T, P, D, O, S, L0, L) :- '$wt_plain'(T, P, D, O, S, L0, L).
'$wt_mode'(depth, T, P, D, O, S, L0, L) :- '$wt_depth'(T, P, D, O, S, L0, L).
'$wt_mode'(portray, T, P, D, O, S, L0, L) :- '$wt_portray'(T, P, D, O, S, L0, L).

'$wt_depth'(_, _, D, O, S, L0, L) :- '$wt_too_deep'(D, O), !, '$wt_elided'(S, L0, L).
'$wt_depth'(T, P, D, O, S, L0, L) :- '$wt_plain'(T, P, D, O, S, L0, L).

'$wt_portray'(_, _, D, O, S, L0, L) :- '$wt_too_deep'(D, O), !, '$wt_elided'(S, L0, L).
'$wt_portray'(T, _, _, _, S, _, L) :- nonvar(T), '$wportrayed'(T, S), !, L = p.
'$wt_portray'(T, P, D, O, S, L0, L) :- '$wt_plain'(T, P, D, O, S, L0, L).

'$wt_too_deep'(D, wo(_, _, _, _, M)) :- M > 0, D > M.

% An argument or a list element: it follows punctuation and punctuation
% follows it, so an atomic one is written straight away when nothing else
% applies.
'$wt_arg'(X, _, wo(plain, Q, _, _, _), S) :- atomic(X), !, '$wt_atomic'(Q, S, X).
'$wt_arg'(X, D, O, S) :- '$wt'(X, 999, D, O, S, p, _).

'$wt_atomic'(true, S, X) :- '$write'(S, X).
'$wt_atomic'(false, S, X) :- '$display'(S, X).

'$wt_elided'(S, L0, s) :- '$wsp'(L0, s, S), '$display'(S, '...').

% The most frequent kinds first, after the variable test: a clause head
% such as [H|T] would bind an unbound term.
'$wt_plain'(T, _, _, _, S, L0, a) :- var(T), !, '$wsp'(L0, a, S), '$display'(S, T).
'$wt_plain'(T, _, _, O, S, L0, L) :- atom(T), !, '$watom'(T, O, S, L0, L).
'$wt_plain'([H|T], _, D, O, S, _, p) :- !,
    put(S, 0'[),
    D1 is D + 1,
    '$wt_arg'(H, D1, O, S),
    '$wtail'(T, D1, O, S).
'$wt_plain'(T, _, _, _, S, L0, L) :- number(T), !, '$wnumber'(T, S, L0, L).
'$wt_plain'(T, P, D, O, S, L0, L) :-
    functor(T, F, A),
    '$wcompound'(A, F, T, P, D, O, S, L0, L).

'$wcompound'(1, F, T, P, D, O, S, L0, L) :- !, '$wunary'(F, T, P, D, O, S, L0, L).
'$wcompound'(2, F, T, P, D, O, S, L0, L) :-
    O = wo(_, _, false, _, _),
    '$infix_op'(F, OP, Type),
    !,
    '$winfix_term'(F, OP, Type, T, P, D, O, S, L0, L).
'$wcompound'(A, F, T, _, D, O, S, L0, p) :- '$wcanonical'(A, F, T, D, O, S, L0).

'$wunary'('$VAR', T, _, _, wo(_, _, _, true, _), S, L0, a) :-
    N is 'ARG FUNCTION'(1, T),
    integer(N), N >= 0,
    !,
    '$wsp'(L0, a, S),
    Letter is N mod 26 + 0'A,
    put(S, Letter),
    '$wvar_suffix'(N, S).
% '$VAR'(Name) is written as Name: the top level names variables so, in
% mode names, and with numbervars(true) a Name that reads as a variable is
% written bare ('$VAR'('Foo') as Foo).
'$wunary'('$VAR', T, _, _, wo(_, _, _, NV, _), S, L0, a) :-
    NV \== false,
    N is 'ARG FUNCTION'(1, T),
    atom(N),
    '$wvar_name'(NV, N),
    !,
    '$wsp'(L0, a, S),
    '$display'(S, N).
'$wvar_name'(names, _) :- !.
'$wvar_name'(_, N) :-
    atom_codes(N, [C|Cs]),
    (   C =:= 0'_ -> true ; C >= 0'A, C =< 0'Z ),
    '$wvar_name_rest'(Cs).

'$wvar_name_rest'([]).
'$wvar_name_rest'([C|Cs]) :-
    '$wcode_class'(C, K), ( K == a -> true ; K == d ),
    '$wvar_name_rest'(Cs).

'$wunary'({}, T, _, D, O, S, _, p) :- O = wo(_, _, false, _, _), !,
    put(S, 0'{),
    D1 is D + 1,
    X is 'ARG FUNCTION'(1, T),
    '$wt'(X, 1200, D1, O, S, p, _),
    put(S, 0'}).
'$wunary'(F, T, P, D, O, S, L0, L) :-
    O = wo(_, _, false, _, _),
    '$prefix_op'(F, OP, Type),
    !,
    '$wunary_term'(prefix, F, OP, Type, T, P, D, O, S, L0, L).
'$wunary'(F, T, P, D, O, S, L0, L) :-
    O = wo(_, _, false, _, _),
    '$postfix_op'(F, OP, Type),
    !,
    '$wunary_term'(postfix, F, OP, Type, T, P, D, O, S, L0, L).
'$wunary'(F, T, _, D, O, S, L0, p) :- '$wcanonical'(1, F, T, D, O, S, L0).

'$wvar_suffix'(N, S) :- N >= 26, !, K is N // 26, '$display'(S, K).
'$wvar_suffix'(_, _).

% The user's portray/1, where there is one, for a term that is not a
% variable; it succeeds when it wrote the term.
'$wportrayed'(T, S) :-
    '$wportray_defined'(M),
    '$output'(Old, S),
    '$wportray_call'(M, T, Old).

% Without a portray/1 a print is a plain write, which runs natively.
'$wportray_defined'(M) :-
    '$typein_module'(M, M),
    '$predicate_property'(portray(_), _, _, M, _).

'$wportray_call'(M, T, Old) :-
    catch(M:portray(T), E, ('$output'(_, Old), throw(E))),
    !,
    '$output'(_, Old).
'$wportray_call'(_, _, Old) :- '$output'(_, Old), fail.

% The tail of a list after its first element.
'$wtail'(T, _, _, S) :- var(T), !,
    put(S, 0'|),
    '$display'(S, T),
    put(S, 0']).
'$wtail'([], _, _, S) :- !, put(S, 0']).
'$wtail'([H|T], D, O, S) :- '$wtail_room'(D, O), !,
    put(S, 0',),
    D1 is D + 1,
    '$wt_arg'(H, D1, O, S),
    '$wtail'(T, D1, O, S).
'$wtail'([_|_], _, _, S) :- !,
    put(S, 0'|),
    '$display'(S, '...'),
    put(S, 0']).
'$wtail'(T, D, O, S) :-
    put(S, 0'|),
    '$wt'(T, 999, D, O, S, p, _),
    put(S, 0']).

'$wtail_room'(_, wo(plain, _, _, _, _)) :- !.
'$wtail_room'(_, wo(_, _, _, _, 0)) :- !.
'$wtail_room'(D, wo(_, _, _, _, M)) :- D < M.

% One atom as a token.
'$watom'(A, wo(_, Q, _, _, _), S, L0, L) :-
    '$atom_mode'(A, Mode),
    '$watom_mode'(Mode, Q, A, S, L0, L).

'$watom_mode'(0, _, A, S, L0, a) :- '$wsp'(L0, a, S), '$display'(S, A).
'$watom_mode'(2, _, A, S, L0, s) :- '$wsp'(L0, s, S), '$display'(S, A).
'$watom_mode'(4, _, A, S, L0, p) :- '$wsp'(L0, p, S), '$display'(S, A).
'$watom_mode'(1, Q, A, S, L0, L) :- '$watom_quoted'(Q, A, S, L0, L).

'$watom_quoted'(true, A, S, L0, q) :- '$wsp'(L0, q, S), '$write'(S, A).
'$watom_quoted'(false, A, S, L0, L) :-
    '$atom_chars'(A, Cs),
    '$wtext_ends'(Cs, F, L),
    '$wsp'(L0, F, S),
    '$display'(S, A).

% The classes of the first and the last character of an unquoted text.
'$wtext_ends'([], p, p).
'$wtext_ends'([C|Cs], F, L) :-
    '$wcode_class'(C, F),
    '$wlast_code'(Cs, C, Z),
    '$wcode_class'(Z, L).

'$wlast_code'([], C, C).
'$wlast_code'([C|Cs], _, Z) :- '$wlast_code'(Cs, C, Z).

'$wcode_class'(C, d) :- C >= 0'0, C =< 0'9, !.
'$wcode_class'(C, a) :- C >= 0'a, C =< 0'z, !.
'$wcode_class'(C, a) :- C >= 0'A, C =< 0'Z, !.
'$wcode_class'(0'_, a) :- !.
'$wcode_class'(C, a) :- C >= 192, !.
'$wcode_class'(C, s) :- '$wsymbol_code'(C), !.
'$wcode_class'(_, p).

'$wsymbol_code'(C) :- memberchk(C, "#$&*+-./:<=>?@^\\`~").

'$wnumber'(X, S, L0, d) :- '$wnegative_text'(X), !, '$wsp'(L0, s, S), '$display'(S, X).
'$wnumber'(X, S, L0, d) :- '$wsp'(L0, d, S), '$display'(S, X).

% A number whose text starts with a minus sign (-0.0 among them).
'$wnegative_text'(X) :- integer(X), !, X < 0.
'$wnegative_text'(X) :- '$number_chars'(X, [0'-|_]).

% A compound term in functional notation.
'$wcanonical'(A, F, T, D, O, S, L0) :-
    '$watom'(F, O, S, L0, _),
    put(S, 0'(),
    D1 is D + 1,
    X is 'ARG FUNCTION'(1, T),
    '$wt_arg'(X, D1, O, S),
    '$wargs'(2, A, T, D1, O, S).

'$wargs'(I, A, _, _, _, S) :- I > A, !, put(S, 0')).
'$wargs'(I, A, T, D, O, S) :-
    put(S, 0',),
    X is 'ARG FUNCTION'(I, T),
    '$wt_arg'(X, D, O, S),
    I1 is I + 1,
    '$wargs'(I1, A, T, D, O, S).

% --- Operators -----------------------------------------------------------------------

'$winfix_term'(F, OP, Type, T, P, D, O, S, L0, L) :-
    '$winfix_args'(Type, OP, LP, RP),
    A is 'ARG FUNCTION'(1, T),
    B is 'ARG FUNCTION'(2, T),
    D1 is D + 1,
    '$wbracket_open'(OP, P, S, L0, L1),
    '$woperand'(A, LP, D1, O, S, L1, L2),
    '$winfix'(F, O, S, L2, L3),
    '$woperand'(B, RP, D1, O, S, L3, L4),
    '$wbracket_close'(OP, P, S, L4, L).

% A prefix or postfix operator term.
'$wunary_term'(Fix, F, OP, Type, T, P, D, O, S, L0, L) :-
    '$wunary_arg'(Type, OP, AP),
    A is 'ARG FUNCTION'(1, T),
    D1 is D + 1,
    '$wbracket_open'(OP, P, S, L0, L1),
    '$wunary_parts'(Fix, F, A, AP, D1, O, S, L1, L2),
    '$wbracket_close'(OP, P, S, L2, L).

'$wunary_parts'(prefix, F, A, AP, D, O, S, L0, L) :-
    '$wprefix'(F, O, S, L0, L1),
    '$woperand'(A, AP, D, O, S, L1, L).
'$wunary_parts'(postfix, F, A, AP, D, O, S, L0, L) :-
    '$woperand'(A, AP, D, O, S, L0, L1),
    '$watom'(F, O, S, L1, L).

'$winfix_args'(xfx, P, L, L) :- L is P - 1.
'$winfix_args'(xfy, P, L, P) :- L is P - 1.
'$winfix_args'(yfx, P, P, R) :- R is P - 1.

'$wunary_arg'(fy, P, P).
'$wunary_arg'(fx, P, A) :- A is P - 1.
'$wunary_arg'(yf, P, P).
'$wunary_arg'(xf, P, A) :- A is P - 1.

'$wbracket_open'(OP, P, S, L0, L) :- OP > P, !, '$wopen'(S, L0), L = p.
'$wbracket_open'(_, _, _, L, L).

'$wbracket_close'(OP, P, S, _, L) :- OP > P, !, put(S, 0')), L = p.
'$wbracket_close'(_, _, _, L, L).

% An operand: an atom that is an operator goes in brackets.
'$woperand'(A, _, _, O, S, L0, L) :- atom(A), '$is_op'(A), !,
    '$wopen'(S, L0),
    '$watom'(A, O, S, p, _),
    put(S, 0')),
    L = p.
'$woperand'(A, P, D, O, S, L0, L) :- '$wt'(A, P, D, O, S, L0, L).

% The infix operator itself: a comma or a bar as punctuation.
'$winfix'(',', _, S, _, p) :- !, put(S, 0',).
'$winfix'('|', _, S, _, p) :- !, put(S, 0'|).
'$winfix'(F, O, S, L0, L) :- '$watom'(F, O, S, L0, L1), '$winfix_last'(L1, L).

% After an alphanumeric infix operator an opening bracket gets a blank too.
'$winfix_last'(a, pa) :- !.
'$winfix_last'(L, L).

'$wprefix'(F, O, S, L0, L) :- '$watom'(F, O, S, L0, L1), '$wprefix_last'(F, L1, L).

'$wprefix_last'(-, _, pm) :- !.
'$wprefix_last'(+, _, pm) :- !.
'$wprefix_last'(_, a, pa) :- !.
'$wprefix_last'(_, s, ps) :- !.
'$wprefix_last'(_, q, pq) :- !.
'$wprefix_last'(_, L, L).

% --- numbervars/3 --------------------------------------------------------------------

numbervars(T) :- numbervars(T, 0, _).

numbervars(_, N0, _) :- var(N0), !,
    throw(error(instantiation_error, context(numbervars/3, 2))).
numbervars(T, N0, N) :- integer(N0), !, '$numbervars'(T, N0, N1), N = N1.
numbervars(_, N0, _) :-
    throw(error(type_error(integer, N0), context(numbervars/3, 2))).

'$numbervars'(T, N0, N) :- var(T), !, T = '$VAR'(N0), N is N0 + 1.
'$numbervars'(T, N0, N) :- atomic(T), !, N = N0.
'$numbervars'([H|T], N0, N) :- !,
    '$numbervars'(H, N0, N1),
    '$numbervars'(T, N1, N).
'$numbervars'(T, N0, N) :-
    T =.. [_|As],
    '$numbervars_list'(As, N0, N).

'$numbervars_list'([], N, N).
'$numbervars_list'([A|As], N0, N) :-
    '$numbervars'(A, N0, N1),
    '$numbervars_list'(As, N1, N).
