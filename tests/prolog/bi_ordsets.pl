% Ordered sets and association lists (AVL trees).

main :- cases.

t(c(list_to_ord_set([c, a, b, a], S), S, [[a, b, c]])).
t(c(ord_union([a, c], [b, c, d], S), S, [[a, b, c, d]])).
t(c(ord_union([], [a], S), S, [[a]])).
t(c(ord_union([[c], [a, b], [b]], S), S, [[a, b, c]])).
t(c(ord_subtract([a, b, c, d], [b, d, e], S), S, [[a, c]])).
t(c(ord_intersection([a, b, c], [b, c, d], S), S, [[b, c]])).
t(c(ord_intersection([a], [], S), S, [[]])).
t(c(ord_memberchk(b, [a, b, c]), true)).
t(c(ord_memberchk(bb, [a, b, c]), fail)).
t(c(ord_memberchk(z, [a, b, c]), fail)).
t(c(ord_insert([a, c], b, S), S, [[a, b, c]])).
t(c(ord_add_element([a, c], c, S), S, [[a, c]])).
t(c(ord_add_element([a, c], d, S), S, [[a, c, d]])).
t(c(ord_del_element([a, b, c], b, S), S, [[a, c]])).
t(c(ord_del_element([a, c], b, S), S, [[a, c]])).
t(c(ord_subset([a, c], [a, b, c]), true)).
t(c(ord_subset([a, d], [a, b, c]), fail)).
t(c(ord_subset([], []), true)).
t(c((empty_assoc(A), get_assoc(a, A, _)), fail)).
t(c((list_to_assoc([b-2, a-1, c-3], A), get_assoc(b, A, V)), V, [2])).
t(c((list_to_assoc([b-2, a-1], A), put_assoc(a, A, 9, A1), assoc_to_list(A1, L)), L, [[a-9, b-2]])).
t(c((list_to_assoc([b-2, a-1, c-3], A), assoc_to_keys(A, K), assoc_to_values(A, V)), K-V,
    [[a, b, c]-[1, 2, 3]])).
t(c(list_to_assoc([a-1, a-2], _), error(domain_error(unique_key_pairs, [a-1, a-2])))).
t(c(list_to_assoc([a], _), error(type_error(pair, a)))).
t(c(list_to_assoc(_, _), error(instantiation_error))).
% Keys inserted in order stay balanced: 1023 of them make a tree of
% height 10, and every key is found.
t(c((numlist(1, 1023, Ks), insert_all(Ks, A), height(A, H),
     \+ ( member(K, Ks), \+ get_assoc(K, A, K) ), assoc_to_keys(A, Ks)), H, [10])).

insert_all(Ks, A) :- empty_assoc(A0), insert_all(Ks, A0, A).
insert_all([], A, A).
insert_all([K|Ks], A0, A) :- put_assoc(K, A0, K, A1), insert_all(Ks, A1, A).

height(t, 0).
height(t(_, _, _, L, R), H) :-
    height(L, HL), height(R, HR), H is max(HL, HR) + 1.
