# The AITM tone operator: its CPU form is specified operation by operation, like the CPU kernels,
# so the compiler must not fuse a multiply and an add on its own.
set_source_files_properties(${CMAKE_SOURCE_DIR}/source/HDRTransformAITM.cpp
                            TARGET_DIRECTORY hdr_objects PROPERTIES COMPILE_OPTIONS -ffp-contract=off)
