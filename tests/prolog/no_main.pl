% A program without main/0 starts the interactive top level, which reads
% its queries from standard input (here a file: no prompts) and sees the
% program's predicates; the end of the input ends the run as a success.

helper(1).
helper(2).
