# VELKORA_SANITIZE=address builds with AddressSanitizer and UBSan, =thread with ThreadSanitizer.
if(VELKORA_SANITIZE STREQUAL "address")
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
  # Inline members of the standard library stay the program's own: a copy the program exports
  # would also serve the web engine's libraries, whose objects carry no type information, and
  # the vptr check would take each of their shared pointers for a broken object.
  add_compile_options($<$<COMPILE_LANGUAGE:CXX>:-fvisibility-inlines-hidden>)
elseif(VELKORA_SANITIZE STREQUAL "thread")
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
  # Every program runs oneTBB's parallel loops on the calling thread (tsan_serial_tbb.cpp says why).
  find_package(TBB REQUIRED)
  add_library(velkora-tsan-serial-tbb OBJECT ${CMAKE_CURRENT_LIST_DIR}/tsan_serial_tbb.cpp)
  target_link_libraries(velkora-tsan-serial-tbb PUBLIC TBB::tbb)
  link_libraries(velkora-tsan-serial-tbb)
elseif(NOT VELKORA_SANITIZE STREQUAL "")
  message(FATAL_ERROR "VELKORA_SANITIZE must be empty, 'address' or 'thread'")
endif()
