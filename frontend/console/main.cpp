// The console program.
#include "engine/startup.h"

int main(int argc, char** argv) { engine_main(argc, argv); }
