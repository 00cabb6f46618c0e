% library(lists): the list predicates of the library, which every module
% sees already; loading this module makes them visible under its name too.
:- module(lists, [append/3, member/2, memberchk/2, reverse/2, select/3,
                  last/2, nth0/3, nth1/3]).
