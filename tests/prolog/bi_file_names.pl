% Parts of file names: file_base_name/2, file_directory_name/2 and
% file_name_extension/3, from the text alone.

main :- cases.

t(c(file_base_name('/a/b/c.pl', B), B, ['c.pl'])).
t(c(file_directory_name('/a/b/c.pl', D), D, ['/a/b'])).
t(c(file_base_name(c, B), B, [c])).
t(c(file_directory_name(c, D), D, ['.'])).
t(c(file_directory_name('/c', D), D, ['/'])).
t(c(file_base_name('/a/b/', B), B, [b])).
t(c(file_directory_name('/a/b/', D), D, ['/a'])).
t(c(file_directory_name('a//b', D), D, [a])).
t(c(file_base_name(/, B), B, [/])).
t(c(file_directory_name(/, D), D, [/])).
t(c(file_base_name('', B), B, [''])).
t(c(file_directory_name('', D), D, ['.'])).
t(c(file_base_name(_, _), error(instantiation_error))).
t(c(file_base_name(f(x), _), error(type_error(atom, f(x))))).
t(c(file_name_extension(B, E, 'foo.pl'), B-E, [foo-pl])).
t(c(file_name_extension(B, E, foo), B-E, [foo-''])).
t(c(file_name_extension(B, E, 'a/b.c.d'), B-E, ['a/b.c'-d])).
t(c(file_name_extension(B, E, 'a.b/c'), B-E, ['a.b/c'-''])).
t(c(file_name_extension(B, E, '.bashrc'), B-E, [''-bashrc])).
t(c(file_name_extension(B, pl, 'foo.pl'), B, [foo])).
t(c(file_name_extension(B, '.pl', 'foo.pl'), B, [foo])).
t(c(file_name_extension(_, txt, 'foo.pl'), fail)).
t(c(file_name_extension(foo, pl, N), N, ['foo.pl'])).
t(c(file_name_extension(foo, '.pl', N), N, ['foo.pl'])).
t(c(file_name_extension('foo.pl', pl, N), N, ['foo.pl'])).
t(c(file_name_extension(foo, '', N), N, [foo])).
t(c(file_name_extension(_, pl, _), error(instantiation_error))).
