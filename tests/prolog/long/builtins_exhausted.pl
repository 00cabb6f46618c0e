% Built-ins that ask for room in proportion to their data, called while
% the space is full: the native sorts (the result list on the heap and a
% merge buffer), the reader (the buffers of a clause of 300000 elements, of
% a quoted atom or a string of a million characters) and op/3 (the
% operator table, grown by new operators). Each gives
% resource_error(memory), caught, and the same again. Then, with room in
% the space for the buffers but a heap of live data that cannot grow, the
% sorts and a clause's terms (a string of 100000 characters, as the native
% parser builds it, and as the token list for the Prolog parser of a
% clause that the end of its stream cuts short) give the error twice too. Once the records are
% erased each works, the reads going on with the clause after the ones
% that failed.
main :-
    numlist(1, 300000, L),
    reverse(L, R),
    pairs_keys_values(Ps, R, L),
    texts(Texts),
    numlist(1, 50000, Is),
    maplist(op_name, Is, Ops),
    Env = env(R, Ps, Texts, Ops),
    fill_space(Refs),
    forall(case(Name), exhaust(Name, Env)),
    forall(case(Name), exhaust(Name, Env)),
    length(Room, 3), append(Room, Rest, Refs),
    erase_all(Room),
    \+ \+ heap_full(Env),
    erase_all(Rest),
    forall(case(Name), exhaust(Name, Env)),
    forall(heap_case(Name), exhaust(Name, Env)),
    forall(( member(_-Ss, Texts), ( is_list(Ss) -> member(S, Ss) ; S = Ss ) ), close(S)),
    write(after), nl.

exhaust(Name, Env) :-
    catch(( run(Name, Env, Result) -> true ; Result = false ),
          error(Formal, _),
          Result = Formal),
    write(Name), write(': '), writeq(Result), nl.

% The space has room for the buffers again, but the heap, full of live
% data, cannot grow to the size these need.
heap_full(Env) :-
    garbage_collect,
    '$termheap_usage'([_, Free]),
    N is (Free - 400000) // 8,
    length(Ballast, N),
    forall(heap_case(Name), exhaust(Name, Env)),
    forall(heap_case(Name), exhaust(Name, Env)),
    length(Ballast, _).

heap_case(read_short_string). heap_case(read_cut_string). heap_case(sort). heap_case(keysort).

case(sort). case(msort). case(keysort). case(sort4). case(predsort).
case(read_list). case(read_quoted). case(read_string).
case(op).

run(sort, env(R, _, _, _), Result) :- sort(R, S), first_last(S, Result).
run(msort, env(R, _, _, _), Result) :- msort(R, S), first_last(S, Result).
run(keysort, env(_, Ps, _, _), Result) :- keysort(Ps, S), first_last(S, Result).
run(sort4, env(R, _, _, _), Result) :- sort(0, @>=, R, S), first_last(S, Result).
run(predsort, env(R, _, _, _), Result) :- predsort(compare, R, S), first_last(S, Result).
run(read_list, Env, Result) :- read_next(read_list, Env, big(Xs)), length(Xs, Result).
run(read_quoted, Env, Result) :- read_next(read_quoted, Env, q(A)), atom_length(A, Result).
run(read_string, Env, Result) :- read_next(read_string, Env, s(Cs)), length(Cs, Result).
run(read_short_string, Env, Result) :- read_next(read_short_string, Env, s(Cs)), length(Cs, Result).
% A stream of its own for each round: the clause ends with the stream.
run(read_cut_string, env(_, _, Texts, _), Result) :-
    memberchk(read_cut_string-Ss, Texts),
    member(S, Ss), \+ at_end_of_stream(S), !,
    read(S, Result).
% 50000 new operators: the table's blocks grow past what the space has left.
run(op, env(_, _, _, Ops), Result) :-
    forall(member(Op, Ops), op(700, xfx, Op)),
    ( current_op(700, xfx, op_50000) -> Result = true ; Result = missing ).

op_name(I, Op) :- atomic_list_concat([op_, I], Op).

read_next(Name, env(_, _, Texts, _), T) :- memberchk(Name-S, Texts), read(S, T).

first_last([F|T], F-L) :- last([F|T], L).

% An input stream for each reading case, holding its clause three times
% (one read each round), made while there is room for the texts.
texts([read_list-L, read_quoted-Q, read_string-S, read_short_string-SS, read_cut_string-[C1, C2, C3]]) :-
    length(As, 30000), maplist(=('a,'), As), atomic_list_concat(As, Chunk),
    length(Cs, 10), maplist(=(Chunk), Cs),
    append([['big(['], Cs, ['a]).\n']], ListText),
    length(Qs, 1000), length(Q1, 1000), maplist(=(a), Q1), atomic_list_concat(Q1, Q1000),
    maplist(=(Q1000), Qs),
    append([['q(\''], Qs, ['\').\n']], QuotedText),
    append([['s("'], Qs, ['").\n']], StringText),
    length(SQs, 100), maplist(=(Q1000), SQs),
    append([['s("'], SQs, ['").\n']], ShortStringText),
    append([['s("'], SQs, ['")']], CutStringText),
    thrice(ListText, L),
    thrice(QuotedText, Q),
    thrice(StringText, S),
    thrice(ShortStringText, SS),
    '$memory_input_open'(CutStringText, C1),
    '$memory_input_open'(CutStringText, C2),
    '$memory_input_open'(CutStringText, C3).

thrice(Text, S) :-
    append([Text, Text, Text], All),
    '$memory_input_open'(All, S).
