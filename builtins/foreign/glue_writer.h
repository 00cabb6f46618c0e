// The glue generator and the link step.
#ifndef TOLVANE_BUILTINS_FOREIGN_GLUE_WRITER_H
#define TOLVANE_BUILTINS_FOREIGN_GLUE_WRITER_H

#include "engine/records.h"

// $prepare_foreign_resource(Name, File, Append, CFuns, Specs, Init, Deinit)
int bip_prepare_foreign_resource(worker* w);
// $prepare_resource_table(Names, File, Append)
int bip_prepare_resource_table(worker* w);
// $link_foreign_resource(Check, Resource, Name2, CFiles, Objects, Libraries)
int bip_link_foreign_resource(worker* w);

#endif
