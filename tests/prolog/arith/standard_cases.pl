% Arithmetic as the standard defines it: case(Expression, Answer), each
% evaluated compiled, at run time, and bound to a variable that compiled
% arithmetic meets, by arith_cases.pl's program; run_time_case/2 only in
% the last two. Answer is an expression of the expected number, or
% error(Formal).

% mod has the sign of the divisor, rem that of the dividend.
case(7 mod 2, 1).
case(-7 mod 2, 1).
case(7 mod -2, -1).
case(-7 mod -2, -1).
case(6 mod -3, 0).
case(0 mod 5, 0).
case(-7 mod 8, 1).
case(-9 mod 8, 7).
case(7 mod -8, -1).
case(-7 mod (1 + 1), 1).
case(7 mod (0 - 2), -1).
case((1 << 40) mod 7, 2).
case(-(1 << 40) mod 7, 5).
case(-7 mod (1 << 40), 1099511627769).
case(7 mod 0, error(evaluation_error(zero_divisor))).
case(7 rem 2, 1).
case(-7 rem 2, -1).
case(7 rem -2, 1).
case(-7 rem -2, -1).
case(7 rem 0, error(evaluation_error(zero_divisor))).
% div rounds toward negative infinity, // toward zero.
case(7 div 2, 3).
case(-7 div 2, -4).
case(7 div -2, -4).
case(-7 div -2, 3).
case(-8 div 4, -2).
case(-1 div 4, -1).
case(-7 div (1 + 1), -4).
case(-(1 << 40) div 3, -366503875926).
case(1 div 0, error(evaluation_error(zero_divisor))).
case(7 // -2, -3).
case(-7 // 2, -3).
% sign, xor.
case(sign(-3), -1).
case(sign(0), 0).
case(sign(5), 1).
case(sign(1 << 40), 1).
case(sign(-2.5), -1.0).
case(sign(0.25), 1.0).
case(sign(0.0), 0.0).
case(sign(-0.0), 0.0).
case(1 + sign(-7 + 2), 0).
case(5 xor 3, 6).
case(-1 xor 5, -6).
% / refuses a zero divisor, integer or float, where IEEE division gives an
% infinity or NaN; a divisor that is zero only once evaluated as well.
case(7 / 2, 3.5).
case(-7.5 / 2.5, -3.0).
case(1 / 0, error(evaluation_error(zero_divisor))).
case(1.0 / 0, error(evaluation_error(zero_divisor))).
case(1 / 0.0, error(evaluation_error(zero_divisor))).
case(-1 / -0.0, error(evaluation_error(zero_divisor))).
case(0 / 0, error(evaluation_error(zero_divisor))).
case(0.0 / 0.0, error(evaluation_error(zero_divisor))).
case(1 / (2 - 2), error(evaluation_error(zero_divisor))).
case(1 / (0.5 - 0.5), error(evaluation_error(zero_divisor))).

% ** is the float power, ^ the integer power for integers.
case(2 ** 3, 8.0).
case(2 ** -1, 0.5).
case(2.0 ** 3, 8.0).
case(4 ** 0.5, 2.0).
case(-8 ** 0.5, error(evaluation_error(undefined))).
case(2 ^ 3, 8).
case(2 ^ 100, 1267650600228229401496703205376).
case(-2 ^ 3, -8).
case(0 ^ 0, 1).
case(1 ^ -5, 1).
case(-1 ^ -3, -1).
case(-1 ^ -2, 1).
case(2 ^ -1, error(type_error(float, 2))).
case(0 ^ -1, error(evaluation_error(zero_divisor))).
case(2.0 ^ 3, 8.0).
% A power too large to hold is refused before it is computed.
case((1 << 100) ^ 2, 1606938044258990275541962092341162602522202993782792835301376).
case(7 ^ 9223372036854775808, error(system_error('integer too large'))).
case(-3 ^ 200000000, error(system_error('integer too large'))).
case(-1 ^ 9223372036854775809, -1).
case(0 ^ 9223372036854775808, 0).
case(2 ^ 3.0, 8.0).
case(2 ^ (1 + 2) + 1, 9).
% A float result beyond the largest double is an overflow, whichever
% operation makes it; an infinity that was an operand goes on as it is.
case(1.0e308 * 10, error(evaluation_error(float_overflow))).
case(-1.0e308 * 10.0, error(evaluation_error(float_overflow))).
case(1.0e308 + 1.0e308, error(evaluation_error(float_overflow))).
case(-1.0e308 - 1.0e308, error(evaluation_error(float_overflow))).
case(1.0e300 / 1.0e-300, error(evaluation_error(float_overflow))).
case(1 / (1.0e308 * 10), error(evaluation_error(float_overflow))).
case(1.0e308 * 10 - 1.0e308 * 10, error(evaluation_error(float_overflow))).
case(10.0 ** 400, error(evaluation_error(float_overflow))).
case(2 ** 2000, error(evaluation_error(float_overflow))).
case(10 ^ 400.0, error(evaluation_error(float_overflow))).
case(exp(1000), error(evaluation_error(float_overflow))).
case(sinh(1000.0), error(evaluation_error(float_overflow))).
case(cosh(-1000), error(evaluation_error(float_overflow))).
case(float(1 << 1100), error(evaluation_error(float_overflow))).
% Integers beyond the doubles divide to their quotient when it is finite.
case((1 << 1100) / (1 << 1099), 2.0).
case((1 << 1099) / -(1 << 1101), -0.25).
case((1 << 1100) / float(1 << 1000), 1267650600228229401496703205376.0).
case(3 / (1 << 1100), 0.0).
case((1 << 1100) / 3, error(evaluation_error(float_overflow))).
case((1 << 1100) * 1.0, error(evaluation_error(float_overflow))).
case(1.0e308 * 2 / 4, error(evaluation_error(float_overflow))).
case(0.0 ** -1, error(evaluation_error(zero_divisor))).
case(1.0e308 * 1.7976931348623157, 1.7976931348623157e308).
case(exp(-1000), 0.0).
case(1.0e-308 / 1.0e10, 1.0e-318).
case(inf + 1, inf).
case(-(inf) * 2, -inf).
% The float parts, the constants.
case(float_integer_part(-2.5), -2.0).
case(float_integer_part(2.5), 2.0).
case(float_fractional_part(-2.5), -0.5).
case(float_fractional_part(3.75), 0.75).
case(pi, 3.141592653589793).
case(e, 2.718281828459045).
case(2 * pi, 6.283185307179586).
% floor, ceiling, round and truncate give integers; halves round up.
case(floor(-0.5), -1).
case(floor(2.7), 2).
case(floor(-2.7), -3).
case(floor(1.0e20), 100000000000000000000).
case(ceiling(-0.5), 0).
case(ceiling(2.1), 3).
case(truncate(-2.7), -2).
case(truncate(2.7), 2).
case(round(2.5), 3).
case(round(-2.5), -2).
case(round(3.5), 4).
case(round(-3.5), -3).
case(round(2.4), 2).
case(round(-2.6), -3).
case(round(0.49999999999999994), 0).
case(round(-0.5), 0).
case(round(1.0e20), 100000000000000000000).
case(floor(7.5) + ceiling(7.5), 15).
% An integer is its own floor, ceiling and round, however large.
case(floor(9223372036854775807), 9223372036854775807).
case(ceiling(4611686018427387903), 4611686018427387903).
case(round(-4611686018427387905), -4611686018427387905).
case(round(9007199254740993), 9007199254740993).
case(floor(-123456789012345678901234567890), -123456789012345678901234567890).
case(ceiling(1 << 80) - (1 << 80), 0).
case(round(-1.0e20), -100000000000000000000).
case(ceiling(-1.0e20 - 0.5), -100000000000000000000).
% abs of a negative zero is a positive zero.
case(abs(-0.0), 0.0).
case(abs(-3), 3).
case(abs(-2.5), 2.5).
% Not evaluable.
case(foo + 1, error(type_error(evaluable, foo/0))).
% A bignum becomes the nearest float, rounded once.
case(float((1 << 85) + (1 << 32) + (1 << 31) + 1), 3.868562622766814e25).
case(float(-((1 << 85) + (1 << 32) + (1 << 31) + 1)), -3.868562622766814e25).
case(float((1 << 53) + 1), 9007199254740992.0).
case(float((1 << 53) + 3), 9007199254740996.0).
case(float((1 << 64) - 1), 1.8446744073709552e19).
case(float(-(1 << 63)), -9.223372036854776e18).
% The inverse hyperbolic functions near zero.
case(asinh(1.0e-10), 1.0e-10).
case(asinh(-0.0), -0.0).
case(atanh(1.0e-10), 1.0e-10).
case(atanh(-0.0), -0.0).
case(acosh(1.0000000001), 1.4142136208675862e-5).
% At a pole a function is undefined, where the engine's functions give
% an infinity or NaN; next to it the values stay.
case(log(0), error(evaluation_error(undefined))).
case(log(0.0), error(evaluation_error(undefined))).
case(log(-0.0), error(evaluation_error(undefined))).
case(log(1 - 1), error(evaluation_error(undefined))).
case(log(-1), error(evaluation_error(undefined))).
case(log(1), 0.0).
case(log(2, 8), 3.0).
case(log(2, 0), error(evaluation_error(undefined))).
case(log(1, 5), error(evaluation_error(undefined))).
case(log(0, 5), error(evaluation_error(undefined))).
case(atanh(1), error(evaluation_error(undefined))).
case(atanh(-1.0), error(evaluation_error(undefined))).
case(atanh(2), error(evaluation_error(undefined))).
case(acoth(1), error(evaluation_error(undefined))).
case(acoth(-1.0), error(evaluation_error(undefined))).
case(cot(0), error(evaluation_error(undefined))).
case(cot(-0.0), error(evaluation_error(undefined))).
case(coth(0), error(evaluation_error(undefined))).
case(atan2(0, 0), error(evaluation_error(undefined))).
case(atan2(0.0, -0.0), error(evaluation_error(undefined))).
case(acot2(0, 0.0), error(evaluation_error(undefined))).
case(atan2(0, -1), 3.141592653589793).
case(atan2(1, 0), 1.5707963267948966).
% Functions on integers refuse a float, in either operand, whether the
% other is a constant, a small integer or a bignum.
case(2.5 mod 2, error(type_error(integer, 2.5))).
case(-7.0 mod 3, error(type_error(integer, -7.0))).
case(7 mod 2.0, error(type_error(integer, 2.0))).
case(7.0 rem 2, error(type_error(integer, 7.0))).
case(7.5 // 2, error(type_error(integer, 7.5))).
case(7.0 div 2, error(type_error(integer, 7.0))).
case(8.0 >> 1, error(type_error(integer, 8.0))).
case(1 << 2.0, error(type_error(integer, 2.0))).
case(3.0 /\ 1, error(type_error(integer, 3.0))).
case(3 \/ 1.0, error(type_error(integer, 1.0))).
case(xor(3.0, 1), error(type_error(integer, 3.0))).
case(\ 2.5, error(type_error(integer, 2.5))).
case(msb(8.0), error(type_error(integer, 8.0))).
case(7 // 2.0, error(type_error(integer, 2.0))).
case(7.0 rem 2.0, error(type_error(integer, 7.0))).
case(6.0 >> 2, error(type_error(integer, 6.0))).
case(6 << 1.0, error(type_error(integer, 1.0))).
case(7 /\ 2.0, error(type_error(integer, 2.0))).
case(7.5 xor 1, error(type_error(integer, 7.5))).
case((1 << 40) // 2.0, error(type_error(integer, 2.0))).
case(2.0 * (1 << 40) mod 3, error(type_error(integer, 2199023255552.0))).
case(-7 // (1 + 1), -3).
case(\ 5, -6).
case(msb(1 << 40), 40).
case(gcd(4.0, 2), error(type_error(integer, 4.0))).
case(gcd(7.9, 21), error(type_error(integer, 7.9))).
case(gcd(21, 7.9), error(type_error(integer, 7.9))).
case(gcd(1 << 40, 2.0), error(type_error(integer, 2.0))).
% gcd is never negative; gcd(0, 0) is 0.
case(gcd(12, 18), 6).
case(gcd(-12, 18), 6).
case(gcd(12, -18), 6).
case(gcd(0, -5), 5).
case(gcd(0, 0), 0).
case(gcd(3 * (1 << 40), 6 * (1 << 35)), 206158430208).
case(gcd((1 << 70) + 1, 1 << 70), 1).
run_time_case(7 mod 2 + 0.5, 1.5).
% A product too large to hold is refused before it is computed.
run_time_case((1 << (1 << 26)) * (1 << (1 << 26)), error(system_error('integer too large'))).
