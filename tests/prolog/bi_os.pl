% Files and the operating system: the working directory, absolute file
% names and their options, file tests, times, deleting, the environment,
% and the argument checks of the natives underneath. The fixture files are
% made in the working directory and removed at the end.

main :-
    make_file('bi_os_f.pl'),
    make_file(bi_os_g),
    make_file('bi_os_g.txt'),
    make_file(bi_os_del),
    quoted_name(Q), make_file(Q),
    cases,
    delete_file('bi_os_f.pl'),
    delete_file(bi_os_g),
    delete_file('bi_os_g.txt'),
    delete_file(Q).

make_file(Name) :-
    open(Name, write, S), write(S, 'x.'), nl(S), close(S).

quoted_name('bi_os a b\'c"d.txt').

% A name of 10,000 bytes, and the same below an existing directory.
long_name(A) :- length(Cs, 10000), fill(Cs), atom_codes(A, Cs).
long_path(P) :- long_name(A), atom_concat('/', A, P).

fill([]).
fill([0'a|Cs]) :- fill(Cs).

cwd(D) :- working_directory(D, D).
in_cwd(Name, A) :- cwd(D), atom_concat(D, '/', D1), atom_concat(D1, Name, A).
ends_with(A, Suffix) :- sub_atom(A, _, _, 0, Suffix).

% Runs G in the root directory and comes back.
at_root(G) :-
    working_directory(Old, '/'),
    catch(G, E, true),
    working_directory(_, Old),
    ( nonvar(E) -> throw(E) ; true ).

% --- The working directory --------------------------------------------------
t(c((cwd(D), sub_atom(D, 0, 1, _, '/')), true)).
t(c(at_root(cwd(D)), D, ['/'])).
t(c(at_root((working_directory(_, '..'), cwd(D))), D, ['/'])).
t(c(at_root((cd(etc), cwd(D))), D, ['/etc'])).
t(c((cwd(D), working_directory(D0, '.'), cwd(D1), D0 == D, D1 == D), true)).
t(c(working_directory(not_the_directory, '.'), fail)).
t(c(cd(no_such_dir_bi_os), error(existence_error(directory, no_such_dir_bi_os)))).
t(c(cd('bi_os_f.pl'), error(existence_error(directory, 'bi_os_f.pl')))).
t(c(cd(_), error(instantiation_error))).
t(c(cd(3), error(domain_error(file_name, 3)))).
t(c((long_name(L), catch(cd(L), error(existence_error(directory, L), _), true)), true)).
t(c((long_path(L), catch(cd(L), error(existence_error(directory, L), _), true)), true)).

% --- absolute_file_name/2,3 -------------------------------------------------
t(c((absolute_file_name('bi_os_f.pl', A), in_cwd('bi_os_f.pl', E), A == E), true)).
t(c((absolute_file_name(library(lists), A), ends_with(A, '/library/lists')), true)).
t(c((absolute_file_name(bi_os_f, A, [extensions([pl])]), in_cwd('bi_os_f.pl', E), A == E), true)).
t(c((absolute_file_name(bi_os_f, A, [file_type(prolog)]), ends_with(A, '/bi_os_f.pl')), true)).
t(c((absolute_file_name(bi_os_g, A, [file_type(prolog)]), ends_with(A, '/bi_os_g')), true)).
t(c((absolute_file_name(bi_os_none, A, [file_type(prolog)]), ends_with(A, '/bi_os_none.pl')), true)).
t(c((absolute_file_name(bi_os_g, A, [extensions([txt, '']), access(read), solutions(all)]),
     ( ends_with(A, '/bi_os_g.txt') -> S = txt ; ends_with(A, '/bi_os_g') -> S = plain )),
    S, [txt, plain])).
t(c((absolute_file_name(bi_os_g, A, [extensions([txt, '']), access(read)]), ends_with(A, '.txt')), true)).
t(c(absolute_file_name(bi_os_none, _, [access(read)]), error(existence_error(source_sink, bi_os_none)))).
t(c(absolute_file_name(bi_os_none, _, [access(read), file_errors(fail)]), fail)).
t(c((absolute_file_name(bi_os_new, A, [access(write)]), ends_with(A, '/bi_os_new')), true)).
t(c(absolute_file_name('.', _, [access(exist)]), error(existence_error(source_sink, '.')))).
t(c((absolute_file_name('.', A, [file_type(directory)]), cwd(A)), true)).
t(c(absolute_file_name('bi_os_f.pl', _, [file_type(directory)]),
    error(existence_error(source_sink, 'bi_os_f.pl')))).
t(c(absolute_file_name(etc, A, [relative_to('/')]), A, ['/etc'])).
t(c(absolute_file_name('/etc', A, [relative_to('/usr')]), A, ['/etc'])).
t(c((absolute_file_name([bi_os_nodir, b], A), in_cwd('bi_os_nodir/b', E), A == E), true)).
t(c((absolute_file_name('bi_os_nodir/../bi_os_f.pl', A), in_cwd('bi_os_f.pl', E), A == E), true)).
t(c((absolute_file_name('./bi_os_nodir//x/./y/..', A), in_cwd('bi_os_nodir/x', E), A == E), true)).
t(c((quoted_name(Q), absolute_file_name(Q, A), ends_with(A, Q)), true)).
t(c((long_name(L), absolute_file_name(L, A), ends_with(A, L)), true)).
t(c((long_name(L), catch(absolute_file_name(L, _, [access(read)]),
                         error(existence_error(source_sink, L), _), true)), true)).
t(c(absolute_file_name(_, _), error(instantiation_error))).
t(c(absolute_file_name(f(x), _), error(domain_error(file_name, f(x))))).
t(c(absolute_file_name(a, _, foo), error(type_error(list, foo)))).
t(c(absolute_file_name(a, _, [_]), error(instantiation_error))).
t(c(absolute_file_name(a, _, [bad(1)]), error(domain_error(absolute_file_name_option, bad(1))))).
t(c(absolute_file_name(a, _, [access(sideways)]), error(domain_error(absolute_file_name_option, access(sideways))))).

% --- '$find_file'/5, the absolute form underneath ---------------------------
t(c(('$find_file'('.', '', X, A, _), cwd(A)), X, [fail])).
t(c(('$find_file'(bi_os_f, '.pl', X, A, _), ends_with(A, '/bi_os_f.pl')), X, [true])).
t(c(('$find_file'(bi_os_g, '.pl', X, A, _), ends_with(A, '/bi_os_g')), X, [true])).
t(c(('$find_file'(bi_os_none, '.pl', X, A, _), ends_with(A, '/bi_os_none')), X, [fail])).
t(c('$find_file'('/etc/passwd', '', _, A, D), A-D, ['/etc/passwd'-'/etc'])).
t(c('$find_file'('/', '', X, A, D), X-A-D, [fail-'/'-'/'])).
t(c('$find_file'('/../..', '', _, A, _), A, ['/'])).
t(c('$find_file'('/etc/../..//etc/.', '', _, A, _), A, ['/etc'])).
t(c('$find_file'('/etc', '', _, '\\etc', _), true)).
t(c('$find_file'('/etc', '', _, '/usr', _), fail)).
t(c(('$find_file'('a\\b', '', _, A, _), in_cwd('a/b', E), A == E), true)).
t(c(('$find_file'([bi_os_a, b], '', _, A, _), in_cwd('bi_os_a/b', E), A == E), true)).
t(c(('$find_file'('~bob/x', '', _, A, _), in_cwd('~bob/x', E), A == E), true)).
t(c(('$find_file'('~/bi_os_x', '', _, A, _), getenv('HOME', H),
     absolute_file_name(H, H1), atom_concat(H1, '/bi_os_x', E), A == E), true)).
t(c(('$find_file'('$HOME/bi_os_x', '', _, A, _), getenv('HOME', H),
     absolute_file_name(H, H1), atom_concat(H1, '/bi_os_x', E), A == E), true)).
t(c(('$find_file'('$BI_OS_UNSET_VARIABLE/y', '', _, A, _),
     in_cwd('$BI_OS_UNSET_VARIABLE/y', E), A == E), true)).
t(c('$find_file'(f(x), '', _, _, _), fail)).
t(c('$find_file'([a|_], '', _, _, _), fail)).
t(c('$find_file'(a, 1, _, _, _), error(type_error(atom, 1)))).

% --- File tests, times and deleting -----------------------------------------
t(c(exists_file('bi_os_f.pl'), true)).
t(c(exists_file('.'), fail)).
t(c(exists_file(bi_os_none), fail)).
t(c((long_name(L), exists_file(L)), fail)).
t(c((long_path(L), exists_file(L)), fail)).
t(c(exists_file(_), error(instantiation_error))).
t(c(exists_file(1), error(type_error(atom, 1)))).
t(c(exists_directory('.'), true)).
t(c(exists_directory('/'), true)).
t(c(exists_directory('bi_os_f.pl'), fail)).
t(c(exists_directory(bi_os_none), fail)).
t(c((long_name(L), exists_directory(L)), fail)).
t(c(exists_directory(f(x)), error(type_error(atom, f(x))))).
t(c((quoted_name(Q), exists_file(Q), time_file(Q, T), integer(T)), true)).
% A time in seconds since 1970 lies outside the small integers: boxed, not
% wrapped.
t(c((time_file('bi_os_f.pl', T), integer(T), T > 1600000000, T < 1 << 40), true)).
t(c(time_file(bi_os_none, _), error(existence_error(file, bi_os_none)))).
t(c(time_file('.', _), error(existence_error(file, '.')))).
t(c((long_name(L), catch(time_file(L, _), error(existence_error(file, L), _), true)), true)).
t(c(time_file(_, _), error(instantiation_error))).
t(c((delete_file(bi_os_del), \+ exists_file(bi_os_del)), true)).
t(c(delete_file(bi_os_none), error(existence_error(file, bi_os_none)))).
t(c(delete_file('.'), error(permission_error(delete, file, '.')))).
t(c((long_name(L), catch(delete_file(L), error(existence_error(file, L), _), true)), true)).
t(c(delete_file(7), error(type_error(atom, 7)))).

% --- The environment, arguments, clocks and the installation ----------------
t(c((getenv('HOME', H), atom(H)), true)).
t(c(getenv('BI_OS_SURELY_UNSET_VARIABLE', _), fail)).
t(c(getenv(_, _), error(instantiation_error))).
t(c(getenv(1, _), error(type_error(atom, 1)))).
t(c(current_prolog_flag(argv, L), L, [[]])).
t(c(set_prolog_flag(argv, [a]), error(permission_error(modify, flag, argv)))).
t(c('$unix_argv'(L), L, [[]])).
t(c('$flag_file'(_), fail)).
t(c(('$library_path'(P), ends_with(P, '/library')), true)).
t(c(('$time'(T), integer(T), T > 1600000000), true)).

% --- Argument checks of the natives ----------------------------------------
t(c('$unix_exit'(a), error(type_error(integer, a)))).
t(c('$unix_exit'(_), error(instantiation_error))).
t(c('$unix_exit'(1.5), error(type_error(integer, 1.5)))).
t(c('$unix_access'(1, 0), error(type_error(atom, 1)))).
t(c('$unix_access'(_, 0), error(instantiation_error))).
t(c('$unix_access'('.', x), error(type_error(integer, x)))).
t(c('$unix_access'('.', 0), true)).
t(c('$unix_access'('bi_os_f.pl', 4), true)).
t(c('$unix_access'(bi_os_none, 0), fail)).
t(c('$unix_access'('.', 99), fail)).
t(c('$unix_modified'(f(x), _), error(type_error(atom, f(x))))).
t(c('$unix_modified'('.', _), fail)).
t(c(('$window_title'(T, T), atom(T)), true)).
t(c('$window_title'(_, 3), error(type_error(atom, 3)))).
t(c('$window_title'(_, _), error(instantiation_error))).
t(c('$unix_cd'(not_the_directory, '.'), fail)).
t(c('$unix_cd'(_, 5), error(type_error(atom, 5)))).
t(c('$unix_cd'(_, bi_os_none), fail)).
t(c('$unix_getenv'(f(x), _), error(type_error(atom, f(x))))).
t(c('$unix_delete'(_), error(instantiation_error))).
t(c('$unix_delete'(bi_os_none), fail)).
