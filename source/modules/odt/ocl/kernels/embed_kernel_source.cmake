# Wraps one OpenCL C source into a C++ raw string literal that TransformKernelSources.cpp
# includes. Run at build time:
#   cmake -DIN=<file.cl> -DOUT=<file.inc> -P embed_kernel_source.cmake
if(NOT IN OR NOT OUT)
  message(FATAL_ERROR "embed_kernel_source: IN and OUT are required")
endif()
file(READ "${IN}" content)
string(FIND "${content}" ")odtcl\"" clash)
if(NOT clash EQUAL -1)
  message(FATAL_ERROR "embed_kernel_source: ${IN} contains the literal delimiter")
endif()
get_filename_component(name "${IN}" NAME)
file(WRITE "${OUT}.tmp" "// Generated from ${name}; do not edit.\nR\"odtcl(${content})odtcl\"\n")
file(COPY_FILE "${OUT}.tmp" "${OUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUT}.tmp")
