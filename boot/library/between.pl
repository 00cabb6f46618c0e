% library(between): integer ranges.
:- module(between, [between/3, succ/2, plus/3]).
