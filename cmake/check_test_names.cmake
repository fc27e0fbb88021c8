# Refuses ctest names that a reader cannot copy into `ctest -R` from one run to the next: a
# parameter's printed value (`# GetParam() = …`, `TypeParam = …`), the bytes or address of a
# parameter (`N-byte object <…>`, `0x` and six hex digits or more), and a parameterised case known
# only by its index (`…/3`), which names no file, producer or mode. Each refused name is printed.
#
#   cmake -DCTEST=<ctest> -DBUILD_DIR=<dir> -P check_test_names.cmake   (the build's own tests)
#   cmake -DLISTING=<file> -P check_test_names.cmake                     (a saved `ctest -N`)

if(DEFINED LISTING)
  file(READ ${LISTING} listing)
else()
  execute_process(COMMAND ${CTEST} -N WORKING_DIRECTORY ${BUILD_DIR}
    OUTPUT_VARIABLE listing RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "ctest -N failed in ${BUILD_DIR}")
  endif()
endif()

string(REPLACE ";" "\\;" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
set(names 0)
set(refused "")
foreach(line IN LISTS lines)
  if(NOT line MATCHES "^ *Test +#[0-9]+: (.*)$")
    continue()
  endif()
  set(name "${CMAKE_MATCH_1}")
  math(EXPR names "${names} + 1")
  if(name MATCHES "GetParam\\(\\)|TypeParam|0x[0-9a-fA-F][0-9a-fA-F][0-9a-fA-F][0-9a-fA-F][0-9a-fA-F][0-9a-fA-F]+|-byte object|/[0-9]+$")
    string(APPEND refused "  ${name}\n")
  endif()
endforeach()

if(names EQUAL 0)
  message(FATAL_ERROR "no test names read")
endif()
if(refused)
  # Printed as they stand: an error message would wrap them.
  message(NOTICE "test names that change between builds or name a case by its index:\n${refused}")
  message(FATAL_ERROR "give each INSTANTIATE_TEST_SUITE_P above a name generator "
    "(velkora-test-support/test_names.hpp)")
endif()
message(STATUS "${names} test names, each one that a reader can run")
