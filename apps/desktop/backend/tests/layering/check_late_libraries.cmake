# cmake -DPROGRAM=… -P check_late_libraries.cmake: fails when a library that the program loads
# only on the first use of its feature (libcurl, CUPS, Avahi, cairo, libzip, libtiff, OpenCV) is
# among those the dynamic loader maps at the program's start, directly or through another library.

execute_process(COMMAND ldd ${PROGRAM} OUTPUT_VARIABLE mapped RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "ldd ${PROGRAM} failed")
endif()
set(offences 0)
foreach(library libcurl libcups libavahi-client libavahi-common libcairo libzip libtiff
                libopencv_core libopencv_imgproc)
  if(mapped MATCHES "(^|\n)[ \t]*${library}[.-]")
    message(NOTICE "mapped at start: ${library}")
    math(EXPR offences "${offences} + 1")
  endif()
endforeach()
if(offences GREATER 0)
  message(FATAL_ERROR "${offences} late-bound libraries mapped at start")
endif()
