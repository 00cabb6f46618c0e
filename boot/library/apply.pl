% library(apply): maplist/2..7, foldl/4..6, include/3, exclude/3 and
% partition/4, which every module sees already.
:- module(apply, [maplist/2, maplist/3, maplist/4, maplist/5, maplist/6, maplist/7,
                  foldl/4, foldl/5, foldl/6, include/3, exclude/3, partition/4]).
