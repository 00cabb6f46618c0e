% Modules loaded at run time: a module's exports are imported into the
% loading module and its other predicates stay its own; two modules that
% export one name clash; use_module/2 imports what it lists; qualified
% goals and clauses; meta-predicate arguments run in the caller's module;
% library(Name) loads from the library directory.
main :-
    use_module('fixtures/modules/fm_a'),
    show(p(_)), show(q(_)), show(fm_a:hidden), show(hidden),
    % fm_b's p/1 clashes with fm_a's; its r/1 is imported all the same,
    % and fm_a's q/1 keeps calling fm_a's own r/1.
    catch(use_module('fixtures/modules/fm_b'), error(E, _), (writeq(E), nl)),
    show(p(_)), show(r(_)), show(q(_)), show(fm_b:p(_)),
    use_module('fixtures/modules/fm_c', [s/1, u/1]),
    show(s(_)), show(u(_)), show(t(_)), show(fm_c:t(_)),
    consult('fixtures/modules/user_side'),
    meta_checks,
    qualified_forms,
    database_checks,
    library_checks,
    forall(error_case(G), error_check(G)),
    % Loaded again, fm_a's new clauses reach the importer.
    consult('fixtures/modules/fm_a'),
    show(p(_)), show(current_module(fm_a)).

show(G) :-
    (   catch(G, error(E, _), (writeq(E), nl, fail)) -> writeq(G) ; write(failed) ),
    nl.

% Qualified goals that a call by functor cannot name: an atom, a control
% construct, a module known at run time.
qualified_forms :-
    user:yes, prolog:true, user:(yes, true),
    M = fm_a, M:hidden,
    user:write(by_functor), nl,
    lists:append([1], [2], L), writeq(L), nl.

database_checks :-
    assertz(fm_d:counter(0)),
    assertz(fm_d:(twice_counter(Y) :- counter(X), Y is 2 * X)),
    % The body of a dynamic clause runs in its module, and so does the goal
    % it hands to findall/3.
    assertz(fm_d:(all_counters(L) :- findall(X, counter(X), L))),
    show(fm_d:counter(_)), show(fm_d:twice_counter(_)), show(fm_d:all_counters(_)),
    show(clause(fm_d:counter(_), true)),
    show(retract(fm_d:counter(0))), show(fm_d:counter(_)),
    show(counter(_)),
    % The variables bound by ^ inside a qualified goal are not free.
    findall(L, bagof(X, fm_a:(Y^pair(X, Y)), L), Ls), writeq(Ls), nl.

library_checks :-
    use_module(library(lists)),
    use_module(library(lists), [append/3]),
    use_module(library(between)),
    show(lists:append([a], [b], _)), show(between:between(1, 2, _)),
    show(last([1, 2, 3], _)).

error_case(use_module(_)).
error_case(use_module(library(nosuch))).
error_case(use_module(library(_))).
error_case(use_module(library(7))).
error_case(use_module(no_such_file)).
error_case(use_module('fixtures/modules/fm_c', _)).
error_case(use_module('fixtures/modules/fm_c', foo)).
error_case(use_module('fixtures/modules/fm_c', [s])).
error_case(use_module('fixtures/modules/fm_c', [s/x])).

error_check(G) :-
    catch(( G, write(succeeded) ), error(E, _), writeq(E)),
    nl.
