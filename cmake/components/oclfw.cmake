# The OpenCL framework's tests link the HDR objects from a static archive: the linker then takes
# only the members a test needs, so the library's own kernel sources are never registered and a
# test program that registers its own sources (setProgramSources) and defines the built-in binary
# itself (RESOURCE_KERNEL_BIN_CONTENTS and _LENGTH) uses its own small program in its place.
add_library(oclfw_hdr_archive STATIC EXCLUDE_FROM_ALL $<TARGET_OBJECTS:hdr_objects>)
target_include_directories(oclfw_hdr_archive PUBLIC ${CMAKE_SOURCE_DIR}/source)
target_link_libraries(oclfw_hdr_archive PUBLIC hdr_deps)
