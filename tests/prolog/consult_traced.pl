% The debugger through the top level (no main/0; consult_traced.in holds
% the queries and the answers at the ports). A file consulted while the
% debugger is on is stepped through clause by clause: the call, exit,
% redo, fail and exception ports with invocation numbers and depths; skip,
% retry and fail answers; a goal woken by freeze/2 inside the box whose
% binding woke it; a spypoint in debug mode, where leap goes on to the
% next one. The top level's own work (reading, consulting, answers) is
% not traced.
