% library(hx) timed: N stores of small terms under one key each, N fetches
% in key order and N in random order, printed as records per second.
%     tolvanec -l bench/hx/library_bench.pl -a DIR N SYNC
:- use_module(library(hx)).

main :-
    current_prolog_flag(argv, Args),
    append(_, [Dir, NA, SA], Args),
    atom_number(NA, N), atom_number(SA, S),
    ( S =:= 1 -> Sync = true ; Sync = false ),
    db_open(Dir, update, Db, [sync(Sync), cache_pages(131072)]),
    statistics(walltime, [T0, _]),
    forall(between(1, N, I), db_store(Db, [I], value(I))),
    statistics(walltime, [T1, _]),
    forall(between(1, N, I), once(db_fetch(Db, I, _))),
    statistics(walltime, [T2, _]),
    forall(between(1, N, J), ( I is (J * 7919) mod N + 1, once(db_fetch(Db, I, _)) )),
    statistics(walltime, [T3, _]),
    db_close(Db),
    Store is N * 1000 // max(1, T1 - T0),
    Fetch is N * 1000 // max(1, T2 - T1),
    Random is N * 1000 // max(1, T3 - T2),
    format("~w ~w ~w ~w ~w ~w~n", ['hx.pl', S, N, Store, Fetch, Random]).
