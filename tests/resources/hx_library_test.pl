% library(hx) through the resource: stores under several keys, fetches in
% the order stored (the last one deterministically), hash collisions that
% never show, erasing (also in the middle of a fetch), every record
% once, reopening, read handles, the statistics, the errors, handles
% left open when the resource is unloaded, and damaged records.
:- use_module(library(hx)).

% The goal's name, and whether it succeeded, failed or raised.
show(G) :-
    functor(G, Name, _),
    (   catch(G, E, true)
    ->  (   var(E) -> write(Name-yes) ; E = error(Formal, _) -> write(Name-Formal) ; write(Name-E) )
    ;   write(Name-no)
    ),
    nl.

main :-
    Dir = 'hx_library_test.db',
    db_open(Dir, update, Db),
    db_store(Db, [k(1), abc], f(X, X, 'an atom', 1.5, 123456789012345678901234567890, "codes")),
    db_store(Db, [k(1)], second),
    db_store(Db, [f(a, bc)], third),
    findall(T, db_fetch(Db, k(1), T), L1), write(L1), nl,
    % The last record under a key leaves no choice point behind; a record
    % erased while a fetch is under way is passed over when reached.
    forall(member(W, [1, 2, 3]), db_store(Db, [walk], W)),
    findall(W-D, ( call_cleanup(db_fetch(Db, walk, W), D = last),
                   ( W == 1 -> db_erase(Db, walk, 2) ; true ) ), Walk),
    write(Walk), nl,
    show(db_erase(Db, walk, _)),
    % A bound term: a key's second record alone matches it, or no record
    % of a key of one or of two; errors of the handle and the key.
    forall(member(G, [db_fetch(Db, k(1), second), db_fetch(Db, k(1), none), db_fetch(Db, abc, none),
                      db_fetch(notadb, abc, none), db_fetch('$hx_db'(foo), abc, none), db_fetch(Db, k(_), none)]),
           show(G)),
    % Keys of every kind are found by their stored bytes.
    Kinds = [123456789012345678901234567890, 2.5, -7, g(h(1), [x]), 'an atom', k(2.5, -7, 12345678901234567890, "s")],
    db_store(Db, Kinds, kinds),
    findall(K, ( member(K, Kinds), db_fetch(Db, K, kinds) ), Found), write(Found), nl,
    show(db_erase(Db, g(h(1), [x]), kinds)),
    % Each kind of record comes back as stored, under keys at the edges of
    % the small integers and atoms of every kind: flat compounds (shared
    % variables, names that share a length and their first and last
    % letters), wide ones, nested ones, atomic terms, and lists of codes
    % (0 to 255) among lists that are not: a larger element, a partial
    % list, another end than [], codes that follow other elements.
    Shapes = [-33554432-g(X2, _, X2, 'a b', -7, 2.5, 123456789012345678901, []), 33554431-abc(1),
              33554432-axc(2), -33554433-h(1, 2, 3, 4, 5, 6, 7, 8, 9), ''-[], []-'x y', 'a b'-f(g(a), [_]),
              0-(-33554432), 'ab'-33554432, '\x1\'-(V2-V2), c1-[0, 255], c2-[1, 256, 2, -1, 3],
              c3-[1, 2|_], c4-f([1, 2|x], [a, 7, 8], [[9]], "")],
    forall(member(K-S, Shapes), db_store(Db, [K], S)),
    findall(Same, ( member(K-S, Shapes), db_fetch(Db, K, T),
                        ( subsumes_term(S, T), subsumes_term(T, S) -> Same = same ; Same = T ) ), Sames),
    write(Sames), nl,
    % A bound term is compared with the stored one: the same term, terms
    % that differ (an argument, a name, an arity, an end of a list, deep
    % inside), and terms with variables to bind or bound where the stored
    % one has variables, bigger integers or floats.
    Patterns = [33554431-abc(1), 33554431-abc(2), 33554431-abd(1), 33554431-abc(1, 2), 33554431-abc(_), ''-[],
                ''-x, 0-(-33554432), 'ab'-33554432, 'ab'-33554433, c2-[1, 256, 2, -1, 3], c2-[1, 256, 2, -1],
                c4-f([1, 2|x], [a, 7, 8], [[9]], []), c4-f([1, 2|y], _, _, _), c4-f([1|_], [a|_], _, _),
                'a b'-f(g(a), [z]), -33554432-g(p, q, p, _, _, 2.5, _, _), -33554432-g(p, q, r, _, _, _, _, _)],
    forall(member(K-P, Patterns), ( db_fetch(Db, K, P) -> writeq(P), nl ; writeq(no(P)), nl )),
    forall(member(K-_, Shapes), db_erase(Db, K, _)),
    % The resource's key hash and its golden values.
    hx:hx_term_hash([abc], G1), hx:hx_term_hash([a,b,c], G2), hx:hx_term_hash([], G3),
    hx:hx_term_hash(f(abc), G4), write([G1, G2, G3, G4]), nl,
    % f(ab, c) and f(a, bc) share a key hash; the stored keys tell them
    % apart, also when a record of the other key follows the only one.
    db_key_hash(f(ab, c), H1), db_key_hash(f(a, bc), H2), write(H1-H2), nl,
    findall(T, db_fetch(Db, f(ab, c), T), L2), write(L2), nl,
    db_store(Db, [f(ab, c)], fourth),
    findall(T, db_fetch(Db, f(a, bc), T), L3), write(L3), nl,
    forall(member(G, [db_fetch(Db, f(a, bc), third), db_fetch(Db, f(a, bc), fourth), db_fetch(Db, f(ab, c), fourth)]),
           show(G)),
    show(db_erase(Db, f(ab, c), _)),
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
    show(db_store(Db2, [a|_], x)),
    show(db_store(Db2, [a|b], x)),
    show(db_store(Db2, [a, f(_)], x)),
    show(db_open(Dir, update, _)),
    forall(between(1, 2000, I), ( E is I mod 2, db_store(Db2, [I, even(E)], n(I)) )),
    aggregate_all(count, db_fetch(Db2, even(0), _), Evens), write(Evens), nl,
    db_close(Db2),
    db_open(Dir, read, Db3),
    aggregate_all(count, db_records(Db3, _, _), All), write(All), nl,
    db_close(Db3),
    % Unloading the resource closes what is still open: the stores of a
    % handle without sync reach the files, and the journal goes.
    db_open(Dir, update, Db4, [sync(false)]),
    forall(between(1, 50, I), db_store(Db4, [unloaded], I)),
    unload_foreign_resource(hx),
    ( exists_file('hx_library_test.db/redo') -> write(journal_left) ; write(journal_gone) ), nl,
    hx:load_foreign_resource(hx),
    db_open(Dir, read, Db5),
    aggregate_all(count, db_fetch(Db5, unloaded, _), Unloaded), write(Unloaded), nl,
    db_close(Db5),
    % A fetch binds no handle, and a closed one is an error, not a failure.
    catch(db_fetch(V, unloaded, _), error(Formal, context(Culprit, _)), true),
    ( var(V) -> write(Formal-Culprit) ; write(bound(V)) ), nl,
    show(db_fetch(Db5, unloaded, _)),
    show(db_fetch(Db5, unloaded, none)),
    % A step from a place no fetch gave (beyond the space, inside the
    % directory, a slot past the p_bucket's two, negative, beyond any
    % p_bucket): an error or nothing, never a read outside the database.
    db_open(Dir, read, '$hx_db'(H6)),
    findall(S, ( member(P, [8000000000, 16, 19, -64, 100000000000]),
                 hx:hx_fetch_term('$hx_db'(H6), unloaded, P, _, S) ), Steps),
    write(Steps), nl,
    db_close('$hx_db'(H6)),
    damaged_records.

% A record whose term's bytes were changed on disk (an arity, a length, a
% tag, a name's byte, an integer, an atom's letter): every fetch of it,
% with a free term, the stored one, or terms that differ from it early, is
% an error or an answer the changed bytes hold, never a crash or a read
% past the record.
damaged_records :-
    Dir = 'hx_library_damaged.db',
    db_open(Dir, update, D),
    db_store(D, [k], f(a, [1, 2, 3], "xy", g(b))),
    db_close(D),
    atom_concat(Dir, '/0', Data),
    read_bytes(Data, Bytes),
    % The term's bytes follow the record's head ('$hx_record' and its key).
    atom_codes('$hx_record', Mark),
    append(Before, Rest, Bytes), append(Mark, _, Rest), !,
    length(Before, M),
    Term is M + 24,
    forall(member(At-New, [1-[200], 2-[255, 255, 255, 255], 12-[0x62], 15-[0, 1], 14-[0x78], 83-[0], 89-[0x63],
                           44-[9]]),
           ( Off is Term + At,
             replace_bytes(Bytes, Off, New, Changed),
             write_bytes(Data, Changed),
             db_open(Dir, read, R),
             findall(O, ( member(P, [_, f(a, [1, 2, 3], "xy", g(b)), f(a, _, _, _), f(b, _, _, _)]),
                          catch(( db_fetch(R, k, P) -> O = found ; O = no ), error(E, _),
                                ( E = system_error(_) -> O = error ; O = E )) ),
                     Os),
             db_close(R),
             write(At-Os), nl )).

read_bytes(File, Bytes) :-
    open(File, read, S, [type(binary)]),
    stream_bytes(S, Bytes),
    close(S).

stream_bytes(S, Bytes) :-
    get_byte(S, B),
    (   B =:= -1 -> Bytes = []
    ;   Bytes = [B|Bs], stream_bytes(S, Bs)
    ).

write_bytes(File, Bytes) :-
    open(File, write, S, [type(binary)]),
    forall(member(B, Bytes), put_byte(S, B)),
    close(S).

% Bytes with the bytes from offset At on replaced by New.
replace_bytes(Bytes, At, New, Out) :-
    length(Front, At), append(Front, Rest, Bytes),
    length(New, N), length(Old, N), append(Old, Back, Rest),
    append(New, Back, Rest1), append(Front, Rest1, Out).
