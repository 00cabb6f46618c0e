% initialization(Goal, main) names the program's main goal: it runs in
% place of main/0, after the other initialization goals, and ends the run.
:- initialization(start, main).
:- initialization((write(init_goal), nl)).

start :- write(start_ran), nl.

main :- write(main_is_not_run), nl.
