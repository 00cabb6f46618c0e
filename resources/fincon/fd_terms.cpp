// The kernel's view of the engine space.
#include "fd_terms.h"

unsigned char* fd_space_base = nullptr;
