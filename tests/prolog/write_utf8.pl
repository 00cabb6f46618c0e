% Quoted atoms hold UTF-8 text as bytes. Where writeq escapes an atom, it
% writes a visible character as it is and an invisible one, or a byte that
% starts no UTF-8 sequence, as escapes of its bytes; an atom that needs no
% escapes (a no-break space or a Latin-1 byte is a printing byte) is written
% as its bytes. Either way the atom reads back. Each case is a label and
% the atom's bytes; the output shows what writeq wrote.

main :-
    cases(Cs),
    File = 'write_utf8.tmp',
    open(File, write, Out),
    forall(member(_-Bytes, Cs),
           ( atom_codes(A, Bytes), writeq(Out, A), write(Out, ' .'), nl(Out) )),
    close(Out),
    open(File, read, In),
    check_all(Cs, In, 0, Bad),
    close(In),
    print('\x85\1'), nl,
    Bad =:= 0.

check_all([], _, Bad, Bad).
check_all([Label-Bytes|Cs], In, Bad0, Bad) :-
    atom_codes(A, Bytes),
    read(In, R),
    write(Label), write(': '), writeq(A), nl,
    (   R == A -> Bad1 = Bad0
    ;   write(read_back_as(R)), nl, Bad1 is Bad0 + 1
    ),
    check_all(Cs, In, Bad1, Bad).

cases([
    two_byte_letters  - [0xc3,0xa9,0x20,0xc4,0x80,0xc5,0x9f],   % é Ā ş: continuation bytes 80-9f
    euro_and_emoji    - [0xe2,0x82,0xac,0x20,0xf0,0x9f,0x98,0x80],
    combining_mark    - [0x65,0xcc,0x81,0x20],
    with_newline      - [0xc3,0xa9,0x0a,0xc4,0x80],
    c1_control        - [0x61,0xc2,0x85,0x62],                  % U+0085
    no_break_space    - [0x61,0xc2,0xa0,0x62],
    line_separator    - [0x61,0xe2,0x80,0xa8,0x62],
    byte_order_mark   - [0xef,0xbb,0xbf,0x61],
    stray_byte        - [0xc3,0xa9,0x85],                       % read from 'é\x85\'
    stray_then_digit  - [0x85,0x31,0x32],
    latin1_byte       - [0x61,0x20,0xe9],
    cut_short         - [0x61,0x20,0xe2,0x82],
    overlong_slash    - [0xc0,0xaf,0x0a],
    surrogate         - [0xed,0xa0,0x80,0x0a],
    past_10ffff       - [0xf4,0x90,0x80,0x80,0x0a],
    lead_f5           - [0xf5,0x80,0x0a],
    quote_backslash   - [0xc3,0xa9,0x27,0x5c,0x85]
]).
