% Hofstadter's MU puzzle: a derivation of muiiu by iterative deepening.

bench(N) :- loop(N), theorem([m,u,i,i,u], 5, P), P = [_|_].

loop(0) :- !.
loop(N) :-
    ( theorem([m,u,i,i,u], 5, _), fail ; true ),
    N1 is N - 1,
    loop(N1).

theorem([m,i], _, [[a|[m,i]]]).
theorem(R, Depth, [[N|R]|P]) :-
    Depth > 0,
    D is Depth - 1,
    theorem(S, D, P),
    rule(N, S, R).

rule(1, S, R) :- rule1(S, R).
rule(2, S, R) :- rule2(S, R).
rule(3, S, R) :- rule3(S, R).
rule(4, S, R) :- rule4(S, R).

rule1([i], [i,u]).
rule1([H|X], [H|Y]) :- rule1(X, Y).

rule2([m|T], [m|R]) :- app(T, T, R).

rule3([], -) :- fail.
rule3(R, T) :- rule3a(R, T).
rule3([H|T], [H|R]) :- rule3(T, R).

rule3a([i,i,i|T], [u|T]).

rule4([], -) :- fail.
rule4(R, T) :- rule4a(R, T).
rule4([H|T], [H|R]) :- rule4(T, R).

rule4a([u,u|T], T).

app([], X, X).
app([A|B], X, [A|B1]) :- app(B, X, B1).
