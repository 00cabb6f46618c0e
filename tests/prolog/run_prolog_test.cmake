# Runs one compiled Prolog test: cmake -DPROGRAM=... -DQL=... -DSTATUS=...
# -DEXPECTED=path/NAME [-DPARTS=out] [-DCONSULT=file] [-DSETTINGS=NAME=value,...]
# -P run_prolog_test.cmake
# CONSULT is the source file the run consults first (-l).
# SETTINGS are put in the program's environment (torture mode runs the same
# tests with GCTORTURE set).

# Standard input is NAME.in where there is one.
set(input "")
if(EXISTS ${EXPECTED}.in)
  set(input INPUT_FILE ${EXPECTED}.in)
endif()

set(args "")
if(DEFINED CONSULT)
  set(args -l ${CONSULT})
endif()

set(launcher "")
if(SETTINGS)
  string(REPLACE "," ";" settings "${SETTINGS}")
  set(launcher ${CMAKE_COMMAND} -E env ${settings})
endif()

execute_process(
  COMMAND ${launcher} ${PROGRAM} -b ${QL} ${args}
  ${input}
  RESULT_VARIABLE status
  OUTPUT_VARIABLE out
  ERROR_VARIABLE err
  TIMEOUT 280)

# The names of fresh variables (_123) follow heap addresses, which any
# change to the code that runs before them moves. Outputs that differ are
# compared again with each such name replaced, in order of first
# appearance, by a numbered one, so sharing still counts but addresses
# do not.
function(rename_fresh_variables text result)
  set(t " ${text} ")
  # Brackets and semicolons mean something in a CMake list: the names are
  # collected from a copy without them.
  string(REPLACE "[" " " scan "${t}")
  string(REPLACE "]" " " scan "${scan}")
  string(REPLACE ";" " " scan "${scan}")
  string(REGEX MATCHALL "[^A-Za-z0-9_]_[0-9]+" found "${scan}")
  set(names "")
  foreach(f ${found})
    string(SUBSTRING "${f}" 1 -1 name)
    list(APPEND names ${name})
  endforeach()
  list(REMOVE_DUPLICATES names)
  set(i 0)
  foreach(name ${names})
    math(EXPR i "${i} + 1")
    # Twice, since a match takes the character after it.
    foreach(pass 1 2)
      string(REGEX REPLACE "([^A-Za-z0-9_])${name}([^0-9])" "\\1@V${i}@\\2" t "${t}")
    endforeach()
  endforeach()
  set(${result} "${t}" PARENT_SCOPE)
endfunction()

# A compiled program's messages name its source files by the paths it was
# compiled from: the test folder is left out of them, so that the expected
# text holds in any checkout.
get_filename_component(test_dir ${EXPECTED} DIRECTORY)
string(REPLACE "${test_dir}/" "" err "${err}")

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
    set(same FALSE)
    if("${${part}}" STREQUAL "${want}")
      set(same TRUE)
    else()
      rename_fresh_variables("${${part}}" got_renamed)
      rename_fresh_variables("${want}" want_renamed)
      if("${got_renamed}" STREQUAL "${want_renamed}")
        set(same TRUE)
      endif()
    endif()
    if(NOT same)
      string(APPEND failed "standard ${label_${part}} differs from ${EXPECTED}.${part}:\n--- got\n${${part}}--- expected\n${want}")
    endif()
  endif()
endforeach()
if(failed)
  message(FATAL_ERROR "${failed}--- standard output\n${out}--- standard error\n${err}")
endif()
