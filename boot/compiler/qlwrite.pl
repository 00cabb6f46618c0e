% The quick-load writer: items to the bytes of quick-load records.
%
% Every item becomes one term, read by the engine as one record sequence
% ending in 'L': a '@' record first asks for the global-stack words the
% term's records push; atoms, [] , small integers and functors get
% non-negative symbols that stay defined for the rest of the file (they do
% not live on the heap, which the boot loop cuts back after each term);
% structures, variables, number boxes and code objects get negative
% symbols, numbered afresh for each term. A clause becomes a 'K' code
% record whose 32-bit operands that name atoms, functors and predicates
% are placeholders linked into one fixup chain per value ('M' and 'N'
% records patch them), then the $compiled_clause/4 term naming the code.
%
% Items:
%   directive(T)                    the term T
%   define(Spec)                    $define_predicate(Spec, compactcode)
%   clause(Spec, Code, Mask, Key)   a code object and $compiled_clause/4

% ql_items(+Items, -Bytes): the whole file, $version(3006) first.
ql_items(Items, Bytes) :-
    ql_start(Items, All, St),
    ql_items(All, St, Bytes, []).

% ql_start(+Items, -All, -St): the items of a whole file, and the state
% in which its first one is written; ql_item(I, St0, St, Bytes, []) gives
% each item's bytes in turn (ql_item_records/4 its records), for a writer
% that puts them out item by item.
ql_start(Items, [directive('$version'(3006))|Items], qs(Ps, 0)) :-
    empty_assoc(Ps).

ql_items([], _) --> [].
ql_items([I|Is], St0) --> ql_item(I, St0, St1), ql_items(Is, St1).

ql_item(I, St0, St) --> { ql_item_records(I, St0, St, Recs) }, ql_records(Recs).

% ql_item_records(+Item, +St0, -St, -Records): the records of one item,
% whose bytes ql_records//1 gives.
ql_item_records(directive(T), St0, St, Recs) :- ql_term_records(T, St0, St, Recs).
ql_item_records(define(Spec), St0, St, Recs) :-
    ql_term_records('$define_predicate'(Spec, compactcode), St0, St, Recs).
ql_item_records(clause(Spec, Code, Mask, Key), St0, St, [room(W)|All]) :-
    ql_encode(Code, Tokens, Size, Fixups),
    ql_chains(Fixups, Chains),
    ql_new_temp(KSym, t(St0, -1, []), t(St1, Tmp1, [])),
    T1 = t(St1, Tmp1, [Ref-KSym]),
    ql_chain_syms(Chains, T1, T2, Defs, []),
    ql_patches(Chains, T2, T3, Patches, []),
    ql_term('$compiled_clause'(Spec, Ref, compactcode, i(Mask, Key)), TSym, T3, T4, Recs, [end(TSym)]),
    T4 = t(St, _, _),
    append(Defs, [code(KSym, Size, Tokens)|Patches], Pre),
    append(Pre, Recs, All),
    ql_words(All, 0, W).

ql_term_records(T, St0, St, [room(W)|Recs]) :-
    ql_term(T, Sym, t(St0, -1, []), t(St, _, _), Recs, [end(Sym)]),
    ql_words(Recs, 0, W).

% --- Symbols ----------------------------------------------------------------
% t(qs(Persistent, Next), NextTemp, Vars): Persistent maps each Key to its
% Index (an AVL tree, so that a file of many symbols takes no time in the
% square of their number), Vars is Var-Index for the variables of the term
% being written.

ql_new_temp(I, t(St, I, Vs), t(St, I1, Vs)) :-
    I1 is I - 1,
    (   I1 < -1024 -> throw(error(representation_error(quick_load_symbols), I)) ; true ).

ql_persistent(Key, I, t(qs(Ps, N), Tmp, Vs), T, Recs0, Recs) :-
    (   get_assoc(Key, Ps, I0) -> I = I0, T = t(qs(Ps, N), Tmp, Vs), Recs0 = Recs
    ;   ql_define(Key, N, t(qs(Ps, N), Tmp, Vs), T1, Recs0, Recs),
        I = N,
        T1 = t(qs(Ps1, N1), Tmp1, Vs1),
        N2 is N1 + 1,
        put_assoc(Key, Ps1, N, Ps2),
        T = t(qs(Ps2, N2), Tmp1, Vs1)
    ).

ql_define(atom(A), I, T, T, [atom(I, A)|R], R).
ql_define(nil, I, T, T, [nil(I)|R], R).
ql_define(small(V), I, T, T, [small(I, V)|R], R).
ql_define(functor(N/A), I, T0, T, Recs0, Recs) :-
    ql_atom_sym(N, J, T0, T, Recs0, [functor(I, J, A)|Recs]).

% A functor's name symbol: the functor record needs an atom symbol; the
% symbol is defined before the functor's own number is taken.
ql_atom_sym(N, J, t(qs(Ps, I), Tmp, Vs), T, Recs0, Recs) :-
    (   get_assoc(atom(N), Ps, J0) -> J = J0, T = t(qs(Ps, I), Tmp, Vs), Recs0 = Recs
    ;   I1 is I + 1, J = I1,
        put_assoc(atom(N), Ps, I1, Ps1),
        T = t(qs(Ps1, I1), Tmp, Vs),
        Recs0 = [atom(I1, N)|Recs]
    ).

% --- Terms ----------------------------------------------------------------------

% ql_term(T, Sym): records that give T the symbol Sym. Compound terms are
% built bottom-up: the arguments' own cells first, then the term's. A
% variable already in the table (the code object of a clause) is its
% symbol.
ql_term(T, I, T0, T1, Recs0, Recs) :- var(T), !,
    T0 = t(_, _, Vs0),
    (   ql_var_sym(Vs0, T, I0) -> I = I0, T1 = T0, Recs0 = Recs
    ;   ql_new_temp(I, T0, Ta), Ta = t(St, Tmp, Vs), T1 = t(St, Tmp, [T-I|Vs]),
        Recs0 = [var(I)|Recs]
    ).
ql_term(T, I, T0, T1, R0, R) :- comp_nil(T), !, ql_persistent(nil, I, T0, T1, R0, R).
ql_term(T, I, T0, T1, R0, R) :- atom(T), !, ql_persistent(atom(T), I, T0, T1, R0, R).
ql_term(T, I, T0, T1, R0, R) :- comp_small_int(T), !, ql_persistent(small(T), I, T0, T1, R0, R).
ql_term(T, I, T0, T1, [bigint(I, T)|R], R) :- integer(T), !, ql_new_temp(I, T0, T1).
ql_term(T, I, T0, T1, [float(I, T)|R], R) :- float(T), !, ql_new_temp(I, T0, T1).
ql_term(X, I, T0, T, R0, R) :-
    X = [H|Tl], !,
    ql_args([H, Tl], Syms, T0, T1, R0, R1),
    ql_new_temp(I, T1, T2),
    R1 = [list(I)|R2],
    ql_pushes([H, Tl], Syms, T2, T, R2, R).
ql_term(X, I, T0, T, R0, R) :-
    functor(X, N, A), X =.. [_|As],
    ql_args(As, Syms, T0, T1, R0, R1),
    ql_persistent(functor(N/A), F, T1, T2, R1, R2),
    ql_new_temp(I, T2, T3),
    R2 = [struct(I), push(F)|R3],
    ql_pushes(As, Syms, T3, T, R3, R).

% The arguments that are not variables get their symbols first.
ql_args([], [], T, T, R, R).
ql_args([A|As], [S|Ss], T0, T, R0, R) :-
    (   var(A) -> S = var, T1 = T0, R1 = R0
    ;   ql_term(A, S, T0, T1, R0, R1)
    ),
    ql_args(As, Ss, T1, T, R1, R).

% An argument cell: a variable's first occurrence is pushed by 'F' itself.
ql_pushes([], [], T, T, R, R).
ql_pushes([A|As], [S|Ss], T0, T, R0, R) :-
    (   S == var
    ->  T0 = t(_, _, Vs),
        (   ql_var_sym(Vs, A, I) -> R0 = [push(I)|R1], T1 = T0
        ;   ql_new_temp(I, T0, Ta), Ta = t(St, Tmp, Vs1), T1 = t(St, Tmp, [A-I|Vs1]),
            R0 = [var(I)|R1]
        )
    ;   R0 = [push(S)|R1], T1 = T0
    ),
    ql_pushes(As, Ss, T1, T, R1, R).

ql_var_sym([V-I|Vs], A, S) :- ( V == A -> S = I ; ql_var_sym(Vs, A, S) ).

% Global-stack words the records push.
ql_words([], W, W).
ql_words([R|Rs], W0, W) :- ql_record_words(R, N), W1 is W0 + N, ql_words(Rs, W1, W).

ql_record_words(var(_), 1) :- !.
ql_record_words(push(_), 1) :- !.
ql_record_words(float(_, _), 4) :- !.
ql_record_words(bigint(_, I), W) :- !, comp_box_words(I, W0), W is W0 + 1.
ql_record_words(_, 0).

% --- Code ------------------------------------------------------------------------

% ql_encode(+Code, -Tokens, -Bytes, -Fixups): Fixups lists Key-Link for
% each placeholder, Link being the placeholder's (unbound) contents and
% its byte offset: Key-ph(Offset, Link).
ql_encode(Code, Tokens, Bytes, Fixups) :-
    ql_encode(Code, 0, Bytes, Tokens, [], Fixups, []).

ql_encode([], B, B, Ts, Ts, Fs, Fs).
ql_encode([I|Is], B0, B, Ts0, Ts, Fs0, Fs) :- ql_instruction(I, Is, B0, B, Ts0, Ts, Fs0, Fs).

% The marks of branching code are told from the instructions by their
% functors, which the clause index selects: an instruction leaves no
% choicepoint.
ql_instruction('$label'(L), Is, B0, B, Ts0, Ts, Fs0, Fs) :- !,
    ql_mark('$label'(L), Is, B0, B, Ts0, Ts, Fs0, Fs).
ql_instruction('$label_cell'(Off, T), Is, B0, B, Ts0, Ts, Fs0, Fs) :- !,
    ql_mark('$label_cell'(Off, T), Is, B0, B, Ts0, Ts, Fs0, Fs).
ql_instruction(I, Is, B0, B, Ts0, Ts, Fs0, Fs) :-
    (   ins_operands(I, Op, Pairs) -> true
    ;   throw(error(domain_error(instruction, I), ql_encode/4))
    ),
    B1 is B0 + 2,
    Ts0 = [op(Op)|Ts1],
    ql_operands(Pairs, B1, B2, Ts1, Ts2, Fs0, Fs1),
    ql_encode(Is, B2, B, Ts2, Ts, Fs1, Fs).

ql_operands([], B, B, Ts, Ts, Fs, Fs).
ql_operands([K-V|Ps], B0, B, Ts0, Ts, Fs0, Fs) :-
    ql_operand(K, V, B0, B1, Ts0, Ts1, Fs0, Fs1),
    ql_operands(Ps, B1, B, Ts1, Ts, Fs1, Fs).

ql_operand(x, R, B0, B, [x(R)|Ts], Ts, Fs, Fs) :- B is B0 + 2.
ql_operand(y, N, B0, B, [y(N)|Ts], Ts, Fs, Fs) :- B is B0 + 2.
ql_operand(raw, N, B0, B, [raw(V)|Ts], Ts, Fs, Fs) :- V is N mod 65536, B is B0 + 2.
ql_operand(int, N, B0, B, [word(N)|Ts], Ts, Fs, Fs) :- B is B0 + 4.
ql_operand(fn, C, B0, B, [fn(C)|Ts], Ts, Fs, Fs) :- B is B0 + 4.
ql_operand(fn_skip2, C, B0, B, [fn(C), raw(0), raw(0)|Ts], Ts, Fs, Fs) :- B is B0 + 8.
ql_operand(ctx, ctx(W, L), B0, B, [word(W), raw(L)|Ts], Ts, Fs, Fs) :- B is B0 + 6.
ql_operand(label, N, B0, B, [code(N)|Ts], Ts, Fs, Fs) :- B is B0 + 4.
ql_operand(const, C, B0, B, Ts0, Ts, Fs0, Fs) :-
    B is B0 + 4,
    (   comp_small_int(C) -> V is (2281701376 + 4 * C) mod 4294967296, Ts0 = [word(V)|Ts], Fs0 = Fs
    ;   comp_nil(C) -> Ts0 = [link(L)|Ts], Fs0 = [nil-ph(B0, L)|Fs]
    ;   Ts0 = [link(L)|Ts], Fs0 = [atom(C)-ph(B0, L)|Fs]
    ).
ql_operand(functor, F, B0, B, [link(L)|Ts], Ts, [functor(F)-ph(B0, L)|Fs], Fs) :- B is B0 + 4.
ql_operand(pred, P, B0, B, [link(L)|Ts], Ts, [pred(P)-ph(B0, L)|Fs], Fs) :- B is B0 + 4.
ql_operand(box, N, B0, B, [box(N)|Ts], Ts, Fs, Fs) :-
    (   float(N) -> B is B0 + 12
    ;   comp_bignum_digits(N, D), B is B0 + 4 + 4 * D
    ).
ql_operand(ylist, Ys, B0, B, [raw(N)|Ts0], Ts, Fs, Fs) :-
    length(Ys, N), B is B0 + 2 + 2 * N, ql_ys(Ys, Ts0, Ts).
ql_operand(loadlist, Ys, B0, B, [raw(N)|Ts0], Ts, Fs, Fs) :-
    length(Ys, N), B is B0 + 2 + 2 * N, ql_loads(Ys, Ts0, Ts).

ql_mark(M, Is, B0, B, Ts0, Ts, Fs0, Fs) :-
    ins_mark(M, B0, B1, Items, []),
    ql_mark_tokens(Items, Ts0, Ts1),
    ql_encode(Is, B1, B, Ts1, Ts, Fs0, Fs).

% The halfwords of a label mark, as items (ins_mark/5) become tokens.
ql_mark_tokens([], Ts, Ts).
ql_mark_tokens([o(Op)|Is], [op(Op)|Ts0], Ts) :- ql_mark_tokens(Is, Ts0, Ts).
ql_mark_tokens([label(N)|Is], [code(N)|Ts0], Ts) :- ql_mark_tokens(Is, Ts0, Ts).

ql_ys([], Ts, Ts).
ql_ys([Y|Ys], [y(Y)|Ts0], Ts) :- ql_ys(Ys, Ts0, Ts).
ql_loads([], Ts, Ts).
ql_loads([y(Y)|Ys], [y(Y)|Ts0], Ts) :- ql_loads(Ys, Ts0, Ts).
ql_loads([yu(Y)|Ys], [z(Y)|Ts0], Ts) :- ql_loads(Ys, Ts0, Ts).

% One chain per value, in the order of first use; each placeholder holds
% the offset of the next one of its chain, the last 0.
ql_chains(Fixups, Chains) :- ql_chains(Fixups, [], Chains).
ql_chains([], _, []).
ql_chains([K-ph(Off, L)|Fs], Done, Chains) :-
    (   memberchk(K, Done) -> ql_chains(Fs, Done, Chains)
    ;   ql_same_key(Fs, K, Phs),
        ql_link([ph(Off, L)|Phs]),
        Chains = [K-Off|Chains1],
        ql_chains(Fs, [K|Done], Chains1)
    ).

ql_same_key([], _, []).
ql_same_key([K1-P|Fs], K, Ps) :-
    (   K1 == K -> Ps = [P|Ps1] ; Ps = Ps1 ), ql_same_key(Fs, K, Ps1).

ql_link([ph(_, 0)]) :- !.
ql_link([ph(_, Next), ph(Next, L)|Ps]) :- ql_link([ph(Next, L)|Ps]).

ql_chain_syms([], T, T, R, R).
ql_chain_syms([K-_|Cs], T0, T, R0, R) :-
    (   K = pred(_) -> T1 = T0, R1 = R0
    ;   ql_persistent(K, _, T0, T1, R0, R1)
    ),
    ql_chain_syms(Cs, T1, T, R1, R).

ql_patches([], T, T, R, R).
ql_patches([K-Off|Cs], T0, T, R0, R) :-
    (   K = pred(Spec)
    ->  ql_term(Spec, S, T0, T1, R0, [patch_pred(S, Off)|R1])
    ;   ql_persistent(K, S, T0, T1, R0, [patch(S, Off)|R1])
    ),
    ql_patches(Cs, T1, T, R1, R).

% --- Bytes ------------------------------------------------------------------------

ql_records([]) --> [].
ql_records([R|Rs]) --> ql_record(R), ql_records(Rs).

ql_record(room(N)) --> [0'@], ql_num(N).
ql_record(atom(I, A)) --> [0'A], ql_num(I), ql_text(A).
ql_record(functor(I, J, N)) --> [0'B], ql_num(I), ql_num(J), ql_num(N).
ql_record(small(I, V)) --> [0'C], ql_num(I), ql_num(V).
ql_record(bigint(I, V)) --> [0'D], ql_num(I), ql_num(V).
ql_record(float(I, F)) --> [0'E], ql_num(I), ql_float(F).
ql_record(var(I)) --> [0'F], ql_num(I).
ql_record(nil(I)) --> [0'G], ql_num(I).
ql_record(list(I)) --> [0'H], ql_num(I).
ql_record(struct(I)) --> [0'I], ql_num(I).
ql_record(push(I)) --> [0'J], ql_num(I).
ql_record(code(I, Size, Tokens)) --> [0'K], ql_num(I), ql_num(Size), ql_num(0), ql_num(3), ql_tokens(Tokens), [0].
ql_record(end(I)) --> [0'L], ql_num(I).
ql_record(patch(I, Off)) --> [0'M], ql_num(I), ql_num(Off).
ql_record(patch_pred(I, Off)) --> [0'N], ql_num(I), ql_num(Off).

ql_tokens([]) --> [].
ql_tokens([T|Ts]) --> ql_token(T), ql_tokens(Ts).

ql_token(op(N)) --> [0'O], ql_num(N).
ql_token(x(N)) --> [0'X], ql_num(N).
ql_token(y(N)) --> [0'Y], ql_num(N).
ql_token(z(N)) --> [0'Z], ql_num(N).
ql_token(raw(N)) --> ql_num(N).
ql_token(word(N)) --> [0'+], ql_num(N).
ql_token(link(N)) --> [0'+], ql_num(N).
ql_token(fn(N)) --> [0'C], ql_num(N).
ql_token(code(N)) --> [0'R], ql_num(N).
ql_token(box(F)) --> { float(F) }, !, [0'F], ql_float(F).
ql_token(box(I)) --> [0'L], ql_num(I).

ql_num(N) --> { number_codes(N, Cs) }, ql_codes(Cs), [0].
ql_float(F) --> { number_codes(F, Cs) }, ql_codes(Cs), [0].
ql_text(A) --> { atom_codes(A, Cs) }, ql_text_codes(Cs), [0].

ql_codes([]) --> [].
ql_codes([C|Cs]) --> [C], ql_codes(Cs).

% Texts are bytes; a character above 255 is written in UTF-8. Hexadecimal
% constants use the radix notation 16'..., which the system's reader reads.
ql_text_codes([]) --> [].
ql_text_codes([C|Cs]) --> ql_byte_seq(C), ql_text_codes(Cs).

ql_byte_seq(C) --> { C < 256 }, !, [C].
ql_byte_seq(C) --> { C < 16'800 }, !,
    { B1 is 16'c0 \/ (C >> 6), B2 is 16'80 \/ (C /\ 16'3f) }, [B1, B2].
ql_byte_seq(C) --> { C < 16'10000 }, !,
    { B1 is 16'e0 \/ (C >> 12), B2 is 16'80 \/ ((C >> 6) /\ 16'3f), B3 is 16'80 \/ (C /\ 16'3f) }, [B1, B2, B3].
ql_byte_seq(C) -->
    { B1 is 16'f0 \/ (C >> 18), B2 is 16'80 \/ ((C >> 12) /\ 16'3f),
      B3 is 16'80 \/ ((C >> 6) /\ 16'3f), B4 is 16'80 \/ (C /\ 16'3f) }, [B1, B2, B3, B4].
