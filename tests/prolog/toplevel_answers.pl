% The top level's answers, with queries read from a file (no prompts, and
% the replies after an answer are echoed): how bindings are shown, the
% replies that ask for more, directives, errors, and the exit status of
% halt/1. The program has no main/0, so the top level runs.

colour(red).
colour(green).
colour(blue).

portray(secret(_)) :- write('<hidden>').
