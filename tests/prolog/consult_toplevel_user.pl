% The top level with the compiler (no main/0; the queries are in
% consult_toplevel_user.in): clauses typed at [user] until the end of
% the input, listing/1 of them and of a consulted file's clauses, and a
% query that switches the debugger off, which runs untraced.
