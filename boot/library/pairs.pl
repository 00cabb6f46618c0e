% library(pairs): key-value pairs, which every module sees already.
:- module(pairs, [pairs_keys_values/3, pairs_keys/2, pairs_values/2]).
