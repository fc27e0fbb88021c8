# The distribution's hardening of programs and libraries, as Debian builds its own packages
# (dpkg-buildflags with every hardening feature): stack protector and stack clash protection,
# control-flow protection, fortified library calls, position-independent executables and a
# read-only relocation table bound at start. Sanitizer and fuzz builds keep their own
# instrumentation instead; fortified calls need an optimised build.
if(VELKORA_SANITIZE STREQUAL "" AND NOT VELKORA_FUZZ)
  include(CheckPIESupported)
  check_pie_supported(LANGUAGES C CXX)
  add_compile_options(-fstack-protector-strong -fstack-clash-protection -fcf-protection)
  add_compile_definitions($<$<NOT:$<CONFIG:Debug>>:_FORTIFY_SOURCE=2>)
  add_link_options(-Wl,-z,relro -Wl,-z,now)
endif()
