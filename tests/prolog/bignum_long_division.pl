% Integer division by divisors of several digits: //, rem, div and mod over
% a table of operands that steer each quotient digit's estimate into its
% corrections, in all four sign combinations, and a checksum over
% pseudo-random operands with runs of 0 and all-ones digits. The expected
% output is SWI-Prolog's.

% Divisors of two and three 64-bit limbs take a path of their own, longer
% ones the general loop: each has its cases.
pair(((1 << 64) - 1) * (1 << 191), (1 << 191) + (1 << 64) - 1).   % estimate one too high
pair(((1 << 64) - 1) * (1 << 255), (1 << 255) + (1 << 128) - 1).   % the same, four limbs
pair(1 << 255, (1 << 191) + 1).                  % remainder's top equals the divisor's
pair(1 << 319, (1 << 255) + 1).                  % the same, four limbs
pair((1 << 192) - 2, (1 << 128) + (1 << 64) - 2).    % estimate's second correction
pair(0x7fffffffffffffff0000000000000001ffffffffffffffff, 0x106e61588bc5f2114).  % the same, two limbs
pair((1 << 400) - 12345, (1 << 128) - 1).        % two limbs of all ones
pair((1 << 400) + 1, (1 << 192) - 1).            % three limbs of all ones
pair(((1 << 127) - 1) * (1 << 128), (1 << 127) + (1 << 64) - 1).  % first guess off by several
pair((1 << 300) - 12345, (1 << 96) - 1).         % divisor of all ones
pair((1 << 300) + 1, 1 << 95).                   % divisor of one high bit
pair((1 << 200) - 1, (1 << 199) + 3).            % equal lengths
pair(((1 << 199) + 3) * 5, (1 << 199) + 3).      % exact, one digit of quotient
pair((1 << 150) + 7, (1 << 64) - 59).            % divisor of two digits
pair(3 ^ 200, (1 << 80) + 17).                   % divisor of three digits
pair((1 << 100) + 5, (1 << 101) + 1).            % dividend below the divisor

main :-
    forall(( pair(EA, EB), A0 is EA, B0 is EB, signed(A0, B0, A, B) ),
           ( Q is A // B, R is A rem B, D is A div B, M is A mod B,
             write([Q, R, D, M]), nl )),
    random_checksum(1500, 20261217, 0, Sum),
    write(Sum), nl.

signed(A0, B0, A, B) :-
    member(SA, [1, -1]), member(SB, [1, -1]),
    A is SA * A0, B is SB * B0.

random_checksum(0, _, Sum, Sum) :- !.
random_checksum(N, S0, Sum0, Sum) :-
    next(S0, S1), Shape is S1 >> 40,
    LA is 2 + Shape mod 60, LB is 2 + (Shape >> 8) mod 30,
    number(LA, S1, S2, 0, A0), number(LB, S2, S3, 0, B0),
    (   B0 =:= 0
    ->  Sum1 = Sum0
    ;   Shape /\ 1 =:= 0 -> A is -A0, B is B0
    ;   Shape /\ 2 =:= 0 -> A = A0, B is -B0
    ;   A = A0, B = B0
    ),
    (   B0 =:= 0
    ->  true
    ;   Sum1 is Sum0 + A // B + 3 * (A rem B) + 5 * (A div B) + 7 * (A mod B)
    ),
    N1 is N - 1,
    random_checksum(N1, S3, Sum1, Sum).

% number(Digits, S0, S, V0, V): V0 followed by that many 32-bit digits.
number(0, S, S, V, V) :- !.
number(K, S0, S, V0, V) :-
    next(S0, S1), digit(S1, D),
    V1 is V0 << 32 + D, K1 is K - 1,
    number(K1, S1, S, V1, V).

digit(S, D) :-
    Pick is (S >> 33) mod 9,
    (   Pick < 6 -> nth0(Pick, [0, 1, 0x7fffffff, 0x80000000, 0xffffffff, 0xfffffffe], D)
    ;   D is S >> 32
    ).

next(S0, S) :- S is (S0 * 6364136223846793005 + 1442695040888963407) /\ 0xffffffffffffffff.
