% Numbers too large for a full space: arithmetic whose result has no room
% (in the scratch area, or on a heap that cannot grow), the text of a
% large integer as codes, written and formatted, the number of a long
% digit list, and a number of as many digits read from a file. The space is filled with records and the heap with a live
% list, so that every case is a resource error the program catches, twice,
% with nothing bound; once the records are erased the same goals work.
main :-
    Big is 7^1000000,
    length(Ds, 700000), maplist(=(0'7), Ds),
    % The text buffer has held a text as long as Ds: reading its number
    % then lacks only the number's own room. Xs is longer than that.
    length(Zs, 700000), maplist(=(0'0), Zs), number_codes(0, Zs),
    length(Ys, 1100000), maplist(=(0'7), Ys), append(Ys, "x", Xs),
    open('numbers_exhausted_digits', write, W), format(W, "~s.~n", [Ds]), close(W),
    open('/dev/null', write, S),
    fill_space(Refs),
    fill_heap(Pad),
    forall(case(Name), exhaust(Name, S, Big, Ds, Xs)),
    forall(case(Name), exhaust(Name, S, Big, Ds, Xs)),
    erase_all(Refs),
    forall(case(Name), exhaust(Name, S, Big, Ds, Xs)),
    close(S),
    delete_file('numbers_exhausted_digits'),
    length(Pad, _),
    write(after), nl.

exhaust(Name, S, Big, Ds, Xs) :-
    catch(( case(Name, S, Big, Ds, Xs, R0) -> Result = R0 ; Result = false ),
          error(Formal, _),
          Result = Formal),
    write(Name), write(': '), writeq(Result), nl.

case(product). case(shift). case(power). case(codes). case(write). case(format).
case(digits). case(not_digits). case(read).
case(product, _, Big, _, _, M) :- X is Big * Big, M is msb(X).
case(shift, _, _, _, _, M) :- X is 1 << (1 << 26), M is msb(X).
case(power, _, _, _, _, M) :- X is 3 ^ 5000000, M is msb(X).
case(codes, _, Big, _, _, N) :- number_codes(Big, Cs), length(Cs, N).
case(write, S, Big, _, _, true) :- write(S, f(Big)).
case(format, S, Big, _, _, true) :- format(S, "~d", [Big]).
case(digits, _, _, Ds, _, M) :- number_codes(N, Ds), M is msb(N).
case(not_digits, _, _, _, Xs, N) :- number_codes(N, Xs).
case(read, _, _, _, _, M) :-
    setup_call_cleanup(open('numbers_exhausted_digits', read, R), read(R, N), close(R)),
    M is msb(N).

% The heap filled with a live list up to a little more than a collection
% keeps free, which no growth can add to while the space is full.
fill_heap(Pad) :-
    garbage_collect,
    statistics(global_stack, [_, Free]),
    N is Free // 8 - 32768,
    length(Pad, N).
