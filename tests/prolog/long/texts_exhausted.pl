% The text of a large term taken as codes while the space is full: the
% list cannot be built, a resource error that the program catches, twice,
% with nothing bound; once the records are erased the same call works.
main :-
    numlist(1, 300000, L),
    fill_space(Refs),
    exhaust(L), exhaust(L),
    erase_all(Refs),
    exhaust(L),
    write(after), nl.

exhaust(L) :-
    catch(( with_output_to(codes(C), write(L)) -> length(C, N), Result = N ; Result = false ),
          error(Formal, _),
          Result = Formal),
    writeq(Result), nl.
