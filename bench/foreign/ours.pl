foreign_resource(benchres, [b_add, b_solutions]).
foreign(b_add, c, b_add(+integer, +integer, [-integer])).
foreign(b_solutions, c, b_solutions(+integer, [-integer])).

bench_add(A, B, C) :- b_add(A, B, C).
bench_solutions(N, C) :- b_solutions(N, C).

main :-
    getenv('BENCH_CASE', Case), getenv('BENCH_N', NT), atom_number(NT, N),
    (   getenv('BENCH_BUILD', Source) -> load_foreign_files(benchres, [Source], [])
    ;   load_foreign_resource(benchres)
    ),
    bench(Case, N).
