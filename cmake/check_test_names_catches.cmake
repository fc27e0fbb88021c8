# The test name check must refuse each kind of name it exists for, and pass a listing of names a
# reader can run.
#
#   cmake -DCHECK=<check_test_names.cmake> -DWORK=<dir> -P check_test_names_catches.cmake

set(good "Test project /build
  Test    #1: WordEdits.ReplacesTheWord
  Test    #2: Files/QpdfFixture.ReadsEveryObject/incremental_stream
  Test    #3: Fixtures/WholeRewrite.MatchesQpdf/text_aes256_pdf
  Test    #4: velkora-layering
  Test    #5: Values/Scale.KeepsWidth/dpi300
  Test    #6: EncodingTables.MacRomanHasEveryCodeFrom0x20ButDelete

Total Tests: 6
")
set(bad_names
  "Fixtures/SignedFile.KeepsSignature/0  # GetParam() = 0x55d4c3a0 pointing to \"text.pdf\""
  "Producers/ReplayIdentity.StepByStep/pdftex  # GetParam() = 40-byte object <70-2A>"
  "Fixtures/UpdateOfFixture.Appends/1"
  "Typed/0.Reads<TypeParam>"
  "Fixtures/WholeRewrite.MatchesQpdf/0x7ffd1c")

file(MAKE_DIRECTORY ${WORK})
file(WRITE ${WORK}/good.txt "${good}")
execute_process(COMMAND ${CMAKE_COMMAND} -DLISTING=${WORK}/good.txt -P ${CHECK}
  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the check refused names a reader can run:\n${out}${err}")
endif()

set(failures "")
foreach(bad IN LISTS bad_names)
  file(WRITE ${WORK}/bad.txt "${good}  Test    #7: ${bad}\n")
  execute_process(COMMAND ${CMAKE_COMMAND} -DLISTING=${WORK}/bad.txt -P ${CHECK}
    RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  string(FIND "${err}" "${bad}" named)
  if(status EQUAL 0 OR named EQUAL -1)
    string(APPEND failures "  not refused by name: ${bad}\n")
  endif()
endforeach()
if(failures)
  message(FATAL_ERROR "the test name check let through:\n${failures}")
endif()
