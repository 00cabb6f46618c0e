% library(ordsets): ordered sets, which every module sees already.
:- module(ordsets, [list_to_ord_set/2, ord_union/2, ord_union/3, ord_subtract/3,
                    ord_intersection/3, ord_memberchk/2, ord_insert/3,
                    ord_add_element/3, ord_del_element/3, ord_subset/2]).
