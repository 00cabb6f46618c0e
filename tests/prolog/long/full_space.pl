% Shared by the long programs that fill the space: records of ever smaller
% lists until no list of 10000 elements fits, and the references to erase
% them by, which need no copy of the records.
fill_space(Refs) :- fill_space([100000, 10000], Refs, []).
fill_space([], Refs, Refs).
fill_space([N|Ns], Refs, Refs0) :-
    length(L, N),
    fill_with(L, Refs, Refs1),
    fill_space(Ns, Refs1, Refs0).
fill_with(L, [R|Refs], Refs0) :-
    catch(recordz(ballast, L, R), error(resource_error(_), _), fail),
    !,
    fill_with(L, Refs, Refs0).
fill_with(_, Refs, Refs).

erase_all([]).
erase_all([R|Rs]) :- erase(R), erase_all(Rs).
