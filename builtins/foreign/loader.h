// The foreign resource loader and the names of a resource.
#ifndef TOLVANE_BUILTINS_FOREIGN_LOADER_H
#define TOLVANE_BUILTINS_FOREIGN_LOADER_H

#include <string>

#include "engine/records.h"

// $load_foreign_resource(File, Module, Value) and
// $unload_foreign_resource(File, Module, Value).
int bip_load_foreign_resource(worker* w);
int bip_unload_foreign_resource(worker* w);

// The part of a file name after its last slash ('\' counts as one).
std::string path_base_name(const char* file);
// The base name itself when it is all letters, digits and '_', else "_0x"
// and two upper-case hexadecimal digits for every byte of it.
std::string resource_c_name(const std::string& base);

unsigned loaded_resource_count();
// Whether a base name is among the program's pre-linked resources.
bool resource_prelinked(const std::string& base);

#endif
