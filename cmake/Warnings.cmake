# Project-wide warning set, applied per target through velkora_set_warnings().
function(velkora_set_warnings target)
  target_compile_options(${target} PRIVATE
    -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wold-style-cast -Wcast-align
    -Woverloaded-virtual -Wnull-dereference -Wimplicit-fallthrough -Wformat=2)
  if(VELKORA_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()
