# Compiles the same files into a quick-load file twice, on the host Prolog
# and inside the system, and fails unless the two are byte for byte the
# same: cmake -DPROGRAM=tolvanec -DBOOT=qv.ql -DHOST=swipl
# -DHOST_DRIVER=compile_file.pl -DNATIVE_DRIVER=compile_native.pl
# -DINPUTS=a.pl|b.pl -DOUT=stem -P run_self_compile.cmake

string(REPLACE "|" ";" inputs "${INPUTS}")

execute_process(
  COMMAND ${HOST} ${HOST_DRIVER} -- ${inputs} ${OUT}.host.ql
  RESULT_VARIABLE host_status
  ERROR_VARIABLE host_err
  TIMEOUT 850)
if(NOT host_status EQUAL 0)
  message(FATAL_ERROR "the host driver failed (${host_status}):\n${host_err}")
endif()

execute_process(
  COMMAND ${PROGRAM} -b ${BOOT} -l ${NATIVE_DRIVER} -a ${inputs} ${OUT}.native.ql
  INPUT_FILE /dev/null
  RESULT_VARIABLE native_status
  OUTPUT_VARIABLE native_out
  ERROR_VARIABLE native_err
  TIMEOUT 850)
if(NOT native_status EQUAL 0)
  message(FATAL_ERROR "the system's driver failed (${native_status}):\n${native_out}${native_err}")
endif()

execute_process(
  COMMAND ${CMAKE_COMMAND} -E compare_files ${OUT}.host.ql ${OUT}.native.ql
  RESULT_VARIABLE differ)
if(NOT differ EQUAL 0)
  message(FATAL_ERROR "${OUT}.host.ql and ${OUT}.native.ql differ")
endif()
