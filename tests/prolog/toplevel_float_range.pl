% Floats at the edges of the double range typed at the top level (no
% main/0; the queries are in toplevel_float_range.in): a float beyond the
% largest double is a syntax error, reported, after which the next query
% is read; an underflow is the zero or denormal it rounds to.
