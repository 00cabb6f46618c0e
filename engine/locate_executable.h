// Finding the running executable's path.
#ifndef TOLVANE_ENGINE_LOCATE_EXECUTABLE_H
#define TOLVANE_ENGINE_LOCATE_EXECUTABLE_H


// Fills buffer (4096 bytes) with the running program's path; reports
// "NAME: MESSAGE" and exits with 1 when it cannot be found.
void locate_executable(const char* name, char* buffer, const char* message);

#endif
