# Tone curves and transfer functions: each result is defined by its exact sequence of
# operations, so the compiler must not fuse a multiply and an add on its own.
set_source_files_properties(
  ${CMAKE_SOURCE_DIR}/source/modules/odt/cpu/CurveProcess.cpp
  ${CMAKE_SOURCE_DIR}/source/modules/odt/cpu/HDRTransFun.cpp
  TARGET_DIRECTORY hdr_objects PROPERTIES COMPILE_OPTIONS "-ffp-contract=off")
