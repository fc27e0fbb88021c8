# Fails when a source outside SHELL_DIR includes a GTK, GDK, GLib, GIO, WebKit, JavaScriptCore or
# libsoup header, or when one of PROGRAMS ("|"-separated) links one of those libraries.
set(toolkit_include
  "#[ \t]*include[ \t]*[<\"](gtk|gdk|gdk-pixbuf|glib|gio|gobject|gmodule|webkit|webkit2|webkitdom|jsc|JavaScriptCore|libsoup)[-/.]")
file(GLOB_RECURSE sources
  ${SOURCE_ROOT}/apps/*.c ${SOURCE_ROOT}/apps/*.cc ${SOURCE_ROOT}/apps/*.cpp
  ${SOURCE_ROOT}/apps/*.h ${SOURCE_ROOT}/apps/*.hpp ${SOURCE_ROOT}/apps/*.in
  ${SOURCE_ROOT}/components/*.c ${SOURCE_ROOT}/components/*.cc ${SOURCE_ROOT}/components/*.cpp
  ${SOURCE_ROOT}/components/*.h ${SOURCE_ROOT}/components/*.hpp)
set(offenders "")
foreach(source IN LISTS sources)
  string(FIND "${source}" "${SHELL_DIR}/" in_shell)
  string(FIND "${source}" "/node_modules/" in_modules)
  if(in_shell EQUAL 0 OR NOT in_modules EQUAL -1)
    continue()
  endif()
  file(STRINGS "${source}" lines REGEX "${toolkit_include}")
  if(lines)
    list(APPEND offenders "${source}: ${lines}")
  endif()
endforeach()

string(REPLACE "|" ";" programs "${PROGRAMS}")
foreach(program IN LISTS programs)
  execute_process(COMMAND ldd ${program} OUTPUT_VARIABLE linked RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    list(APPEND offenders "${program}: ldd failed")
  elseif(linked MATCHES "lib(gtk|gdk|webkit|javascriptcore|soup|glib|gobject|gio)-[0-9]")
    list(APPEND offenders "${program} links ${CMAKE_MATCH_0}")
  endif()
endforeach()

if(offenders)
  string(REPLACE ";" "\n" text "${offenders}")
  message(FATAL_ERROR "toolkit outside the shell:\n${text}")
endif()
list(LENGTH sources count)
message(STATUS "${count} sources checked")
