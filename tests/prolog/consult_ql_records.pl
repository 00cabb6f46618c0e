% $put_ql_records/2, with which the compile driver inside the system puts
% an item's quick-load records, puts the bytes of ql_records//1: records
% and code tokens of every kind, numbers of every size and sign, an empty
% atom and one of bytes above 127. A record or token that ql_records//1
% does not write, or an argument that is no number, makes it fail with
% nothing put.
main :-
    atom_codes(High, [0'x, 200, 255]),
    Records = [room(12), atom(0, abc), atom(1, ''), atom(2, High), functor(3, 0, 2), small(4, -7),
               bigint(-1, 123456789012345678901234567890), bigint(-2, -98765432109876543210),
               float(-3, 2.5), float(-4, -1.0e-300), var(-5), nil(5), list(-6), struct(-7), push(3),
               code(-8, 28, [op(12), x(0), y(3), z(4), raw(65535), word(4294967295), link(0), fn(82),
                             code(16), box(1.5), box(7), box(-340282366920938463463374607431768211456)]),
               patch(3, 8), patch_pred(-9, 12), end(-10)],
    same_bytes(Records),
    forall(refused(Name, Rs), refused_puts_nothing(Name, Rs)).

refused(unknown_record, [room(1), what(1)]).
refused(unknown_token, [code(-1, 2, [op(1), what(2)])]).
refused(not_a_number, [room(x)]).
refused(unbound, [end(_)]).
refused(partial_list, [room(1)|_]).
refused(atom_of_a_number, [atom(1, 12)]).

same_bytes(Records) :-
    File = 'fixtures/consult/ql_records_scratch.bin',
    open(File, write, S, [type(binary)]),
    (   '$put_ql_records'(S, Records) -> true ; write('put failed'), nl ),
    close(S),
    read_bytes(File, Native),
    ql_records(Records, Bytes, []),
    (   Native == Bytes -> write('records: same bytes') ; write(differ(Native, Bytes)) ),
    nl.

refused_puts_nothing(Name, Records) :-
    File = 'fixtures/consult/ql_records_scratch.bin',
    open(File, write, S, [type(binary)]),
    (   '$put_ql_records'(S, Records) -> Put = true ; Put = false ),
    close(S),
    read_bytes(File, Bytes),
    write(Name-Put-Bytes), nl.

read_bytes(File, Bytes) :-
    open(File, read, S, [type(binary)]),
    get_byte(S, B),
    read_bytes(B, S, Bytes),
    close(S).

read_bytes(-1, _, []) :- !.
read_bytes(B, S, [B|Bs]) :- get_byte(S, B1), read_bytes(B1, S, Bs).
