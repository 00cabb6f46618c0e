% library(hx) timed: N stores of small terms under one key each, N fetches
% in key order and N in random order, printed as records per second. The
% loops are plain recursion, so that what is timed is the library.
%     tolvanec -l bench/hx/library_bench.pl -a DIR N SYNC
:- use_module(library(hx)).

main :-
    current_prolog_flag(argv, Args),
    append(_, [Dir, NA, SA], Args),
    atom_number(NA, N), atom_number(SA, S),
    ( S =:= 1 -> Sync = true ; Sync = false ),
    % A cache that holds the whole database, as the C functions' run has
    % and as GDBM's map of its file does: a record of the library carries
    % its keys and the term's names, so a million of them fill some 126 MB.
    db_open(Dir, update, Db, [sync(Sync), cache_pages(262144)]),
    statistics(walltime, [T0, _]),
    stores(1, N, Db),
    statistics(walltime, [T1, _]),
    fetches(1, N, 1, Db),
    statistics(walltime, [T2, _]),
    fetches(1, N, 7919, Db),
    statistics(walltime, [T3, _]),
    db_close(Db),
    Store is N * 1000 // max(1, T1 - T0),
    Fetch is N * 1000 // max(1, T2 - T1),
    Random is N * 1000 // max(1, T3 - T2),
    format("~w ~w ~w ~w ~w ~w~n", ['hx.pl', S, N, Store, Fetch, Random]).

stores(I, N, _) :- I > N, !.
stores(I, N, Db) :-
    db_store(Db, [I], value(I)),
    I1 is I + 1,
    stores(I1, N, Db).

% Fetches key (J * Step) mod N + 1 for J from 1 to N: every key once, in
% order for Step 1 and scattered for a Step prime to N. The key is kept
% as (J * Step) mod N from step to step, so that no product outgrows the
% small integers and the loop's arithmetic stays cheap, as the C loop's is.
fetches(J, N, Step, Db) :-
    M is (J * Step) mod N,
    fetches(J, N, Step, M, Db).

fetches(J, N, _, _, _) :- J > N, !.
fetches(J, N, Step, M, Db) :-
    I is M + 1,
    (   db_fetch(Db, I, value(I)) -> true
    ;   throw(missing(I))
    ),
    J1 is J + 1,
    M1 is (M + Step) mod N,
    fetches(J1, N, Step, M1, Db).
