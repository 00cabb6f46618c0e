% library(assoc): association lists as AVL trees, which every module sees
% already.
:- module(assoc, [empty_assoc/1, get_assoc/3, put_assoc/4, list_to_assoc/2,
                  assoc_to_list/2, assoc_to_keys/2, assoc_to_values/2]).
