:- initialization(main, main).

bench_add(A, B, C) :- c_add(A, B, C).
bench_solutions(N, C) :- c_solutions(N, C).

main :-
    getenv('BENCH_CASE', CaseT), atom_string(Case, CaseT),
    getenv('BENCH_N', NT), atom_number(NT, N),
    getenv('BENCH_SWILIB', Lib), load_foreign_library(Lib),
    bench(Case, N).
