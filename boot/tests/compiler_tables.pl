% Prints the compiler's instruction numbers and inline-operation codes, one
% fact a line with tab-separated fields, for the engine test that checks
% them against the C++ tables:
%   swipl boot/tests/compiler_tables.pl
%
%   instruction NAME NUMBER        every instruction the compiler emits
%   operands    NAME KINDS         its operand kinds in code order, joined by ","
%   compare     NAME CODE          an arithmetic comparison compiled in line
%   test        NAME ARITY CODE    another inline predicate
%   evaluable   NAME ARITY CODE    an evaluable function
%   int_form    NAME CODE          the form of NAME/2 with an integer operand
%   own         NAME ARITY CODE    a function of the compiler's own
%   std         NAME ARITY         a function the normaliser rewrites
%   limit       NAME VALUE         a bound the engine's layout sets

:- initialization(main, main).

:- prolog_load_context(directory, Dir),
   atom_concat(Dir, '/../compiler/', CompDir),
   forall(member(F, [instructions, normalise, compiler]),
          ( atom_concat(CompDir, F, Path), ensure_loaded(Path) )).

main :-
    forall(instruction(Name, N, _), row([instruction, Name, N])),
    forall(instruction(Name, _, Kinds), operands_row(Name, Kinds)),
    forall(norm_compare(Name, C), row([compare, Name, C])),
    forall(norm_test(Name, A, C), row([test, Name, A, C])),
    forall(comp_evaluable(Name, A, C), row([evaluable, Name, A, C])),
    forall(comp_int_form(Name, C), row([int_form, Name, C])),
    forall(comp_own_function(Name, A, C), row([own, Name, A, C])),
    forall(norm_std_function(Name, A), row([std, Name, A])),
    comp_max_permanent(MaxPermanent), row([limit, permanent_variables, MaxPermanent]).

% Every instruction term of the table with its operand kinds; unify_void/1
% has one instruction for each count up to 4 and a general one above.
instruction(Name, N, Kinds) :-
    clause(ins_op(I, _, _), _),
    (   I = unify_void(_)
    ->  between(1, 5, K),
        ins_op(unify_void(K), N, Kinds),
        (   K =< 4 -> format(atom(Name), 'unify_void_~d', [K]) ; Name = unify_void )
    ;   ins_op(I, N, Kinds),
        functor(I, Name, _)
    ).

% The kinds of operands that are written ("none" marks a count the
% instruction itself carries).
operands_row(Name, Kinds) :-
    exclude(==(none), Kinds, Written),
    atomic_list_concat(Written, ',', Text),
    row([operands, Name, Text]).

row(Fields) :-
    atomic_list_concat(Fields, '\t', Line),
    format('~w~n', [Line]).
