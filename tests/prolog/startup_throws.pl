% boot/0 whose exception reaches the top: exit status 254.
boot :- '$unwind_stack'(ball).
