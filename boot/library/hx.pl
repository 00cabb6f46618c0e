% library(hx): databases on disk that keep terms under keys, over the
% external database resource hx.
%
% A database is a directory; db_open/3,4 gives a handle '$hx_db'(Handle).
% Every term is stored as a self-contained record (atoms by their text)
% together with its keys, so that a fetch compares the stored keys with
% the one asked for and records that only share a key's hash never show.
% A key is any ground term. The index holds the key hash of the texts of
% its atomic parts and functor names in prefix order (f(a, g(1)) hashes as
% the run of bytes "fag1"): the resource's hash reads only the texts along a
% list, so a key is first turned into the list of them.
%
% With sync(true), the default, a store or an erase is on disk when the
% call returns; a store is atomic: the record and all its keys go in
% through one call of the resource, which takes back the keys already
% indexed when a later one fails, so no Prolog error or exception can come
% between them.
%
% Errors are ISO error terms: instantiation_error, type_error(list, Keys),
% domain_error(db_mode, Mode), domain_error(db_option, Option),
% existence_error(database, Dir), and system_error(Message) with the
% database's own message for a failure in the database itself.
:- module(hx, [db_open/3, db_open/4, db_close/1, db_store/3, db_fetch/3, db_erase/3,
               db_records/3, db_stats/2, db_dump/2, db_key_hash/2]).

:- load_foreign_resource(hx).

db_open(Dir, Mode, Db) :-
    db_open_(Dir, Mode, Db, [], db_open/3).

db_open(Dir, Mode, Db, Options) :-
    db_open_(Dir, Mode, Db, Options, db_open/4).

db_open_(Dir, Mode, Db, Options, PI) :-
    must_be_atom(Dir, PI, 1),
    must_be_mode(Mode, PI),
    open_options(Options, PI, true, Sync, 512, Pages),
    hx_cache_pages(Pages),
    open_hx(Dir, Mode, Err, Handle),
    (   Err =:= 0 -> true
    ;   open_error(Err, Dir, PI)
    ),
    sync_flag(Sync, S),
    hx_flag(Handle, 1, 1, S, _),
    Db = '$hx_db'(Handle).

must_be_atom(X, PI, N) :- var(X), !, throw(error(instantiation_error, context(PI, N))).
must_be_atom(X, _, _) :- atom(X), !.
must_be_atom(X, PI, N) :- throw(error(type_error(atom, X), context(PI, N))).

must_be_mode(Mode, PI) :- var(Mode), !, throw(error(instantiation_error, context(PI, 2))).
must_be_mode(read, _) :- !.
must_be_mode(update, _) :- !.
must_be_mode(Mode, PI) :- throw(error(domain_error(db_mode, Mode), context(PI, 2))).

open_options(Os, PI, _, _, _, _) :- var(Os), !, throw(error(instantiation_error, context(PI, 4))).
open_options([], _, S, S, P, P) :- !.
open_options([O|Os], PI, S0, S, P0, P) :- !,
    open_option(O, PI, S0, S1, P0, P1),
    open_options(Os, PI, S1, S, P1, P).
open_options(Os, PI, _, _, _, _) :- throw(error(type_error(list, Os), context(PI, 4))).

open_option(O, PI, _, _, _, _) :- var(O), !, throw(error(instantiation_error, context(PI, 4))).
open_option(sync(B), _, _, B, P, P) :- (B == true ; B == false), !.
open_option(cache_pages(N), _, S, S, _, N) :- integer(N), N >= 2, N =< 4194304, !.
open_option(O, PI, _, _, _, _) :- throw(error(domain_error(db_option, O), context(PI, 4))).

sync_flag(true, 1).
sync_flag(false, 0).

open_error(15, Dir, PI) :- !, throw(error(existence_error(database, Dir), context(PI, 1))).
open_error(14, Dir, PI) :- !, throw(error(permission_error(create, database, Dir), context(PI, 1))).
open_error(16, Dir, PI) :- !, throw(error(permission_error(create, database, Dir), context(PI, 1))).
open_error(_, _, PI) :- db_error(PI).

% The database's own message of its last failure.
db_error(PI) :-
    last_message_hx(0, Message),
    throw(error(system_error(Message), context(PI, _))).

check(0, _) :- !.
check(_, PI) :- db_error(PI).

handle(Db, PI, _) :- var(Db), !, throw(error(instantiation_error, context(PI, 1))).
handle('$hx_db'(H), _, H) :- !.
handle(Db, PI, _) :- throw(error(type_error(database, Db), context(PI, 1))).

db_close(Db) :-
    handle(Db, db_close/1, H),
    close_hx(H, Err),
    check(Err, db_close/1).

% ---- Keys.

db_key_hash(Key, Hash) :-
    must_be_key(Key, db_key_hash/2),
    key_hash(Key, Hash).

key_hash(Key, Hash) :-
    key_list(Key, Texts),
    hx_term_hash(Texts, Hash).

% The list whose texts the key hash reads.
key_list(Key, Texts) :-
    (   atomic(Key) -> Texts = [Key]
    ;   key_texts(Key, Texts, [])
    ).

key_texts(K, [K|T], T) :- atomic(K), !.
key_texts(K, [F|T0], T) :- K =.. [F|As], args_texts(As, T0, T).

args_texts([], T, T).
args_texts([A|As], T0, T) :- key_texts(A, T0, T1), args_texts(As, T1, T).

must_be_key(Key, _) :- ground(Key), !.
must_be_key(_, PI) :- throw(error(instantiation_error, context(PI, 2))).

key_hashes(Keys, PI, _) :- var(Keys), !, throw(error(instantiation_error, context(PI, 2))).
key_hashes([], _, []) :- !.
key_hashes([K|Ks], PI, [H|Hs]) :- !,
    must_be_key(K, PI),
    key_hash(K, H),
    key_hashes(Ks, PI, Hs).
key_hashes(Keys, PI, _) :- throw(error(type_error(list, Keys), context(PI, 2))).

% ---- Storing.

% The resource hashes the keys; when they are no proper list of ground
% terms, key_hashes/3 says which error.
db_store(Db, Keys, Term) :-
    handle(Db, db_store/3, H),
    hx_store_term(H, '$hx_record'(Keys, Term), Keys, Err),
    (   Err == 0 -> true
    ;   Err == -2 -> key_hashes(Keys, db_store/3, _), db_error(db_store/3)
    ;   db_error(db_store/3)
    ).

% ---- Fetching.

% The places of the records under the key hash, in the order they were
% stored; each is tested when it is reached, so a record erased meanwhile
% is passed over.
place(H, Hash, B, I) :-
    fetch_first_hx(H, Hash, B0, I0, Found, Err),
    check(Err, db_fetch/3),
    Found =:= 1,
    place_from(H, B0, I0, B, I).

place_from(_, B, I, B, I).
place_from(H, B0, I0, B, I) :-
    fetch_next_hx(H, B0, B1, I0, I1, Found, Err),
    check(Err, db_fetch/3),
    Found =:= 1,
    place_from(H, B1, I1, B, I).

record_at(H, B, I, Keys, Term) :-
    hx_place_term(H, B, I, Record, Status),
    (   Status =:= 1 -> Record = '$hx_record'(Keys, Term)
    ;   Status =:= 0 -> fail
    ;   db_error(db_fetch/3)
    ).

% The resource checks the database and the key, compares the stored keys
% and the term: the term of a key's only record is unified with Term in
% that one call, which leaves no choice point (the common outcome is
% tested before any clause is chosen). A key of several
% records is walked a step a call, each giving the term of one record and
% the place of the next, so the last leaves no choice point either; the
% next record is tested when it is reached, and one erased meanwhile is
% passed over.
db_fetch(Db, Key, Term) :-
    hx_fetch_term(Db, Key, 0, Term, Status),
    (   Status == 1 -> true
    ;   fetched(Status, Db, Key, Term)
    ).

% Status 1 (taken above): Term is the key's only record; 4 or more: the
% key has several records, the first at that place; 0: none, or the only
% one's term does not unify; -1: an error; -2: Db is no database or Key is
% not ground.
fetched(Place, Db, Key, Term) :-
    Place >= 4, !,
    fetch_from(Db, Key, Place, Term).
fetched(-1, _, _, _) :-
    db_error(db_fetch/3).
fetched(-2, Db, Key, _) :-
    handle(Db, db_fetch/3, _),
    must_be_key(Key, db_fetch/3),
    throw(error(type_error(database, Db), context(db_fetch/3, 1))).

fetch_from(Db, Key, Place, Term) :-
    hx_fetch_term(Db, Key, Place, Stored, Status),
    fetched_from(Status, Db, Key, Stored, Term).

% Status 1: the key's last record; 4 or more: a record, and the place of
% the next one.
fetched_from(1, _, _, Stored, Term) :- !,
    Term = Stored.
fetched_from(Next, Db, Key, Stored, Term) :-
    Next >= 4, !,
    (   Term = Stored
    ;   fetch_from(Db, Key, Next, Term)
    ).
fetched_from(-1, _, _, _, _) :-
    db_error(db_fetch/3).

db_erase(Db, Key, Term) :-
    handle(Db, db_erase/3, H),
    must_be_key(Key, db_erase/3),
    key_hash(Key, Hash),
    findall(B-I, ( place(H, Hash, B, I),
                   record_at(H, B, I, Keys, Stored),
                   memberchk(Key, Keys),
                   \+ Stored \= Term ),
            Places),
    Places \== [],
    erase_places(Places, H).

erase_places([], _).
erase_places([B-I|Ps], H) :-
    delete_hx(H, B, I, Err, _),
    check(Err, db_erase/3),
    erase_places(Ps, H).

% Every record once: under each key of the index, the records whose first
% stored key hashes to it.
db_records(Db, Keys, Term) :-
    handle(Db, db_records/3, H),
    index_key(H, 0, 0, 0, Hash),
    place(H, Hash, B, I),
    record_at(H, B, I, Stored, T),
    Stored = [First|_],
    key_hash(First, Hash),
    Keys = Stored,
    Term = T.

index_key(H, S0, C0, E0, Hash) :-
    hx_next_key(H, S0, C0, E0, S1, C1, E1, K, Found),
    (   Found =:= 1 -> true
    ;   Found =:= 0 -> fail
    ;   db_error(db_records/3)
    ),
    (   Hash = K
    ;   index_key(H, S1, C1, E1, Hash)
    ).

% ---- Statistics and dumps.

db_stats(Db, Stats) :-
    handle(Db, db_stats/2, H),
    findall(Name=Value, ( between(1, 12, N), hx_get_statistics(H, N, Name0, Value), atom_name(Name0, Name) ), Stats0),
    count_c_buckets(H, 0, 0, CBuckets),
    count_free_areas(H, 0, 0, Free),
    append(Stats0, [c_buckets=CBuckets, free_areas=Free], Stats).

atom_name(Name, Name) :- atom(Name), !.
atom_name(Codes, Name) :- atom_codes(Name, Codes).

count_c_buckets(_, -1, N, N) :- !.
count_c_buckets(H, Slot, N0, N) :-
    hx_num_c_buckets(H, Slot, Next, Count),
    N1 is N0 + Count,
    count_c_buckets(H, Next, N1, N).

count_free_areas(_, -1, N, N) :- !.
count_free_areas(H, Size, N0, N) :-
    hx_num_free_areas(H, Size, Next, Count),
    N1 is N0 + Count,
    count_free_areas(H, Next, N1, N).

db_dump(Db, Stream) :-
    handle(Db, db_dump/2, H),
    hx_dump_text(H, Codes),
    format(Stream, "~s", [Codes]).
