% Modules through the top level (no main/0; the queries are in
% consult_toplevel_modules.in): consult a module file, call what it
% exports, a qualified private predicate, and a library module's.
