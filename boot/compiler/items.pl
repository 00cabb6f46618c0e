% Compiled clauses as item lists of $make_bytecode_object/4: the form in
% which code compiled inside the running system reaches the engine, beside
% the quick-load records of qlwrite.pl. The items write the same halfwords
% as the quick-load code tokens, except that atoms, [] , functors and
% predicates are given by value (tagged/1, functor/1, emul_entry/1) instead
% of through fixup chains.
%
% Items of one code object:
%   N                   one halfword (counts, sizes)
%   o(N)                the instruction word of instruction N
%   x(N), y(N)          an argument register, a permanent slot
%   y_unsafe(N)         a permanent slot loaded as unsafe
%   tagged(T)           the 32-bit word of an atom, [] or a small integer
%   functor(Name/Ar)    a 32-bit functor word
%   emul_entry(Spec)    the address of the definition of Spec
%   builtin(N)          the address of inline operation N
%   long(N)             a 32-bit untagged integer
%   large(T, _)         an inline number box for the float or integer T
%   counter             the address of the object's next counter word
%   label(N)            the address of byte N of the code
%
% Written in plain standard Prolog so that the system can run it on itself.

% code_items(+Code, -Size, -Counters, -Items): Size is the code's bytes,
% Counters the number of counter words its counter items take.
code_items(Code, Size, Counters, Items) :-
    items_code(Code, 0, Size, 0, Counters, Items, []).

% bytecode_items(+CompilerItems, -LoadItems): the items of comp_predicate/3
% as loader steps, in the same order:
%   define(Spec)                               $define_predicate(Spec, compactcode)
%   clause(Spec, Size, Counters, Items, Info)  $make_bytecode_object/4 with
%                                              Size, Counters and Items, then
%                                              $compiled_clause(Spec, Ref, compactcode, Info)
bytecode_items([], []).
bytecode_items([I|Is], [L|Ls]) :-
    bytecode_item(I, L),
    bytecode_items(Is, Ls).

bytecode_item(define(Spec), define(Spec)).
bytecode_item(clause(Spec, Code, Mask, Key), clause(Spec, Size, Counters, Items, i(Mask, Key))) :-
    code_items(Code, Size, Counters, Items).

% load_bytecode_items(+LoadItems): enters the loader steps, as the boot
% loop does for the quick-load terms of the same predicate.
load_bytecode_items([]).
load_bytecode_items([I|Is]) :-
    load_bytecode_item(I),
    load_bytecode_items(Is).

load_bytecode_item(define(Spec)) :-
    '$define_predicate'(Spec, compactcode).
load_bytecode_item(clause(Spec, Size, Counters, Items, Info)) :-
    '$make_bytecode_object'(Size, Counters, Items, Ref),
    '$compiled_clause'(Spec, Ref, compactcode, Info).

% --- Code -------------------------------------------------------------------

% An instruction's operands are taken from its arguments as its kinds
% list them (ins_op/3), none for an instruction that has none whatever
% its arguments; C counts the counter items. $code_operands/8 (a native;
% it fails on the host) writes those of the usual kinds in one step,
% items_operands/8 the others. The marks of a branching clause's
% labels and label cells (ins_mark/5) place their offsets.
items_code([], B, B, C, C, Is, Is).
items_code([I|Code], B0, B, C0, C, Is0, Is) :- items_instruction(I, Code, B0, B, C0, C, Is0, Is).

% The marks are told from the instructions by their functors, which the
% clause index selects: an instruction leaves no choicepoint.
items_instruction('$label'(L), Code, B0, B, C0, C, Is0, Is) :-
    ins_mark('$label'(L), B0, B1, Is0, Is1), !,
    items_code(Code, B1, B, C0, C, Is1, Is).
items_instruction('$label_cell'(Off, T), Code, B0, B, C0, C, Is0, Is) :-
    ins_mark('$label_cell'(Off, T), B0, B1, Is0, Is1), !,
    items_code(Code, B1, B, C0, C, Is1, Is).
items_instruction(I, Code, B0, B, C0, C, [o(Op)|Is0], Is) :-
    (   ins_op(I, Op, Kinds) -> true
    ;   throw(error(domain_error(instruction, I), code_items/4))
    ),
    B1 is B0 + 2,
    (   '$code_operands'(Kinds, I, B1, B2, C0, C1, Is0, Is1) -> true
    ;   Kinds = [none] -> B2 = B1, C1 = C0, Is1 = Is0
    ;   I =.. [_|Args], items_operands(Kinds, Args, B1, B2, C0, C1, Is0, Is1)
    ),
    items_code(Code, B2, B, C1, C, Is1, Is).

items_operands([], [], B, B, C, C, Is, Is).
items_operands([K|Ks], [V|Vs], B0, B, C0, C, Is0, Is) :-
    items_operand(K, V, B0, B1, C0, C1, Is0, Is1),
    items_operands(Ks, Vs, B1, B, C1, C, Is1, Is).

items_operand(x, R, B0, B, Cn, Cn, [x(R)|Is], Is) :- B is B0 + 2.
items_operand(y, N, B0, B, Cn, Cn, [y(N)|Is], Is) :- B is B0 + 2.
items_operand(raw, N, B0, B, Cn, Cn, [V|Is], Is) :- V is N mod 65536, B is B0 + 2.
items_operand(int, N, B0, B, Cn, Cn, [long(N)|Is], Is) :- B is B0 + 4.
items_operand(fn, C, B0, B, Cn, Cn, [builtin(C)|Is], Is) :- B is B0 + 4.
items_operand(fn_skip2, C, B0, B, Cn, Cn, [builtin(C), 0, 0|Is], Is) :- B is B0 + 8.
items_operand(counters2, _, B0, B, Cn0, Cn, [counter, counter|Is], Is) :- B is B0 + 8, Cn is Cn0 + 2.
items_operand(ctx, ctx(W, L), B0, B, Cn, Cn, [long(W), L|Is], Is) :- B is B0 + 6.
items_operand(label, N, B0, B, Cn, Cn, [label(N)|Is], Is) :- B is B0 + 4.
items_operand(const, C, B0, B, Cn, Cn, [tagged(T)|Is], Is) :-
    B is B0 + 4,
    (   comp_nil(C) -> T = [] ; T = C ).
items_operand(functor, F, B0, B, Cn, Cn, [functor(F)|Is], Is) :- B is B0 + 4.
items_operand(pred, P, B0, B, Cn, Cn, [emul_entry(P)|Is], Is) :- B is B0 + 4.
items_operand(box, N, B0, B, Cn, Cn, [large(N, _)|Is], Is) :-
    (   float(N) -> B is B0 + 12
    ;   comp_bignum_digits(N, D), B is B0 + 4 + 4 * D
    ).
items_operand(ylist, Ys, B0, B, Cn, Cn, [N|Is0], Is) :-
    items_slots(Ys, 0, N, B0, B1, Is0, Is),
    B is B1 + 2.
items_operand(loadlist, Ls, B0, B, Cn, Cn, [N|Is0], Is) :-
    items_loads(Ls, 0, N, B0, B1, Is0, Is),
    B is B1 + 2.

items_slots([], N, N, B, B, Is, Is).
items_slots([Y|Ys], N0, N, B0, B, [y(Y)|Is0], Is) :-
    N1 is N0 + 1, B1 is B0 + 2,
    items_slots(Ys, N1, N, B1, B, Is0, Is).

items_loads([], N, N, B, B, Is, Is).
items_loads([L|Ls], N0, N, B0, B, [I|Is0], Is) :-
    items_load(L, I),
    N1 is N0 + 1, B1 is B0 + 2,
    items_loads(Ls, N1, N, B1, B, Is0, Is).

items_load(y(Y), y(Y)).
items_load(yu(Y), y_unsafe(Y)).
