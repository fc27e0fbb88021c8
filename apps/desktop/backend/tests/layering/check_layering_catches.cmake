# cmake -DSOURCE_ROOT=… -DWORK=… -DLINKS=… -P check_layering_catches.cmake: the layering check run
# over small trees, each holding one copy of a real file of the project. A copy put where its
# layer forbids it must fail the check under its rule; the same file where it belongs must pass.
# Then the check of the layers' links run over the links the build wrote (LINKS), as they are and
# with one library added where it does not belong.

set(check ${CMAKE_CURRENT_LIST_DIR}/check_layering.cmake)
set(links_check ${CMAKE_CURRENT_LIST_DIR}/check_layer_links.cmake)
# Each case: the file copied, where the copy goes, the rule's name or "pass", and optionally a
# line put at the top of the copy.
set(cases
  "components/velkora-pdfium/src/binding.cpp|components/velkora-pdf/src/binding.cpp|PDFium functions outside velkora-pdfium"
  "components/velkora-pdfium/src/binding.cpp|components/velkora-pdfium/src/binding.cpp|pass"
  "components/ostrel-ocr-core/src/core/inference/ort_session.hpp|apps/desktop/backend/src/ort_session.hpp|ONNX Runtime outside the OCR components"
  "components/ostrel-ocr-core/src/core/inference/ort_session.hpp|components/velkora-ocr/src/ort_session.hpp|pass"
  "apps/desktop/backend/documents/src/documents/page_renders.cpp|components/velkora-pdfmd/src/page_renders.cpp|a back-end header in a component"
  "apps/desktop/backend/documents/src/documents/page_renders.cpp|apps/desktop/backend/documents/src/page_renders.cpp|pass"
  "apps/desktop/backend/documents/src/documents/page_renders.cpp|apps/desktop/backend/app-base/src/page_renders.cpp|a header of a layer above"
  "apps/desktop/backend/work/src/assistant/turn.cpp|apps/desktop/backend/documents/src/documents/turn.cpp|a header of a layer above"
  "apps/desktop/backend/app/src/commands/compare.cpp|apps/desktop/backend/work/src/compare/compare.cpp|a header of a layer above"
  "apps/desktop/backend/app/src/main.cpp|apps/desktop/backend/app/src/commands/main.cpp|a header of a layer above"
  "apps/desktop/backend/app/src/main.cpp|apps/desktop/backend/app/src/main.cpp|pass"
  "apps/desktop/backend/app/tests/commands/documents/tabs_test.cpp|apps/desktop/backend/documents/tests/tabs_test.cpp|a header of a layer above"
  "apps/desktop/backend/app/tests/commands/platform/platform_commands_test.cpp|apps/desktop/backend/work/tests/platform/platform_commands_test.cpp|a header of a layer above"
  "apps/desktop/backend/documents/tests/undo_test.cpp|apps/desktop/backend/documents/tests/undo_test.cpp|pass"
  "apps/desktop/backend/shell/tests/secret_key_store_test.cpp|apps/desktop/backend/app/tests/secret_key_store_test.cpp|a header of a layer above"
  "apps/desktop/backend/shell/tests/secret_key_store_test.cpp|apps/desktop/backend/shell/tests/secret_key_store_test.cpp|pass"
  "apps/desktop/backend/app/bench/document_core_bench.cpp|apps/desktop/backend/work/bench/document_core_bench.cpp|a header of a layer above"
  "apps/desktop/backend/app/bench/document_core_bench.cpp|apps/desktop/backend/documents/bench/document_core_bench.cpp|the application state outside the commands, setup and the window"
  "apps/desktop/backend/app/bench/document_core_bench.cpp|apps/desktop/backend/app/bench/document_core_bench.cpp|pass"
  "apps/desktop/backend/work/tests/rebuild_test.cpp|apps/desktop/backend/work/tests/rebuild_test.cpp|pass"
  "apps/desktop/backend/documents/include/velkora-documents/page_address.hpp|components/velkora-pdfium/include/velkora-pdfium/page_address.hpp|the window's addresses in velkora-pdfium"
  "apps/desktop/backend/documents/src/documents/page_address.cpp|components/velkora-pdfium/src/page_address.cpp|the window's addresses in velkora-pdfium"
  "components/velkora-compare/src/lib/docx_reader.cpp|components/velkora-compare/src/lib/docx_reader.cpp|an include of a parent folder|#include \"../office/xml_part.hpp\""
  "components/velkora-compare/src/lib/docx_reader.cpp|components/velkora-compare/src/lib/docx_reader.cpp|pass"
  "apps/desktop/backend/app/src/commands/documents.cpp|apps/desktop/backend/documents/src/documents/documents.cpp|the application state outside the commands, setup and the window"
  "apps/desktop/backend/app/src/commands/documents.cpp|apps/desktop/backend/work/src/documents.cpp|the application state outside the commands, setup and the window"
  "apps/desktop/backend/app/src/commands/documents.cpp|apps/desktop/backend/app/src/commands/documents.cpp|pass"
  "apps/desktop/backend/documents/src/documents/edit_replay.cpp|apps/desktop/backend/documents/src/documents/edit_replay.cpp|words or page edits in the documents' folder beyond their registration headers|#include \"velkora-documents/words/edit/text_edits.hpp\""
  "apps/desktop/backend/documents/src/documents/edit_replay.cpp|apps/desktop/backend/documents/src/documents/edit_replay.cpp|words or page edits in the documents' folder beyond their registration headers|#include \"velkora-documents/edits/page_undo.hpp\""
  "apps/desktop/backend/documents/src/documents/edit_replay.cpp|apps/desktop/backend/documents/src/documents/edit_replay.cpp|pass"
  "apps/desktop/backend/documents/src/edits/page_undo.cpp|apps/desktop/backend/documents/src/edits/page_undo.cpp|the words of a page in the page edits|#include \"velkora-documents/words/layer/page_word.hpp\""
  "apps/desktop/backend/documents/src/words/edit/word_deletion.cpp|apps/desktop/backend/documents/src/words/edit/word_deletion.cpp|the page edits in the words of a page|#include \"velkora-documents/edits/page_undo.hpp\""
  "apps/desktop/backend/documents/src/words/edit/word_replacement.cpp|apps/desktop/backend/documents/src/words/edit/word_replacement.cpp|the documents' internals in the words of a page or the page edits|#include \"velkora-documents/saving.hpp\""
  "apps/desktop/backend/documents/src/edits/page_undo.cpp|apps/desktop/backend/documents/src/edits/page_undo.cpp|pass"
  "apps/desktop/backend/documents/src/words/edit/word_replacement.cpp|apps/desktop/backend/documents/src/words/edit/word_replacement.cpp|pass"
  "apps/desktop/backend/app/src/window/window_services.cpp|apps/desktop/backend/shell/src/window_services.cpp|the application state in the shell"
  "apps/desktop/backend/app/src/window/window_services.cpp|apps/desktop/backend/app/src/window/window_services.cpp|pass"
  "apps/desktop/backend/shell/src/run_app.cpp|apps/desktop/backend/shell/src/run_app.cpp|pass"
  "apps/desktop/backend/work/src/assistant/turn.cpp|apps/desktop/backend/app/src/commands/turn.cpp|a job started in a command file"
  "apps/desktop/backend/work/src/assistant/turn.cpp|apps/desktop/backend/work/src/assistant/turn.cpp|pass"
  "apps/desktop/backend/app/src/commands/compare.cpp|apps/desktop/backend/app/src/commands/compare.cpp|a job started in a command file|    auto started = state.work.jobs.start(key, ctx.shell, log, body)"
  "apps/desktop/backend/work/src/updates/linux_update.cpp|apps/desktop/backend/app/src/commands/linux_update.cpp|nettle or velkora-dynlib in a command file"
  "apps/desktop/backend/work/src/updates/linux_update.cpp|apps/desktop/backend/work/src/updates/linux_update.cpp|pass"
  "apps/desktop/backend/work/src/printing/cups_device.cpp|apps/desktop/backend/app/include/velkora-app/commands/cups_device.hpp|nettle or velkora-dynlib in a command file"
  "apps/desktop/backend/work/src/printing/cups_device.cpp|apps/desktop/backend/work/src/printing/cups_device.cpp|pass"
  "components/ostrel-ocr/tools/read_pages.cpp|components/velkora-ocr/src/read_pages.cpp|a string error in a component with its own error kind"
  "components/ostrel-ocr/tools/read_pages.cpp|components/ostrel-ocr/tools/read_pages.cpp|pass"
  "components/velkora-image/src/png_encoder.cpp|components/velkora-image/src/png_encoder.cpp|a string error in a component with its own error kind|        return std::unexpected(std::string(\"не хватает памяти\"))"
  "components/velkora-image/src/png_encoder.cpp|components/velkora-image/src/png_encoder.cpp|pass"
  "components/velkora-compare/src/office/zip_archive.hpp|components/velkora-compare/src/office/zip_archive.hpp|a string error in a component with its own error kind|    static std::expected<ZipArchive, std::string> open(std::string_view bytes)"
  "components/velkora-compare/src/spreadsheet/xlsb_book.cpp|components/velkora-compare/src/spreadsheet/xlsb_book.cpp|a string error in a component with its own error kind|using Error = std::unexpected<std::string>"
  "components/velkora-compare/src/spreadsheet/xlsb_book.cpp|components/velkora-compare/src/spreadsheet/xlsb_book.cpp|a string error in a component with its own error kind|        return std::unexpected(fmt::format(\"часть {} обрывается\", part))"
  "components/velkora-compare/src/spreadsheet/xlsb_book.cpp|components/velkora-compare/src/spreadsheet/xlsb_book.cpp|pass"
  "components/velkora-compare/src/spreadsheet/workbook.hpp|components/velkora-compare/src/spreadsheet/workbook.hpp|pass"
  "components/velkora-http/src/settings.cpp|apps/desktop/backend/work/src/scanning/settings.cpp|libcurl's transfers outside the HTTP client"
  "components/velkora-http/src/transfer.hpp|components/velkora-ai/src/client/transfer.hpp|libcurl's transfers outside the HTTP client"
  "components/velkora-http/src/error.cpp|apps/desktop/backend/app-base/src/error.cpp|libcurl's transfers outside the HTTP client"
  "components/velkora-http/src/settings.cpp|components/velkora-http/src/settings.cpp|pass"
  "components/velkora-dynlib/src/curl.cpp|components/velkora-dynlib/src/curl.cpp|pass")

set(failures "")
set(index 0)
foreach(case IN LISTS cases)
  string(REPLACE "|" ";" parts "${case}")
  list(GET parts 0 from)
  list(GET parts 1 to)
  list(GET parts 2 expected)
  list(LENGTH parts fields)
  math(EXPR index "${index} + 1")
  set(tree ${WORK}/case-${index})
  file(REMOVE_RECURSE ${tree})
  get_filename_component(folder ${tree}/${to} DIRECTORY)
  file(MAKE_DIRECTORY ${folder})
  file(COPY_FILE ${SOURCE_ROOT}/${from} ${tree}/${to})
  if(fields GREATER 3)
    list(GET parts 3 top)
    file(READ ${tree}/${to} text)
    file(WRITE ${tree}/${to} "${top}\n${text}")
  endif()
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

# Each links case: the target given a library more ("-": the links as built), or with
# "includes <target>" an include folder more (<backend> for the back end's folder), and the rule's
# name or "pass". A benchmark's case is left out of a build without benchmarks.
set(links_cases
  "-|-|pass"
  "velkora-app|velkora-app-test-support|a layer linking the helpers of its tests"
  "velkora-documents|velkora-app-base-test-support|a layer linking the helpers of its tests"
  "velkora-app-base-test-support|velkora-documents|a test, benchmark or test support linking above its layer"
  "velkora-documents-test-support|velkora-work-test-support|a test, benchmark or test support linking above its layer"
  "velkora-work-test-support|velkora-app|a test, benchmark or test support linking above its layer"
  "velkora-documents-tests|velkora-work-test-support|a test, benchmark or test support linking above its layer"
  "velkora-edits-tests|velkora-shell|a test, benchmark or test support linking above its layer"
  "velkora-search-bench|velkora-shell|a test, benchmark or test support linking above its layer"
  "includes velkora-documents-tests|<backend>/work/tests|a folder of test helpers named instead of linked"
  "includes velkora-keyring-tests|<backend>/app/tests|a folder of test helpers named instead of linked"
  "includes velkora-search-bench|<backend>/app/tests|a folder of test helpers named instead of linked"
  "includes velkora-work-test-support|<backend>/documents/tests|a folder of test helpers named instead of linked"
  "includes velkora-keyring-tests|<backend>/shell/src|pass"
  "velkora-app-base|velkora-documents|a layer linking one that is not below it"
  "velkora-documents|velkora-work|a layer linking one that is not below it"
  "velkora-work|velkora-app|a layer linking one that is not below it"
  "velkora-app-base-tests|velkora-documents|the ground floor's tests linking more than the ground floor"
  "velkora-app-base-tests|velkora-app|the ground floor's tests linking more than the ground floor"
  "velkora-documents-tests|velkora-work|the document layer's tests linking more than the document layer"
  "velkora-documents-tests|velkora-app|the document layer's tests linking more than the document layer"
  "velkora-work-tests|velkora-app|the work layer's tests linking more than the work layer"
  "velkora-app-base|velkora-pdf|a feature component in the ground floor"
  "velkora-app-base|ostrel-ocr-core|a feature component in the ground floor"
  "velkora-documents|velkora-ai|the assistant, comparison or recognition in the document layer"
  "velkora-documents|velkora-compare|the assistant, comparison or recognition in the document layer"
  "velkora-documents|velkora-ocr|the assistant, comparison or recognition in the document layer"
  "velkora-documents|ostrel-ocr-core|the assistant, comparison or recognition in the document layer"
  "velkora-http|velkora-ai|the HTTP client linking more than the loaded libraries"
  "velkora-http|velkora-app-base|the HTTP client linking more than the loaded libraries")
file(STRINGS "${LINKS}" built)
foreach(case IN LISTS links_cases)
  string(REPLACE "|" ";" parts "${case}")
  list(GET parts 0 target)
  list(GET parts 1 added)
  list(GET parts 2 expected)
  math(EXPR index "${index} + 1")
  string(REPLACE "<backend>" "${SOURCE_ROOT}/apps/desktop/backend" added "${added}")
  set(file ${WORK}/links-${index}.txt)
  set(text "")
  set(found FALSE)
  foreach(line IN LISTS built)
    if(NOT added STREQUAL "-" AND line MATCHES "^${target}: ")
      string(APPEND line ",${added}")
      set(found TRUE)
    endif()
    string(APPEND text "${line}\n")
  endforeach()
  if(NOT found AND NOT added STREQUAL "-" AND target MATCHES "-bench$")
    continue()
  endif()
  string(REGEX REPLACE "^includes " "" target "${target}")
  file(WRITE ${file} "${text}")
  execute_process(COMMAND ${CMAKE_COMMAND} -DLINKS=${file} -DBACKEND=${SOURCE_ROOT}/apps/desktop/backend -P ${links_check}
    RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(expected STREQUAL "pass")
    if(NOT result EQUAL 0)
      list(APPEND failures "the links as built: refused:\n${err}")
    endif()
  elseif(result EQUAL 0)
    list(APPEND failures "${target} linking ${added}: passed, expected \"${expected}\"")
  else()
    string(FIND "${err}" "${expected}: ${target}: ${added}" at)
    if(at EQUAL -1)
      list(APPEND failures "${target} linking ${added}: refused, but not as \"${expected}\":\n${err}")
    endif()
  endif()
endforeach()

file(REMOVE_RECURSE ${WORK})
if(failures)
  list(JOIN failures "\n" text)
  message(FATAL_ERROR "${text}")
endif()
message(STATUS "${index} cases")
