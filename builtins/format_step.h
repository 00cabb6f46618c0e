// The plain part of format/2,3 done natively.
#ifndef TOLVANE_BUILTINS_FORMAT_STEP_H
#define TOLVANE_BUILTINS_FORMAT_STEP_H

#include "engine/records.h"

// $format_step(+Stream, +Format, +Pos, +Args, -Letter, -Numeric, -Pos1,
// -Args1): writes the format text Format (an atom or a code list) from
// Pos, taking arguments from Args, up to the first directive it leaves to
// the Prolog side: ~p (which may call portray/1), one that takes its
// count from an argument (~*), one whose argument is missing or of the
// wrong kind, and a ~w or ~q whose term the native writer leaves to the
// Prolog one. That directive comes back as Letter and Numeric (default, star,
// or an integer), with the text after it as Pos1 and the arguments not
// yet taken as Args1; Letter is 0 when the text is done. Pos is Format
// itself at the start, where the whole text is checked first: the step
// fails, writing nothing, for a text with column stops (~| ~+) or with
// anything the Prolog side would report as an error.
int bip_format_step(worker* w);
// $format_sink(+Sink, +Format, +Args): format/3 to a text sink (atom(A),
// codes(Cs), chars(Cs)) done wholly here, for a text that the step runs
// to its end with no directive left to the Prolog side and Args a proper
// list that it uses up. Fails, with nothing written anywhere, for all
// else, which the Prolog side then does from the start; also when the
// text does not unify with the sink's argument.
int bip_format_sink(worker* w);

#endif
