% library(hx) through the resource: stores under several keys, fetches in
% the order stored, hash collisions that never show, erasing, every record
% once, reopening, read handles, the statistics and the errors.
:- use_module(library(hx)).

show(G) :-
    (   catch(G, E, (print_message_lines_short(E), fail)) -> write(yes(G)) ; write(no(G)) ),
    nl.
print_message_lines_short(error(Formal, _)) :- write(error(Formal)), nl.
print_message_lines_short(E) :- write(caught(E)), nl.

main :-
    Dir = 'hx_library_test.db',
    db_open(Dir, update, Db),
    db_store(Db, [k(1), abc], f(X, X, 'an atom', 1.5, 123456789012345678901234567890, "codes")),
    db_store(Db, [k(1)], second),
    db_store(Db, [[a,b,c]], third),
    findall(T, db_fetch(Db, k(1), T), L1), write(L1), nl,
    % [abc] and [a,b,c] share a key hash; the stored keys tell them apart.
    db_key_hash([abc], H1), db_key_hash([a,b,c], H2), write(H1-H2), nl,
    findall(T, db_fetch(Db, [abc], T), L2), write(L2), nl,
    findall(T, db_fetch(Db, [a,b,c], T), L3), write(L3), nl,
    show(db_erase(Db, k(1), second)),
    show(db_erase(Db, k(1), second)),
    findall(K-T, db_records(Db, K, T), L4), msort(L4, S4), write(S4), nl,
    db_close(Db),
    db_open(Dir, read, Rd),
    findall(T, db_fetch(Rd, abc, T), L5), write(L5), nl,
    show(db_store(Rd, [x], y)),
    db_stats(Rd, Stats), memberchk('dir.entries'=D, Stats), write(D), nl,
    db_close(Rd),
    show(db_open(Dir, write, _)),
    show(db_open(Dir, update, _, [sync(maybe)])),
    show(db_open('no_such_dir', read, _)),
    db_open(Dir, update, Db2, [sync(false), cache_pages(4)]),
    show(db_store(Db2, [_], x)),
    show(db_store(Db2, notalist, x)),
    show(db_open(Dir, update, _)),
    forall(between(1, 2000, I), db_store(Db2, [I, even(I mod 2)], n(I))),
    aggregate_all(count, db_fetch(Db2, even(0), _), Evens), write(Evens), nl,
    db_close(Db2),
    db_open(Dir, read, Db3),
    aggregate_all(count, db_records(Db3, _, _), All), write(All), nl,
    db_close(Db3).
