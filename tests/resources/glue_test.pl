% Writes the glue of a table of declarations and a pre-link table into
% the current directory, then tries each refused declaration, which must
% write nothing.

declarations([f_zero, f_mid, f_in, f_out, f_rterm, f_rlast],
             [zero,
              mid(0, 1, 48, 2, 19, 24),
              in(0, 1, 2, 3, 260, 5, 6, 7, 8),
              out(16, 17, 18, 19, 404, 21, 22, 23, 24),
              rterm(7, 55),
              'q"uote\\d'(0, 49)]).

refused(codes_9, f, p(9)).
refused(codes_25, f, p(25)).
refused(codes_32, f, p(32)).
refused(codes_47, f, p(47)).
refused(codes_57, f, p(57)).
refused(negative, f, p(-1)).
refused(two_results, f, p(48, 48)).
refused(empty_text, f, p(4)).
refused(huge_text, f, p(6400004)).
refused(length_on_integer, f, p(64)).
refused(not_a_number, f, p(a)).
refused(not_an_identifier, 'not-ident', p(0)).
refused(not_an_atom, 12, p(0)).

main :-
    declarations(Fs, Ss),
    '$prepare_foreign_resource'(golden, 'golden_glue.c', 0, Fs, Ss, g_init, _),
    '$prepare_resource_table'([golden, 'my-res'], 'golden_table.c', 0),
    forall(refused(Label, F, S), try(Label, '$prepare_foreign_resource'(golden, 'refused.c', 0, [F], [S], _, _))),
    try(digit_name, '$prepare_foreign_resource'('9lives', 'refused.c', 0, [], [], _, _)),
    try(hex_name, '$prepare_foreign_resource'('_0x41', 'refused.c', 0, [], [], _, _)),
    try(init_number, '$prepare_foreign_resource'(golden, 'refused.c', 0, [], [], 7, _)),
    try(init_list, '$prepare_foreign_resource'(golden, 'refused.c', 0, [], [], [a], _)),
    (   exists_file('refused.c') -> write(refused_file_written) ; write(nothing_written) ), nl.

try(Label, Goal) :-
    catch(( Goal -> R = succeeded ; R = failed ), error(E, _), R = E),
    write(Label), write(': '), writeq(R), nl.
