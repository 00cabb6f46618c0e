# Runs one compiled Prolog test: cmake -DPROGRAM=... -DQL=... -DSTATUS=...
# -DEXPECTED=path/NAME [-DPARTS=out] [-DCONSULT=file] -P run_prolog_test.cmake
# CONSULT is handed to the program after -a (the file a driver consults).

# Standard input is NAME.in where there is one.
set(input "")
if(EXISTS ${EXPECTED}.in)
  set(input INPUT_FILE ${EXPECTED}.in)
endif()

set(args "")
if(DEFINED CONSULT)
  set(args -a ${CONSULT})
endif()

execute_process(
  COMMAND ${PROGRAM} -b ${QL} ${args}
  ${input}
  RESULT_VARIABLE status
  OUTPUT_VARIABLE out
  ERROR_VARIABLE err
  TIMEOUT 280)

set(failed "")
set(label_out "output")
set(label_err "error")
if(NOT "${status}" STREQUAL "${STATUS}")
  string(APPEND failed "exit status ${status}, expected ${STATUS}\n")
endif()
# PARTS: the outputs to compare (out, err), both unless given.
if(NOT DEFINED PARTS)
  set(PARTS out err)
endif()
foreach(part ${PARTS})
  if(EXISTS ${EXPECTED}.${part})
    file(READ ${EXPECTED}.${part} want)
    if(NOT "${${part}}" STREQUAL "${want}")
      string(APPEND failed "standard ${label_${part}} differs from ${EXPECTED}.${part}:\n--- got\n${${part}}--- expected\n${want}")
    endif()
  endif()
endforeach()
if(failed)
  message(FATAL_ERROR "${failed}--- standard output\n${out}--- standard error\n${err}")
endif()
