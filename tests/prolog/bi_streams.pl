% Streams: open/3,4 and its errors and options, close/1,2, the current
% streams, character, code and byte input and output, the end of a
% stream, stream_property/2, set_stream_position/2 and see/tell. The
% files are made in the current directory and emptied at the end.

main :- cases.

file(F) :- F = 'bi_streams_text.tmp'.
bin(F) :- F = 'bi_streams_bin.tmp'.

write_text :-
    file(F), open(F, write, S),
    put_char(S, a), put_code(S, 0'b), nl(S), put_char(S, c),
    close(S).

write_binary :-
    bin(F), open(F, write, S, [type(binary)]),
    put_byte(S, 0), put_byte(S, 255),
    close(S).

read_chars(Cs) :- file(F), open(F, read, S), chars(S, Cs), close(S).

chars(S, Cs) :- get_char(S, C), chars(C, S, Cs).
chars(end_of_file, _, []) :- !.
chars(C, S, [C|Cs]) :- chars(S, Cs).

read_codes(Cs) :- file(F), open(F, read, S), get_code(S, A), peek_code(S, B), get_code(S, C), close(S), Cs = [A, B, C].

past_end(R) :-
    file(F), open(F, read, S), chars(S, _),
    catch((get_char(S, _), R = none), error(E, _), kind(E, R)),
    close(S).

past_end_eof_code(C1-C2) :-
    file(F), open(F, read, S, [eof_action(eof_code)]), chars(S, _),
    get_char(S, C1), get_code(S, C2), close(S).

% The reads of Goals, each term read or error kind, from a file of Text
% opened with eof_action(Action).
reads(Text, Action, Goals, Rs) :-
    F = 'bi_streams_read.tmp',
    open(F, write, W), write(W, Text), close(W),
    open(F, read, S, [eof_action(Action)]),
    findall(R, (member(G, Goals), once(read_result(G, S, R))), Rs0),
    close(S), Rs = Rs0.

read_result(G, S, R) :- catch(call(G, S, R), error(E, _), kind(E, R)).

read_term_plain(S, T) :- read_term(S, T, []).

at_end(Before-After) :-
    file(F), open(F, read, S),
    end_state(S, Before), chars(S, _), end_state(S, After),
    close(S).

end_state(S, at) :- at_end_of_stream(S), !.
end_state(_, not).

read_bytes(Bs) :- bin(F), open(F, read, S, [type(binary)]), get_byte(S, A), peek_byte(S, B), get_byte(S, C), get_byte(S, D), close(S), Bs = [A, B, C, D].

char_from_binary(R) :- bin(F), open(F, read, S, [type(binary)]), catch(get_char(S, _), error(R0, _), true), close(S), kind(R0, R).
term_from_binary(Read, R) :- bin(F), open(F, read, S, [type(binary)]), catch(call(Read, S), error(R0, _), true), close(S), kind(R0, R).
read_2(S) :- read(S, _).
read_term_3(S) :- read_term(S, _, []).
byte_to_text(R) :- file(F), open(F, append, S), catch(put_byte(S, 1), error(R0, _), true), close(S), kind(R0, R).
byte_from_text(R) :- file(F), open(F, read, S), catch(get_byte(S, _), error(R0, _), true), close(S), kind(R0, R).

% The error without its culprit, a stream term that a table cannot name.
kind(E, K) :- E =.. [F|As], append(Front, [_], As), K =.. [F|Front].

alias_read(C, P) :-
    file(F), open(F, read, S, [alias(bi_in)]), get_char(bi_in, C),
    stream_property(S, alias(P)), close(bi_in).

% The output natives (nl/1, tab/2, put/2, flush_output/1) on an alias.
alias_write(Cs) :-
    F = 'bi_streams_alias.tmp',
    open(F, write, _, [alias(bi_out)]),
    put(bi_out, 0'a), tab(bi_out, 2), nl(bi_out), flush_output(bi_out),
    close(bi_out),
    open(F, read, S), chars(S, Cs), close(S),
    open(F, write, E), close(E).

% Terms written, formatted and read back through aliases.
alias_terms(Ts) :-
    F = 'bi_streams_alias.tmp',
    open(F, write, _, [alias(bi_w)]),
    writeq(bi_w, f('X', "s")), write(bi_w, '.'), nl(bi_w),
    format(bi_w, "~q.~n", [g(1)]), print(bi_w, h), write(bi_w, '.'), nl(bi_w),
    close(bi_w),
    open(F, read, _, [alias(bi_r)]),
    read(bi_r, T1), read_term(bi_r, T2, []), read(bi_r, T3), read(bi_r, T4),
    close(bi_r),
    open(F, write, E), close(E),
    Ts = [T1, T2, T3, T4].

alias_twice(R) :-
    file(F), open(F, read, S, [alias(bi_twice)]),
    catch(open(F, read, _, [alias(bi_twice)]), error(R0, _), true),
    close(S), R = R0.

property(P) :- file(F), open(F, read, S), stream_property(S, P), close(S).

file_name_property(N) :- file(F), open(F, read, S), stream_property(S, file_name(N)), close(S).

reposition(C1-C2-C3) :-
    file(F), open(F, read, S, [reposition(true)]),
    get_char(S, C1), stream_property(S, position(P)),
    get_char(S, C2), set_stream_position(S, P), get_char(S, C3),
    close(S).

counts(L0-C0-L1-P1-C1) :-
    file(F), open(F, read, S),
    line_count(S, L0), character_count(S, C0),
    get_char(S, _), get_char(S, _), get_char(S, _),
    line_count(S, L1), line_position(S, P1), character_count(S, C1),
    close(S).

column(P) :-
    bin(F), open(F, write, S), write(S, abc), line_position(S, P), close(S).

no_reposition(R) :-
    file(F), open(F, read, S), stream_property(S, position(P)),
    catch(set_stream_position(S, P), error(R0, _), true), close(S), kind(R0, R).

% user names the standard output for output; set_output(user) is undone.
user_output_name(Name-Alias) :-
    tell(user), telling(Name),
    set_output(user), current_output(S), stream_property(S, alias(Alias)),
    set_output(user_output).

see_tell(C-Name-After) :-
    file(F), tell(F), put_char(x), told,
    see(F), seeing(Name), get_char(C), seen, seeing(After).

current_is(In-Out) :- current_input(In0), current_output(Out0), stream_property(In0, alias(In)), stream_property(Out0, alias(Out)).

set_and_reset(C) :-
    file(F), open(F, read, S), current_input(Old), set_input(S), get_char(C), set_input(Old), close(S).

closed_stream(R) :- file(F), open(F, read, S), close(S), catch(get_char(S, _), error(R0, _), true), kind(R0, R).

closing_current(Same) :-
    file(F), open(F, read, S), set_input(S), close(S),
    current_input(I), stdin_is(I, Same).

stdin_is(I, yes) :- stream_property(I, alias(user_input)), !.
stdin_is(_, no).

cleanup :-
    file(F), bin(B),
    open(F, write, S1), close(S1), open(B, write, S2), close(S2),
    open('bi_streams_read.tmp', write, S3), close(S3).

t(c(write_text, true)).
t(c(read_chars(Cs), Cs, [[a, b, '\n', c]])).
t(c(read_codes(Cs), Cs, [[0'a, 0'b, 0'b]])).
t(c(past_end(R), R, [permission_error(input, past_end_of_stream)])).
t(c(past_end_eof_code(R), R, [end_of_file-(-1)])).
t(c(at_end(R), R, [not-at])).
t(c(reads('a.\n', error, [read, read, read, get_char], Rs), Rs,
    [[a, end_of_file, permission_error(input, past_end_of_stream), permission_error(input, past_end_of_stream)]])).
t(c(reads('a.', error, [read, read_term_plain, read_term_plain], Rs), Rs,
    [[a, end_of_file, permission_error(input, past_end_of_stream)]])).
t(c(reads('% only a comment', error, [read, get_code], Rs), Rs,
    [[end_of_file, permission_error(input, past_end_of_stream)]])).
t(c(reads('a.', eof_code, [read, read, read, get_char], Rs), Rs, [[a, end_of_file, end_of_file, end_of_file]])).
t(c(reads('a.', reset, [read, read, read], Rs), Rs, [[a, end_of_file, end_of_file]])).
t(c(reads('ab', error, [get_char, get_char, peek_char, get_char, peek_char], Rs), Rs,
    [[a, b, end_of_file, end_of_file, permission_error(input, past_end_of_stream)]])).
t(c(write_binary, true)).
t(c(read_bytes(Bs), Bs, [[0, 255, 255, -1]])).
t(c(char_from_binary(R), R, [permission_error(input, binary_stream)])).
t(c(term_from_binary(read_2, R), R, [permission_error(input, binary_stream)])).
t(c(term_from_binary(read_term_3, R), R, [permission_error(input, binary_stream)])).
t(c(byte_to_text(R), R, [permission_error(output, text_stream)])).
t(c(byte_from_text(R), R, [permission_error(input, text_stream)])).
t(c(alias_read(C, P), C-P, [a-bi_in])).
t(c(get_char(bi_in, _), error(existence_error(stream, bi_in)))).
t(c(alias_write(Cs), Cs, [[a, ' ', ' ', '\n']])).
t(c(nl(bi_out), error(existence_error(stream, bi_out)))).
t(c(alias_twice(R), R, [permission_error(open, source_sink, alias(bi_twice))])).
t(c(alias_terms(Ts), Ts, [[f('X', [0's]), g(1), h, end_of_file]])).
t(c(read(bi_r, _), error(existence_error(stream, bi_r)))).
t(c(format(bi_w, "x", []), error(existence_error(stream, bi_w)))).

t(c(property(mode(M)), M, [read])).
t(c(property(type(T)), T, [text])).
t(c(property(input), true)).
t(c(property(output), fail)).
t(c(property(eof_action(A)), A, [error])).
t(c(property(reposition(R)), R, [false])).
t(c(property(end_of_stream(E)), E, [not])).
t(c(file_name_property(N), N, ['bi_streams_text.tmp'])).
t(c(stream_property(user_output, mode(M)), M, [append])).
t(c(stream_property(user_input, input), true)).
t(c(stream_property(user_error, alias(A)), A, [user_error])).
t(c(stream_property(foo, _), error(existence_error(stream, foo)))).
t(c(stream_property(f(x), _), error(domain_error(stream, f(x))))).
t(c(stream_property(_, foo), error(domain_error(stream_property, foo)))).
t(c(reposition(R), R, [a-b-b])).
t(c(counts(R), R, [1-0-2-0-3])).
t(c(column(P), P, [3])).
t(c(line_count(_, _), error(instantiation_error))).
t(c(line_position(foo, _), error(existence_error(stream, foo)))).
t(c(character_count(f(x), _), error(domain_error(stream_or_alias, f(x))))).
t(c(no_reposition(R), R, [permission_error(reposition, stream)])).
t(c(set_stream_position(user_input, foo), error(domain_error(stream_position, foo)))).
t(c(set_stream_position(_, _), error(instantiation_error))).
t(c(see_tell(R), R, [x-'bi_streams_text.tmp'-user])).
t(c(user_output_name(R), R, [user-user_output])).
% The one line of output before done.
t(c(put_code(user, 0'\n), true)).
t(c(put_byte(user, 0), error(permission_error(output, text_stream, user)))).
t(c(get_code(user, 300), error(representation_error(in_character_code)))).
t(c(current_is(R), R, [user_input-user_output])).
t(c(set_and_reset(C), C, [x])).
t(c(closed_stream(R), R, [existence_error(stream)])).
t(c(closing_current(R), R, [yes])).
t(c(set_input(user_output), error(permission_error(input, stream, user_output)))).
t(c(set_output(user_input), error(permission_error(output, stream, user_input)))).
t(c(set_input(_), error(instantiation_error))).
t(c(set_input(foo(1)), error(domain_error(stream_or_alias, foo(1))))).
t(c(set_input(no_such_alias), error(existence_error(stream, no_such_alias)))).
t(c(current_input(foo), error(domain_error(stream, foo)))).
t(c(get_char(_, _), error(instantiation_error))).
t(c(get_char(user_input, 1), error(type_error(in_character, 1)))).
t(c(get_char(user_output, _), error(permission_error(input, stream, user_output)))).
t(c(get_code(user_input, a), error(type_error(integer, a)))).
t(c(get_code(user_input, 300), error(representation_error(in_character_code)))).
t(c(get_byte(user_input, a), error(type_error(in_byte, a)))).
t(c(put_char(user_output, _), error(instantiation_error))).
t(c(put_char(user_output, ab), error(type_error(character, ab)))).
t(c(put_char(user_input, a), error(permission_error(output, stream, user_input)))).
t(c(put(256), error(representation_error(character_code)))).
t(c(put(user_output, -1), error(representation_error(character_code)))).
t(c(put_code(user_output, a), error(type_error(integer, a)))).
t(c(put_code(user_output, -1), error(representation_error(character_code)))).
t(c(put_byte(user_output, 1), error(permission_error(output, text_stream, user_output)))).
t(c(at_end_of_stream(user_output), error(permission_error(input, stream, user_output)))).
t(c(open(_, read, _), error(instantiation_error))).
t(c(open(f, _, _), error(instantiation_error))).
t(c(open(f, 1, _), error(type_error(atom, 1)))).
t(c(open(f, update, _), error(domain_error(io_mode, update)))).
t(c(open(f, read, s), error(uninstantiation_error(s)))).
t(c(open(f(x), read, _), error(domain_error(source_sink, f(x))))).
t(c(open('bi_streams_missing.tmp', read, _), error(existence_error(source_sink, 'bi_streams_missing.tmp')))).
t(c(open('.', read, _), error(permission_error(open, source_sink, '.')))).
t(c(open(f, read, _, [bad]), error(domain_error(stream_option, bad)))).
t(c(open(f, read, _, [_]), error(instantiation_error))).
t(c(open(f, read, _, [eof_action(_)]), error(instantiation_error))).
t(c(close(user_input, [force(_)]), error(instantiation_error))).
t(c(open(f, read, _, [type(text)|_]), error(instantiation_error))).
t(c(open(f, read, _, foo), error(type_error(list, foo)))).
t(c(close(_), error(instantiation_error))).
t(c(close(user_input, [bad]), error(domain_error(close_option, bad)))).
t(c(close(user_input, [force(true)]), true)).
t(c(cleanup, true)).
