# The AITM tone operator: its CPU form and the expansion of its curve tables round after every
# operation as written, like the CPU kernels, so the compiler must not fuse a multiply and an add
# on its own.
set_source_files_properties(${CMAKE_SOURCE_DIR}/source/HDRTransformAITM.cpp
                            ${CMAKE_SOURCE_DIR}/source/modules/odt/cpu/HDRTransformAITMCurveLut.cpp
                            TARGET_DIRECTORY hdr_objects PROPERTIES COMPILE_OPTIONS -ffp-contract=off)

# The photo AITM path at 12 MP through the entry table of the camera deliverable, beside its
# kernels and operator run in process (bench/BenchSummary.h).
find_package(benchmark QUIET)
# Not in the fuzz build, which makes neither the deliverables nor the host library.
if(TARGET benchmark::benchmark AND NOT QV_FUZZ)
  add_executable(aitm_path_bench ${CMAKE_SOURCE_DIR}/bench/aitm/AITMPathBench.cpp)
  target_include_directories(aitm_path_bench PRIVATE ${CMAKE_SOURCE_DIR}/bench)
  target_compile_definitions(aitm_path_bench PRIVATE
    QV_BENCH_LIB_DIR="${CMAKE_BINARY_DIR}/lib")
  target_link_libraries(aitm_path_bench PRIVATE hdr_objects host_library benchmark::benchmark)
  set_target_properties(aitm_path_bench PROPERTIES BUILD_RPATH ${CMAKE_BINARY_DIR}/lib)
  add_dependencies(aitm_path_bench ocl_driver QuorvelHDRTransformCamera)
endif()
