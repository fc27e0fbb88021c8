# Test and benchmark helpers shared by every component.
if(VELKORA_BUILD_TESTS)
  enable_testing()
  find_package(GTest REQUIRED)
  include(GoogleTest)
  # Every ctest name of the build is one a reader can copy into `ctest -R` in the next build
  # (cmake/check_test_names.cmake), and the check refuses each kind of name it exists for.
  add_test(NAME velkora-test-names
    COMMAND ${CMAKE_COMMAND} -DCTEST=${CMAKE_CTEST_COMMAND} -DBUILD_DIR=${CMAKE_BINARY_DIR}
      -P ${CMAKE_CURRENT_LIST_DIR}/check_test_names.cmake)
  add_test(NAME velkora-test-names-catches
    COMMAND ${CMAKE_COMMAND} -DCHECK=${CMAKE_CURRENT_LIST_DIR}/check_test_names.cmake
      -DWORK=${CMAKE_BINARY_DIR}/test-names-catches -P ${CMAKE_CURRENT_LIST_DIR}/check_test_names_catches.cmake)
  # Every C++ file of the tree against .clang-format (scripts/check-format, `make lint`), and the
  # check itself in a scratch repository: it refuses an unformatted line and includes out of the
  # layers' order anywhere, and passes a formatted tree.
  find_program(VELKORA_CLANG_FORMAT NAMES clang-format-14 clang-format)
  set(format_env "CLANG_FORMAT=${VELKORA_CLANG_FORMAT}")
  add_test(NAME velkora-format COMMAND /usr/bin/python3 scripts/check-format
    WORKING_DIRECTORY ${CMAKE_SOURCE_DIR})
  add_test(NAME velkora-format-catches
    COMMAND /usr/bin/python3 scripts/tests/check_format_test.py ${CMAKE_SOURCE_DIR}
      ${CMAKE_BINARY_DIR}/format-catches
    WORKING_DIRECTORY ${CMAKE_SOURCE_DIR})
  set_tests_properties(velkora-format velkora-format-catches PROPERTIES
    ENVIRONMENT "${format_env}" LABELS lint SKIP_RETURN_CODE 77)
endif()
if(VELKORA_BUILD_BENCH)
  find_package(benchmark REQUIRED)
endif()

# velkora_name_build_tree(<target>)
# A test, benchmark or tool of the build finds PDFium, the recognition models, the fonts and the
# pixel module where the build keeps them: it sets VELKORA_BUILD_TREE before main, unless its
# caller set it.
function(velkora_name_build_tree target)
  target_sources(${target} PRIVATE ${VELKORA_SOURCE_ROOT}/cmake/build_tree_setting.cpp)
  target_compile_definitions(${target} PRIVATE VELKORA_BUILD_TREE_DIR="${VELKORA_BUILD_TREE}")
endfunction()

# velkora_add_gtest(<name> SOURCES <files...> LIBS <targets...> [PROPERTIES <ctest properties...>])
# One GoogleTest program; each test case becomes a ctest test, with the properties given (for
# tests that need long: LABELS, TIMEOUT). A parameterised case is listed by the name its
# INSTANTIATE_TEST_SUITE_P gives it (`Files/QpdfFixture.Reads/classic`), never with its printed
# value, which may hold addresses; velkora-test-names refuses a name that is only an index.
function(velkora_add_gtest name)
  if(NOT VELKORA_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;PROPERTIES" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} velkora-test-support GTest::gmock GTest::gtest_main)
  velkora_set_warnings(${name})
  velkora_name_build_tree(${name})
  set_property(GLOBAL APPEND PROPERTY VELKORA_TEST_PROGRAMS ${name})
  # Tests find committed fixtures and the vendor folder from the source root.
  target_compile_definitions(${name} PRIVATE VELKORA_SOURCE_ROOT_DIR="${VELKORA_SOURCE_ROOT}")
  if(ARG_PROPERTIES)
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES PROPERTIES ${ARG_PROPERTIES})
  else()
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES)
  endif()
endfunction()

# velkora_add_bench(<name> SOURCES <files...> LIBS <targets...>)
# A Google Benchmark program; `make bench` runs every program registered here.
function(velkora_add_bench name)
  if(NOT VELKORA_BUILD_BENCH)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} velkora-test-support benchmark::benchmark)
  velkora_set_warnings(${name})
  velkora_name_build_tree(${name})
  set_property(GLOBAL APPEND PROPERTY VELKORA_BENCHMARKS ${name})
endfunction()

# velkora_add_fixture_script(<target> SCRIPT <script.py> FOLDER <dir> COMMENT <text>
#                            [STAMP <file name>] [DEPENDS <files...>])
# Test or benchmark inputs made at build time by `/usr/bin/python3 <script> <folder>` (Debian's
# Python, which has reportlab and fontTools), again whenever the script changes; <target> stands
# for them. A stamp file in the folder (fixtures.stamp unless named) marks them as made.
function(velkora_add_fixture_script target)
  cmake_parse_arguments(ARG "" "SCRIPT;FOLDER;COMMENT;STAMP" "DEPENDS" ${ARGN})
  if(NOT ARG_STAMP)
    set(ARG_STAMP fixtures.stamp)
  endif()
  set(stamp ${ARG_FOLDER}/${ARG_STAMP})
  add_custom_command(
    OUTPUT ${stamp}
    COMMAND /usr/bin/python3 ${ARG_SCRIPT} ${ARG_FOLDER}
    COMMAND ${CMAKE_COMMAND} -E touch ${stamp}
    DEPENDS ${ARG_SCRIPT} ${ARG_DEPENDS}
    COMMENT "${ARG_COMMENT}"
    VERBATIM)
  add_custom_target(${target} DEPENDS ${stamp})
endfunction()

# velkora_add_fuzzer(<name> SOURCES <files...> LIBS <targets...> CORPUS <dir>
#                    [DEFINITIONS <definitions...>])
# A libFuzzer program, built only in fuzz builds (VELKORA_FUZZ, clang); `make test-fuzz` runs every
# program registered here from its seed corpus <dir>.
function(velkora_add_fuzzer name)
  if(NOT VELKORA_FUZZ)
    return()
  endif()
  cmake_parse_arguments(ARG "" "CORPUS" "SOURCES;LIBS;DEFINITIONS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS})
  target_compile_definitions(${name} PRIVATE ${ARG_DEFINITIONS})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  set_property(GLOBAL APPEND PROPERTY VELKORA_FUZZERS "$<TARGET_FILE:${name}> ${ARG_CORPUS}")
  set_property(GLOBAL APPEND PROPERTY VELKORA_FUZZER_TARGETS ${name})
endfunction()
