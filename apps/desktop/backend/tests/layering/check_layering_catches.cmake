# cmake -DSOURCE_ROOT=… -DWORK=… -P check_layering_catches.cmake: the layering check run over small
# trees, each holding one copy of a real file of the project. A copy put where its layer forbids
# it must fail the check under its rule; the same file where it belongs must pass.

set(check ${CMAKE_CURRENT_LIST_DIR}/check_layering.cmake)
# Each case: the file copied, where the copy goes, and the rule's name or "pass".
set(cases
  "components/velkora-pdfium/src/binding.cpp|components/velkora-pdf/src/binding.cpp|PDFium functions outside velkora-pdfium"
  "components/velkora-pdfium/src/binding.cpp|components/velkora-pdfium/src/binding.cpp|pass"
  "components/ostrel-ocr-core/src/core/inference/ort_session.hpp|apps/desktop/backend/src/ort_session.hpp|ONNX Runtime outside the OCR components"
  "components/ostrel-ocr-core/src/core/inference/ort_session.hpp|components/velkora-ocr/src/ort_session.hpp|pass"
  "apps/desktop/backend/documents/src/documents/page_renders.cpp|components/velkora-pdfmd/src/page_renders.cpp|a back-end header in a component"
  "apps/desktop/backend/documents/src/documents/page_renders.cpp|apps/desktop/backend/documents/src/page_renders.cpp|pass"
  "apps/desktop/backend/documents/include/velkora/documents/page_address.hpp|components/velkora-pdfium/include/velkora-pdfium/page_address.hpp|the window's addresses in velkora-pdfium"
  "apps/desktop/backend/documents/src/documents/page_address.cpp|components/velkora-pdfium/src/page_address.cpp|the window's addresses in velkora-pdfium")

set(failures "")
set(index 0)
foreach(case IN LISTS cases)
  string(REPLACE "|" ";" parts "${case}")
  list(GET parts 0 from)
  list(GET parts 1 to)
  list(GET parts 2 expected)
  math(EXPR index "${index} + 1")
  set(tree ${WORK}/case-${index})
  file(REMOVE_RECURSE ${tree})
  get_filename_component(folder ${tree}/${to} DIRECTORY)
  file(MAKE_DIRECTORY ${folder})
  file(COPY_FILE ${SOURCE_ROOT}/${from} ${tree}/${to})
  execute_process(COMMAND ${CMAKE_COMMAND} -DSOURCE_ROOT=${tree} -P ${check}
    RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(expected STREQUAL "pass")
    if(NOT result EQUAL 0)
      list(APPEND failures "${to}: refused where it belongs:\n${err}")
    endif()
  elseif(result EQUAL 0)
    list(APPEND failures "${to}: passed, expected \"${expected}\"")
  else()
    string(FIND "${err}" "${expected}: ${to}:" at)
    if(at EQUAL -1)
      list(APPEND failures "${to}: refused, but not as \"${expected}\":\n${err}")
    endif()
  endif()
endforeach()

file(REMOVE_RECURSE ${WORK})
if(failures)
  list(JOIN failures "\n" text)
  message(FATAL_ERROR "${text}")
endif()
message(STATUS "${index} cases")
