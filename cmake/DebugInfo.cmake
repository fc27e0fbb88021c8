# Debug sections compressed where the tool chain can: every test program links the whole back
# end statically, and uncompressed debug information makes a build folder of some 12 GB
# (about 2.5 GB compressed).
include(CheckCXXCompilerFlag)
include(CheckLinkerFlag)

check_cxx_compiler_flag(-gz VELKORA_COMPILER_HAS_GZ)
check_linker_flag(CXX -gz VELKORA_LINKER_HAS_GZ)
if(VELKORA_COMPILER_HAS_GZ AND VELKORA_LINKER_HAS_GZ)
  add_compile_options(-gz)
  add_link_options(-gz)
endif()
