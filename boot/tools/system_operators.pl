% On the host Prolog: module compile_source gets the system's own
% operator table ('$standard_op'/3 of boot/runtime/operators.pl) in place
% of the host's, so that the build tools read and write source text as
% the system does (a:b/c is (a:b)/c to the system, and xor is no
% operator). The host's other operators are removed there and its
% priorities replaced; ',' and '|' the host does not let change.

:- dynamic compile_source:dummy/0.

read_standard_ops(S, Ops) :-
    read_term(S, T, []),
    (   T == end_of_file -> Ops = []
    ;   T = '$standard_op'(P, Type, N) -> Ops = [op(P, Type, N)|Ops1], read_standard_ops(S, Ops1)
    ;   read_standard_ops(S, Ops)
    ).

:- prolog_load_context(directory, Dir),
   atom_concat(Dir, '/../runtime/operators.pl', File),
   setup_call_cleanup(open(File, read, S), read_standard_ops(S, Ops), close(S)),
   Fixed = [',', '|'],
   forall(( current_op(_, T, compile_source:N), \+ memberchk(N, Fixed) ),
          op(0, T, compile_source:N)),
   forall(( member(op(P, T, N), Ops), \+ memberchk(N, Fixed) ),
          op(P, T, compile_source:N)).
