% library(lists): the list predicates of the library, which every module
% sees already; loading this module makes them visible under its name too.
:- module(lists, [append/2, append/3, member/2, memberchk/2, reverse/2, select/3,
                  select/4, selectchk/3, last/2, nth0/3, nth1/3, nth0/4, nth1/4,
                  delete/3, subtract/3, intersection/3, union/3, list_to_set/2,
                  sum_list/2, sumlist/2, max_list/2, min_list/2, max_member/2,
                  min_member/2, numlist/3, permutation/2, flatten/2]).
