% Output captured as text and terms read from text, over the streams in
% memory: with_output_to/2, format/3 to a text sink, term_to_atom/2 and
% read_term_from_atom/3. A sink is atom(A), codes(Cs) or chars(Cs).

:- meta_predicate with_output_to(?, 0).

% The goal runs as once/1 would, with the current output going to a new
% stream in memory; the text is unified with the sink once it succeeded.
% The output stream is put back whatever happens.
with_output_to(Sink, G) :-
    '$sink_check'(Sink, with_output_to/2),
    '$memory_output_open'(S),
    '$sink_run'(S, G, Sink).

% '$sink_run'(+S, +G, +Sink): G with S, a stream in memory, as the current
% output, then S closed and its text given to the sink; format/3 enters here.
'$sink_run'(S, G, Sink) :-
    '$output'(Old, S),
    (   catch(G, E, true) -> R = true ; R = fail ),
    '$output'(_, Old),
    '$sink_finish'(R, E, S, Sink).

'$sink_finish'(true, E, S, Sink) :- var(E), !,
    '$memory_output_text'(S, Sink, Left),
    '$sink_left'(Left, Sink).
'$sink_finish'(_, E, S, _) :-
    (   '$close'(S) -> true ; true ),  % unless the goal closed it
    (   var(E) -> fail ; throw(E) ).

% A text that no atom can hold: atom_codes/2 reports it.
'$sink_left'(true, _) :- !.
'$sink_left'(Cs, atom(A)) :- atom_codes(A, Cs).

'$sink_check'(Sink, PI) :- var(Sink), !, throw(error(instantiation_error, context(PI, 1))).
'$sink_check'(Sink, _) :- '$sink'(Sink), !.
'$sink_check'(Sink, PI) :- throw(error(domain_error(output_sink, Sink), context(PI, 1))).

'$sink'(atom(_)).
'$sink'(codes(_)).
'$sink'(chars(_)).

% term_to_atom(T, A): with A bound, the term A reads as; else A is the
% text writeq/1 gives for T.
term_to_atom(T, A) :- atom(A), !,
    read_term_from_atom(A, T0, []),
    T = T0.
term_to_atom(_, A) :- nonvar(A), !,
    throw(error(type_error(atom, A), context(term_to_atom/2, 2))).
term_to_atom(T, _) :- var(T), !,
    throw(error(instantiation_error, context(term_to_atom/2, 1))).
term_to_atom(T, A) :- with_output_to(atom(A), writeq(T)).

% The text need not end with a full stop: one follows it on a line of its
% own, so that a line comment at the end does not swallow it.
read_term_from_atom(A, _, _) :- var(A), !,
    throw(error(instantiation_error, context(read_term_from_atom/3, 1))).
read_term_from_atom(A, T, Options) :- atom(A), !,
    '$memory_input_open'([A, '\n.'], S),
    catch(read_term(S, T0, Options), E, true),
    close(S),
    (   nonvar(E) -> throw(E) ; T = T0 ).
read_term_from_atom(A, _, _) :-
    throw(error(type_error(atom, A), context(read_term_from_atom/3, 1))).
