% The engine's tables asked for room while the space is full: new atoms
% (from codes, a concatenation, a sub-atom, a split and the reader; a
% character code's atom, made at start-up, is found), the operator
% table's first fill, predicate definitions,
% compiled clauses (their code, the nodes of their index, a clause-local
% predicate), the deferred-free bin of a redefinition and a module's data
% slots. Each is resource_error(memory), caught, and the same again, with
% nothing of the step left; once the space has room each works.
%
% One fill serves every case, in three states: first nothing is left,
% neither blocks nor the small cells of the allocator; then there are
% cells but no room for a block (predicates without clauses abolished);
% then there is room for a few blocks but no cell (the cells taken again,
% a record of the fill erased).
main :-
    prepare(Env),
    fill_space(Refs),
    fill_space([1000, 100, 10, 1], Crumbs, []),
    fill(atoms),
    fill(blocks),
    cases(nothing_left, Env, R1),
    forall(numbered(f, 1, 1000, F), abolish(F/0)),
    cases(no_blocks, Env, R2),
    fill(cells),
    Crumbs = [Crumb|Rest],
    erase(Crumb),
    cases(no_cells, Env, R3),
    '$empty_gcdef_bin',
    erase_all(Refs),
    erase_all(Rest),
    append([R1, R2, R3], Results),
    forall(member(Name-Result, Results), report(Name, Result, Env)),
    Env = env(S, _),
    close(S),
    write(after), nl.

% What the cases need, made while the space has room: the reader's data,
% a stream for the reads, predicates with a clause, the compiled items of
% the clauses that the cases enter, a module without data, predicates
% without clauses to define in the fill (undefined ones) and to abolish
% (dynamic ones), and the atoms of their names.
prepare(env(S, Items)) :-
    set_prolog_flag(double_quotes, codes),
    '$memory_input_open'(['q(read_in_a_full_space). q(read_in_a_full_space). q(read_in_a_full_space). '], S),
    forall(member(P, [defined, entered, with_local, redefined]), ( define(P/1), enter(P, 1) )),
    findall(Name-L, ( entered(Name, P, K), items(P, K, L) ), Items),
    '$make_lightweight_module'(premade, _, 4),
    findall(U/0, numbered(u, 1, 5000, U), Undefined),
    '$make_lightweight_module'(drain, _, 8192),
    '$module'(drain, Undefined),
    '$make_lightweight_module'(filler, _, 8192),
    forall(numbered(w, 1, 5000, _), true),
    forall(numbered(f, 1, 1000, F), dynamic(F/0)),
    define(redefine_fill/0),
    '$empty_gcdef_bin'.

numbered(Prefix, From, To, Name) :-
    between(From, To, I),
    number_codes(I, Cs), atom_codes(Prefix, P), append(P, Cs, N), atom_codes(Name, N).

define(Name/Arity) :- '$define_predicate'((user:Name)/Arity, compactcode).

% A clause of Name/1 with first argument K, entered as consulting enters
% it: compiled to items, each made into code and linked. In a full space
% the compiler would have no room to run: the cases enter items compiled
% before.
enter(Name, K) :- items(Name, K, L), load_bytecode_items(L).

items(Name, K, L) :-
    clause_of(Name, K, H, B),
    functor(H, N, A),
    comp_clauses([H-B], K, (user:N)/A, plain, Items),
    bytecode_items(Items, L).

entered(define, defined, 1).
entered(code, entered, 2).
entered(index, entered, 3).
entered(local, with_local, 2).
entered(redefine, redefined, 1).

enter_items(Name, env(_, Items)) :- memberchk(Name-L, Items), load_bytecode_items(L).

% The clause of with_local/1 after the first holds a disjunction, which
% becomes a predicate of its own. The third clause of entered/1 is long
% enough that checking its code takes blocks, not cells.
clause_of(with_local, K, with_local(K), B) :- K > 1, !, B = (( X = a ; X = b ), X == b).
clause_of(entered, 3, entered(3), B) :- !,
    B = ( atom(a), atom(b), atom(c), atom(d), atom(e), atom(f), atom(g), atom(h), atom(i), atom(j) ).
clause_of(Name, K, H, true) :- H =.. [Name, K].

% No room for an atom's record: new atoms fill the atom table's block.
% No room for the smallest blocks: new predicate records (made by naming
% them as exports) fill what the records of the fill left. No small cell:
% undefined predicates take one each as they are defined.
fill(atoms) :- catch(fill_atoms(0), error(resource_error(_), _), true).
fill(blocks) :-
    catch(forall(numbered(w, 1, 5000, W), '$module'(filler, [W/0])), error(resource_error(_), _), true).
fill(cells) :-
    catch(forall(( numbered(u, 1, 5000, U), \+ '$predicate_property'(U, _, _, drain, _) ),
                 '$define_predicate'((drain:U)/0, compactcode)),
          error(resource_error(_), _), true).

fill_atoms(I) :- number_codes(I, Cs), atom_codes(_, [0'z|Cs]), I1 is I + 1, fill_atoms(I1).

% Each case twice; the results are written once the space has room, since
% the first write fills the operator table. (findall/3 would need room for
% its solutions.)
cases(State, Env, Results) :-
    cases_in(State, Names),
    cases_of(Names, Env, Results).

cases_in(nothing_left, [op, atom_codes, atom_concat, sub_atom, split, char_code, read, define, code, slots]).
cases_in(no_blocks, [local, redefine]).
cases_in(no_cells, [index]).

cases_of([], _, []).
cases_of([Name|Names], Env, [Name-[First, Again, Left]|Rs]) :-
    first(Name, Env, First),
    try(Name, Env, Again),
    left(Name, Left),
    cases_of(Names, Env, Rs).

outcome(G, R) :- catch(( G -> R = true ; R = false ), error(E, _), R = E).

% The bin of redefinition has room for a few more entries: its fill is
% the first try.
first(redefine, _, R) :- !,
    outcome(( repeat, define(redefine_fill/0), fail ), R).
first(Name, Env, R) :- try(Name, Env, R).

% The cells that the steps before may have given back are taken again.
try(Name, Env, R) :-
    (   memberchk(Name, [define, slots, index]) -> fill(cells) ; true ),
    outcome(run(Name, Env), R).

report(Name, [First, Again, Left], Env) :-
    outcome(run(Name, Env), Works),
    write(Name), write(': '), writeq([First, Again, Left, Works]), nl.

run(op, _) :- current_op(400, yfx, mod).
run(atom_codes, _) :- atom_codes(A, "an atom of codes"), atom_length(A, 16).
run(atom_concat, _) :- atom_concat(an_atom, ' and its end', A), atom_length(A, 19).
run(sub_atom, _) :- sub_atom(abcdefghijklmnopqrstuvwxyz, 3, 15, _, S), atom_length(S, 15).
run(split, _) :- atomic_list_concat(Ps, ',', 'part_one,part_two'), length(Ps, 2).
run(char_code, _) :- char_code(C, 0xe9), atom_length(C, 1).
run(read, env(S, _)) :- read(S, q(A)), atom_length(A, 20).
run(define, Env) :- define(defined/1), enter_items(define, Env), defined(1).
run(code, Env) :- enter_items(code, Env), entered(2).
run(index, Env) :- enter_items(index, Env), entered(3).
run(slots, _) :- '$init_module_data'(premade, _, [k(x)]), '$get_module_data'(premade, k, x).
run(local, Env) :- enter_items(local, Env), with_local(2).
run(redefine, Env) :- define(redefined/1), enter_items(redefine, Env), redefined(1).

% What a failed step left: nothing. The predicates keep their clauses,
% the module gets no data, the operator table stays empty.
left(op, L) :- ( '$op_table_names'([]) -> L = none ; L = filled ).
left(define, L) :- kept(defined, L).
left(redefine, L) :- kept(redefined, L).
left(code, L) :- kept(entered, L).
left(index, L) :- kept(entered, L).
left(local, L) :- kept(with_local, L).
left(slots, L) :- ( '$get_module_data'(premade, k, _) -> L = data ; L = none ).
left(Name, none) :- \+ memberchk(Name, [op, define, redefine, code, index, local, slots]).

kept(Name, L) :-
    '$clause_number'(Name/1, user, N),
    G =.. [Name, 1],
    (   N =:= 1, call(G) -> L = none ; L = changed(N) ).
