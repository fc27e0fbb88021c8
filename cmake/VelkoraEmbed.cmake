# velkora_embed_files(<output.cpp> ROOT <folder> FUNCTION <qualified function name>
#                     [DEPENDS <files or targets...>])
# Compresses every file of the folder with Brotli into a generated C++ source that defines the
# function, answering the files as std::span<const velkora::EmbeddedFile> (velkora-app/ui_files.hpp).
# The folder is read when the command runs, so DEPENDS must name what changes its content.
function(velkora_embed_files output)
  cmake_parse_arguments(ARG "" "ROOT;FUNCTION" "DEPENDS" ${ARGN})
  add_custom_command(
    OUTPUT ${output}
    COMMAND velkora-embed-files --root ${ARG_ROOT} --output ${output} --function ${ARG_FUNCTION}
    DEPENDS velkora-embed-files ${ARG_DEPENDS}
    COMMENT "Embedding the files of ${ARG_ROOT}"
    VERBATIM)
endfunction()
