# Compiles files into a quick-load file with the compile driver running
# inside the system, and stays quiet unless that fails:
#   cmake -DPROGRAM=tolvanec -DBOOT=qv.ql -DDRIVER=compile_native.pl
#     -DINPUTS=a.pl|b.pl -DOUT=x.ql -P compile_native.cmake
# With -DSEED=seed.ql it makes the boot file itself in two stages: SEED
# compiles the sources into OUT.stage1, which compiles them again into
# OUT, so that OUT is the new compiler's own output even when SEED's
# compiler is older. A missing SEED, one older than the files of
# -DENGINE_SHARED, or one that no longer runs on this engine, is first
# compiled by the host Prolog (-DHOST, -DHOST_DRIVER):
# the only time the host is needed. OUT is rewritten only when its bytes
# change.

string(REPLACE "|" ";" inputs "${INPUTS}")

function(native_compile boot out)
  execute_process(
    COMMAND ${PROGRAM} -b ${boot} -l ${DRIVER} -a ${inputs} ${out}
    INPUT_FILE /dev/null
    RESULT_VARIABLE status
    OUTPUT_VARIABLE output
    ERROR_VARIABLE output)
  set(native_status ${status} PARENT_SCOPE)
  set(native_output "${output}" PARENT_SCOPE)
  if(NOT status EQUAL 0)
    file(REMOVE ${out})
  endif()
endfunction()

function(host_compile out)
  if(NOT HOST)
    message(FATAL_ERROR "No boot file to start from (${out}) and no host Prolog: "
      "install swi-prolog-nox, or give TOLVANE_BOOT_SEED a boot file.")
  endif()
  message(STATUS "Bootstrapping ${out} on the host Prolog")
  get_filename_component(dir ${out} DIRECTORY)
  file(MAKE_DIRECTORY ${dir})
  execute_process(
    COMMAND ${HOST} ${HOST_DRIVER} -- ${inputs} ${out}
    RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    file(REMOVE ${out})
    message(FATAL_ERROR "The host Prolog could not compile ${out}")
  endif()
endfunction()

if(NOT DEFINED SEED)
  native_compile(${BOOT} ${OUT})
  if(NOT native_status EQUAL 0)
    message(FATAL_ERROR "Compiling ${OUT} failed (${native_status}):\n${native_output}")
  endif()
  return()
endif()

# The files whose meaning the engine shares with the compiled code (the
# instruction table, the quick-load format): a seed older than one of them
# is bootstrapped again when there is a host Prolog.
string(REPLACE "|" ";" engine_shared "${ENGINE_SHARED}")
set(stale FALSE)
foreach(f ${engine_shared})
  if(EXISTS ${SEED} AND ${f} IS_NEWER_THAN ${SEED})
    set(stale TRUE)
  endif()
endforeach()
if(NOT EXISTS ${SEED} OR (stale AND HOST))
  host_compile(${SEED})
endif()
native_compile(${SEED} ${OUT}.stage1)
if(NOT native_status EQUAL 0 AND HOST)
  message(STATUS "${SEED} does not compile the boot file on this engine:\n${native_output}")
  host_compile(${SEED})
  native_compile(${SEED} ${OUT}.stage1)
endif()
if(NOT native_status EQUAL 0)
  message(FATAL_ERROR "Compiling ${OUT}.stage1 with ${SEED} failed (${native_status}):\n${native_output}")
endif()
native_compile(${OUT}.stage1 ${OUT}.new)
if(NOT native_status EQUAL 0)
  message(FATAL_ERROR "Compiling ${OUT} with ${OUT}.stage1 failed (${native_status}):\n${native_output}")
endif()
# Unchanged bytes leave the file as it was, for what depends on it.
file(COPY_FILE ${OUT}.new ${OUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUT}.new)
