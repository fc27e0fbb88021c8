# cmake -DLINKS=… [-DBACKEND=…] -P check_layer_links.cmake: fails when a layer of the back end links
# a layer that is not below it, when a layer's own tests link more of the back end than that layer,
# when the ground floor links a feature component (anything of ours but error propagation, JSON, the
# loaded libraries, text and the HTTP client), or when the document layer links the assistant, the
# comparison or recognition, or when the HTTP client links more of ours than error propagation, the
# loaded libraries, JSON and text; and, for every test program, benchmark and layer's test helpers
# (the targets with a level line), when it links a layer or test helpers above the layer whose
# folder holds it, when a layer links test helpers, or when a test or benchmark names a folder of
# test helpers among its include folders instead of linking that layer's test support (and a test
# support any folder but its own). LINKS is the file the build writes: "<target>: <LINK_LIBRARIES>"
# lines, and for the targets with a level "level <target>: <layer folder>" and "includes <target>:
# <include folders>" lines; BACKEND is the back end's folder, which the include folders name. Each
# offence is printed, as "<rule>: <target>: <library or folder>", on a line of its own.

cmake_policy(SET CMP0057 NEW)

set(layers velkora-app-base velkora-documents velkora-work velkora-app)
set(below_velkora-app-base "")
set(below_velkora-documents velkora-app-base)
set(below_velkora-work velkora-app-base velkora-documents)
set(below_velkora-app velkora-app-base velkora-documents velkora-work)
set(checked velkora-app-base velkora-documents velkora-work velkora-app velkora-app-base-tests
            velkora-documents-tests velkora-work-tests velkora-http)
# Each layer's own tests link that layer and those below it.
set(below_velkora-app-base-tests velkora-app-base)
set(rule_velkora-app-base-tests "the ground floor's tests linking more than the ground floor")
set(below_velkora-documents-tests velkora-app-base velkora-documents)
set(rule_velkora-documents-tests "the document layer's tests linking more than the document layer")
set(below_velkora-work-tests velkora-app-base velkora-documents velkora-work)
set(rule_velkora-work-tests "the work layer's tests linking more than the work layer")
set(below_velkora-http "")
set(rule_velkora-http "the HTTP client linking more than the loaded libraries")
set(layer_rule "a layer linking one that is not below it")
# The levels of the back end, lowest first: a layer, its test helpers and the tests and
# benchmarks of its folder stand on that layer; the shell on all of them.
set(levels app-base documents work app shell)
set(test_supports velkora-app-base-test-support velkora-documents-test-support velkora-work-test-support
                  velkora-app-test-support)
set(above_level_rule "a test, benchmark or test support linking above its layer")
set(support_in_layer_rule "a layer linking the helpers of its tests")
set(bare_folder_rule "a folder of test helpers named instead of linked")
# The components each layer may not link, and the rule's name.
set(ground_floor_components velkora-expected velkora-json velkora-dynlib velkora-text velkora-http)
# What a build links into every target of its own (ThreadSanitizer's serial TBB), no component.
set(build_wide_libraries velkora-tsan-serial-tbb)
set(ground_floor_rule "a feature component in the ground floor")
set(document_layer_refused velkora-ai velkora-compare velkora-ocr ostrel-ocr ostrel-ocr-core)
set(document_layer_rule "the assistant, comparison or recognition in the document layer")
set(http_client_components velkora-expected velkora-dynlib velkora-json velkora-text)

# Whether `library` is a component the layer `target` may not link; its rule in `rule_out`.
function(refused_component target library rule_out)
  set(${rule_out} "" PARENT_SCOPE)
  if(target STREQUAL "velkora-app-base" AND library MATCHES "^(velkora|ostrel)-"
     AND NOT library IN_LIST layers AND NOT library IN_LIST ground_floor_components
     AND NOT library IN_LIST build_wide_libraries)
    set(${rule_out} "${ground_floor_rule}" PARENT_SCOPE)
  elseif(target STREQUAL "velkora-documents" AND library IN_LIST document_layer_refused)
    set(${rule_out} "${document_layer_rule}" PARENT_SCOPE)
  elseif(target STREQUAL "velkora-http" AND library MATCHES "^(velkora|ostrel)-"
         AND NOT library IN_LIST layers AND NOT library IN_LIST http_client_components
         AND NOT library IN_LIST build_wide_libraries)
    set(${rule_out} "${rule_velkora-http}" PARENT_SCOPE)
  endif()
endfunction()

# The level of a layer folder ("app") or of a library of ours that is a level's (velkora-app,
# velkora-app-test-support), -1 for any other.
function(level_of name out)
  string(REGEX REPLACE "^velkora-(.+)-test-support$" "\\1" name "${name}")
  string(REGEX REPLACE "^velkora-" "" name "${name}")
  list(FIND levels "${name}" index)
  set(${out} ${index} PARENT_SCOPE)
endfunction()

# The rules of a target with a level: what it links and its include folders.
macro(check_leveled target libraries)
  level_of(${level_${target}} own)
  string(REPLACE "," ";" linked "${libraries}")
  foreach(library IN LISTS linked)
    level_of(${library} other)
    if(NOT other EQUAL -1 AND other GREATER own)
      message(NOTICE "${above_level_rule}: ${target}: ${library}")
      math(EXPR offences "${offences} + 1")
    endif()
  endforeach()
  foreach(folder IN LISTS includes_${target})
    string(FIND "${folder}/" "${BACKEND}/" at)
    set(inside "")
    if(BACKEND AND at EQUAL 0)
      string(LENGTH "${BACKEND}/" prefix)
      string(SUBSTRING "${folder}/" ${prefix} -1 inside)
    endif()
    if(inside MATCHES "^([^/]+)/tests/+$")
      if(NOT target STREQUAL "velkora-${CMAKE_MATCH_1}-test-support")
        message(NOTICE "${bare_folder_rule}: ${target}: ${folder}")
        math(EXPR offences "${offences} + 1")
      endif()
    endif()
  endforeach()
endmacro()

file(STRINGS "${LINKS}" lines)
set(offences 0)
set(seen "")
set(leveled "")
foreach(line IN LISTS lines)
  if(line MATCHES "^level ([^:]+): (.*)$")
    set(level_${CMAKE_MATCH_1} "${CMAKE_MATCH_2}")
    list(APPEND leveled ${CMAKE_MATCH_1})
  elseif(line MATCHES "^includes ([^:]+): (.*)$")
    string(REPLACE "," ";" includes_${CMAKE_MATCH_1} "${CMAKE_MATCH_2}")
  endif()
endforeach()
foreach(line IN LISTS lines)
  if(line MATCHES "^(level|includes) " OR NOT line MATCHES "^([^:]+): (.*)$")
    continue()
  endif()
  set(target "${CMAKE_MATCH_1}")
  set(libraries "${CMAKE_MATCH_2}")
  if(target IN_LIST leveled)
    check_leveled(${target} "${libraries}")
  endif()
  if(NOT target IN_LIST checked)
    continue()
  endif()
  list(APPEND seen ${target})
  if(DEFINED rule_${target})
    set(rule "${rule_${target}}")
  else()
    set(rule "${layer_rule}")
  endif()
  string(REPLACE "," ";" libraries "${libraries}")
  foreach(library IN LISTS libraries)
    if(library IN_LIST layers AND NOT library IN_LIST below_${target})
      message(NOTICE "${rule}: ${target}: ${library}")
      math(EXPR offences "${offences} + 1")
    endif()
    if(target IN_LIST layers AND library IN_LIST test_supports)
      message(NOTICE "${support_in_layer_rule}: ${target}: ${library}")
      math(EXPR offences "${offences} + 1")
    endif()
    refused_component(${target} ${library} component_rule)
    if(component_rule)
      message(NOTICE "${component_rule}: ${target}: ${library}")
      math(EXPR offences "${offences} + 1")
    endif()
  endforeach()
endforeach()

foreach(target IN LISTS checked)
  if(NOT target IN_LIST seen)
    message(NOTICE "a target missing from the links: ${target}")
    math(EXPR offences "${offences} + 1")
  endif()
endforeach()
if(offences GREATER 0)
  message(FATAL_ERROR "layering broken: ${offences} lines above")
endif()
list(LENGTH seen count)
list(LENGTH leveled leveled_count)
message(STATUS "${count} layers and layer tests checked, and ${leveled_count} tests, benchmarks and test supports by their layer")
