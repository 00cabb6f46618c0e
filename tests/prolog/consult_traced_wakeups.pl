% Goals woken by bindings, traced through the top level (no main/0;
% consult_traced_wakeups.in holds the queries and the answers at the
% ports): the check of a dif/2 is one step, shown as the dif/2 goal, in
% the box whose binding woke it; a call that its block declaration makes
% wait is suspended untraced and traced as any call when it wakes, in the
% box whose binding woke it. A woken goal that fails shows its box once.
