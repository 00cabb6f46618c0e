% Echoes each line of user_input after the line, then "eof" at the end of
% the input. Run from a pipe here; the end-to-end tests run it at a
% pseudo-terminal for prompts, Ctrl-C during a read and Ctrl-D.
main :- echo.

echo :-
    get0(C),
    (   C =:= -1 -> write(eof), nl
    ;   C =:= 10 -> write(line_end), nl, echo
    ;   put(C), echo
    ).
