% library(aggregate): aggregate_all/3, which every module sees already.
:- module(aggregate, [aggregate_all/3]).
