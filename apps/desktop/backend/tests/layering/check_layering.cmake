# cmake -DSOURCE_ROOT=… -P check_layering.cmake: fails when a source names what its layer must not.
#  - PDFium's functions (FPDF_…) only in components/velkora-pdfium/src, and in that component's
#    tests, whose stand-in library exports them;
#  - the ONNX Runtime interface (Ort…, ORT_…) only in the OCR components;
#  - no component includes a header of the back end (velkora-app-base/…, velkora-documents/…,
#    velkora-work/…, velkora-app/…, velkora-shell/…);
#  - a layer includes no header of a layer above it: app-base → documents → work → app → shell
#    (the window program's main file, which starts the shell, excepted);
#  - velkora-pdfium knows nothing of the window's addresses (/page/…, velkora://…);
#  - no include names a parent folder ("../…"): a file reaches another through its target's
#    include folders;
#  - the application state (velkora-app/app_state.hpp) only in the commands, setup, the window's
#    rules and the programs' main files, and in the back end's tests and benchmarks that drive
#    them; the layers below take their services (velkora-documents/services.hpp,
#    velkora-work/services.hpp, velkora-work/assistant/assistant_services.hpp);
#  - never in the shell, which asks for what it needs through velkora-app/window_services.hpp (the
#    extra commands of the window's test host excepted);
#  - a command file starts no job of its own: long work lives in work/, whose functions start
#    the jobs (no JobContext, JobBody or jobs.start in app/…/commands);
#  - a command file includes neither nettle nor velkora-dynlib: what needs them lives below;
#  - the documents' own folder (documents/src/documents) knows the word edits and the page edits
#    only through their registration headers (velkora-documents/words/…/edit_kinds.hpp,
#    velkora-documents/edits/edit_kinds.hpp), the kinds of edits of the edit log;
#  - the words of a page (documents/…/words) and the page edits (documents/…/edits) include
#    nothing of each other, and of the documents (the headers at the root of velkora-documents/)
#    only what the layer offers them: the open document and its edit log, the services, the
#    component errors, the view, the recognition state, the scan raster, the page maps, the
#    pending pages and the fonts;
#  - a component with an error kind of its own (velkora-compare, velkora-image, velkora-ai,
#    velkora-json, velkora-pdf, velkora-pdfmd, velkora-scanedit, velkora-ocr, ostrel-ocr-core,
#    velkora-http) answers it, never a string: no expected whose error type is a string, no
#    std::unexpected of a text;
#  - libcurl's transfers only in the HTTP client (components/velkora-http) and the loaded
#    libraries (components/velkora-dynlib): no other file includes velkora-dynlib/curl.hpp or
#    velkora-dynlib/curl_failure.hpp, or calls curl's easy functions; a new peer is a policy of
#    the one client.
# A rule may spare lines that match `<rule>_spared`. Each offending line is printed, as
# "<rule>: <file>: <line>", on a line of its own.

set(rules pdfium onnx backend above_app_base above_documents above_work above_app routes parent app_state shell_state command_job command_library documents_folder
  words_in_edits edits_in_words documents_internals string_errors curl)
set(pdfium_name "PDFium functions outside velkora-pdfium")
set(pdfium_pattern "FPDF_")
set(pdfium_scope apps components)
set(pdfium_allowed components/velkora-pdfium/src/ components/velkora-pdfium/tests/)

set(onnx_name "ONNX Runtime outside the OCR components")
set(onnx_pattern "(^|[^A-Za-z0-9_])(Ort[A-Z][A-Za-z]*|ORT_[A-Z_]+)")
set(onnx_scope apps components)
set(onnx_allowed components/ostrel-ocr-core/ components/ostrel-ocr/ components/velkora-ocr/)

set(backend_name "a back-end header in a component")
set(layer_roots "velkora-(app-base|documents|work|app|shell)/")
set(backend_pattern "#[ \t]*include[ \t]*[<\"](${layer_roots}|[^>\"]*apps/desktop/backend/)")
set(backend_scope components)
set(backend_allowed "")

# Each layer's folder and the include roots of the layers above it.
set(above_name "a header of a layer above")
set(layer_include "#[ \t]*include[ \t]*[<\"]")
set(above_app_base_pattern "${layer_include}velkora-(documents|work|app|shell)/")
set(above_app_base_scope apps/desktop/backend/app-base)
set(above_documents_pattern "${layer_include}velkora-(work|app|shell)/")
set(above_documents_scope apps/desktop/backend/documents)
set(above_work_pattern "${layer_include}velkora-(app|shell)/")
set(above_work_scope apps/desktop/backend/work)
set(above_app_pattern "${layer_include}velkora-shell/")
set(above_app_scope apps/desktop/backend/app)
foreach(layer IN ITEMS app_base documents work app)
  set(above_${layer}_name "${above_name}")
  set(above_${layer}_allowed "")
endforeach()
# The window program's main file starts the shell.
set(above_app_allowed apps/desktop/backend/app/src/main.cpp)

set(routes_name "the window's addresses in velkora-pdfium")
set(routes_pattern "/page/|/thumb/|\"thumb\"|velkora(-ui)?://")
set(routes_scope components/velkora-pdfium)
set(routes_allowed "")

set(parent_name "an include of a parent folder")
set(parent_pattern "#[ \t]*include[ \t]*[<\"]\\.\\./")
set(parent_scope apps components)
set(parent_allowed "")

set(app_state_name "the application state outside the commands, setup and the window")
set(app_state_pattern "#[ \t]*include[ \t]*[<\"]velkora-app/app_state\\.hpp[>\"]")
set(app_state_scope apps/desktop/backend)
set(app_state_backend apps/desktop/backend)
# The shell is left to a rule of its own (below).
set(app_state_allowed
  ${app_state_backend}/app/src/app_state.cpp
  ${app_state_backend}/app/include/velkora-app/commands/
  ${app_state_backend}/app/src/commands/
  ${app_state_backend}/app/src/setup.cpp
  ${app_state_backend}/app/include/velkora-app/window/
  ${app_state_backend}/app/src/window/
  ${app_state_backend}/app/src/cmd_main.cpp
  ${app_state_backend}/app/src/main.cpp
  ${app_state_backend}/shell/
  ${app_state_backend}/app/tests/
  ${app_state_backend}/app/bench/)

# The shell's own rule: the application state there is refused under its own name; the extra
# commands of the window's test host are commands.
set(shell_state_name "the application state in the shell")
set(shell_state_pattern "${app_state_pattern}")
set(shell_state_scope apps/desktop/backend/shell)
set(shell_state_allowed apps/desktop/backend/shell/tests/)

set(command_files apps/desktop/backend/app/src/commands apps/desktop/backend/app/include/velkora-app/commands)
set(command_job_name "a job started in a command file")
set(command_job_pattern "(^|[^A-Za-z0-9_])(JobContext|JobBody)([^A-Za-z0-9_]|$)|jobs(\\.|->)start\\(")
set(command_job_scope ${command_files})
set(command_job_allowed "")

set(command_library_name "nettle or velkora-dynlib in a command file")
set(command_library_pattern "#[ \t]*include[ \t]*[<\"](nettle/|velkora-dynlib/)")
set(command_library_scope ${command_files})
set(command_library_allowed "")

set(documents_dir apps/desktop/backend/documents)
set(documents_folder_name "words or page edits in the documents' folder beyond their registration headers")
set(documents_folder_pattern "#[ \t]*include[ \t]*[<\"]velkora-documents/(words|edits)/")
set(documents_folder_spared "velkora-documents/(words/[a-z_]+|edits)/edit_kinds\\.hpp[>\"]")
set(documents_folder_scope ${documents_dir}/src/documents)
set(documents_folder_allowed "")

set(words_in_edits_name "the words of a page in the page edits")
set(words_in_edits_pattern "#[ \t]*include[ \t]*[<\"]velkora-documents/words/")
set(words_in_edits_scope ${documents_dir}/src/edits ${documents_dir}/include/velkora-documents/edits)
set(words_in_edits_allowed "")

set(edits_in_words_name "the page edits in the words of a page")
set(edits_in_words_pattern "#[ \t]*include[ \t]*[<\"]velkora-documents/edits/")
set(edits_in_words_scope ${documents_dir}/src/words ${documents_dir}/include/velkora-documents/words)
set(edits_in_words_allowed "")

set(documents_internals_name "the documents' internals in the words of a page or the page edits")
set(documents_internals_pattern "#[ \t]*include[ \t]*[<\"]velkora-documents/[a-z_]+\\.hpp[>\"]")
set(documents_internals_spared
  "velkora-documents/(open_document|edit_log|services|component_errors|document_view|recognition_state|scan_raster|page_index_mapping|pending_pages|fonts)\\.hpp[>\"]")
set(documents_internals_scope ${documents_dir}/src/edits ${documents_dir}/include/velkora-documents/edits
  ${documents_dir}/src/words ${documents_dir}/include/velkora-documents/words)
set(documents_internals_allowed "")

set(string_errors_name "a string error in a component with its own error kind")
set(string_errors_pattern
  "(^|[^A-Za-z0-9_])((std::)?(un)?expected<(.*,)?[ \t]*std::string>([^,>]|$)|unexpected\\((std::string\\(|fmt::format\\(|\"))")
set(string_errors_scope components/velkora-compare components/velkora-image components/velkora-ai components/velkora-json
  components/velkora-pdf components/velkora-pdfmd components/velkora-scanedit components/velkora-ocr components/ostrel-ocr-core
  components/velkora-http)
set(string_errors_allowed "")

set(curl_name "libcurl's transfers outside the HTTP client")
set(curl_pattern "#[ \t]*include[ \t]*[<\"]velkora-dynlib/curl(_failure)?\\.hpp[>\"]|(^|[^A-Za-z0-9_])curl_easy_[a-z]+")
set(curl_scope apps components)
set(curl_allowed components/velkora-http/ components/velkora-dynlib/)

set(extensions c cc cpp h hpp in)
set(offences 0)
set(count 0)
foreach(rule IN LISTS rules)
  set(globs "")
  foreach(scope IN LISTS ${rule}_scope)
    foreach(extension IN LISTS extensions)
      list(APPEND globs ${SOURCE_ROOT}/${scope}/*.${extension})
    endforeach()
  endforeach()
  file(GLOB_RECURSE sources ${globs})
  foreach(source IN LISTS sources)
    file(RELATIVE_PATH relative ${SOURCE_ROOT} ${source})
    if(relative MATCHES "/node_modules/")
      continue()
    endif()
    set(allowed FALSE)
    foreach(prefix IN LISTS ${rule}_allowed)
      string(FIND "${relative}" "${prefix}" at)
      if(at EQUAL 0)
        set(allowed TRUE)
      endif()
    endforeach()
    if(allowed)
      continue()
    endif()
    math(EXPR count "${count} + 1")
    file(STRINGS "${source}" lines REGEX "${${rule}_pattern}")
    # A line with a semicolon comes back as several list items; each is printed.
    foreach(line IN LISTS lines)
      string(STRIP "${line}" line)
      if(DEFINED ${rule}_spared AND line MATCHES "${${rule}_spared}")
        continue()
      endif()
      if(line)
        message(NOTICE "${${rule}_name}: ${relative}: ${line}")
        math(EXPR offences "${offences} + 1")
      endif()
    endforeach()
  endforeach()
endforeach()

if(offences GREATER 0)
  message(FATAL_ERROR "layering broken: ${offences} lines above")
endif()
message(STATUS "${count} sources checked")
