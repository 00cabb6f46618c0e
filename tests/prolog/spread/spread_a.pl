% With spread_b.pl: p/1 has clauses in both files and is refused; q/1 is
% declared discontiguous and may be spread.
:- discontiguous q/1.
p(1).
q(1).
