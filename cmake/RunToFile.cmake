# cmake -DPROGRAM=… -DARGUMENTS=… -DOUTPUT=… -P RunToFile.cmake: runs the program and writes what
# it prints to OUTPUT, failing when the program fails.
separate_arguments(arguments UNIX_COMMAND "${ARGUMENTS}")
execute_process(COMMAND ${PROGRAM} ${arguments}
  OUTPUT_FILE ${OUTPUT}.part
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  file(REMOVE ${OUTPUT}.part)
  message(FATAL_ERROR "${PROGRAM} ${ARGUMENTS} failed: ${result}")
endif()
file(RENAME ${OUTPUT}.part ${OUTPUT})
