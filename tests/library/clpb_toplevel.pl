% library(clpb) at the top level: the answers show the constraints left.
:- use_module(library(clpb)).
