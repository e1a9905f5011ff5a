# The OpenCL guided filters run CPU stages between their launches; like the CPU kernels they round
# after every operation as written, so the compiler must not fuse a multiply and an add.
set_source_files_properties(${CMAKE_SOURCE_DIR}/source/modules/odt/ocl/GuidefilterProcessOpencl.cpp
                            TARGET_DIRECTORY hdr_objects PROPERTIES COMPILE_OPTIONS -ffp-contract=off)
