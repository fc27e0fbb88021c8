# velkora_add_component(<name> SOURCES <files...> [PUBLIC <targets...>] [PRIVATE <targets...>])
# A component's static library: its public headers in include/, its own in src/, the libraries it
# links (PUBLIC: those its headers use) and the project's warnings.
function(velkora_add_component name)
  cmake_parse_arguments(ARG "" "" "SOURCES;PUBLIC;PRIVATE" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC include PRIVATE src)
  # Every component passes errors on the same way (velkora-expected/try.hpp).
  target_link_libraries(${name} PUBLIC velkora-expected)
  if(ARG_PUBLIC)
    target_link_libraries(${name} PUBLIC ${ARG_PUBLIC})
  endif()
  if(ARG_PRIVATE)
    target_link_libraries(${name} PRIVATE ${ARG_PRIVATE})
  endif()
  velkora_set_warnings(${name})
endfunction()
