# The OpenCL C sources of the down-transform program "transform", embedded into the
# library at build time: each kernels/*.cl file becomes a raw string literal that
# TransformKernelSources.cpp includes.
set(ODT_KERNEL_DIR ${CMAKE_SOURCE_DIR}/source/modules/odt/ocl/kernels)
set(ODT_KERNEL_GEN_DIR ${CMAKE_BINARY_DIR}/generated/odt_kernels)
# Program order.
set(ODT_KERNEL_SOURCES odt_common.cl odt_patch.cl odt_transform.cl odt_hdrtransform.cl)

set(_odt_kernel_incs)
foreach(_cl ${ODT_KERNEL_SOURCES})
  set(_inc ${ODT_KERNEL_GEN_DIR}/${_cl}.inc)
  add_custom_command(
    OUTPUT ${_inc}
    COMMAND ${CMAKE_COMMAND} -DIN=${ODT_KERNEL_DIR}/${_cl} -DOUT=${_inc}
            -P ${ODT_KERNEL_DIR}/embed_kernel_source.cmake
    DEPENDS ${ODT_KERNEL_DIR}/${_cl} ${ODT_KERNEL_DIR}/embed_kernel_source.cmake
    COMMENT "Embedding OpenCL source ${_cl}"
    VERBATIM)
  list(APPEND _odt_kernel_incs ${_inc})
endforeach()
target_sources(hdr_objects PRIVATE ${_odt_kernel_incs})
set_source_files_properties(
  ${CMAKE_SOURCE_DIR}/source/modules/odt/ocl/TransformKernelSources.cpp
  PROPERTIES INCLUDE_DIRECTORIES ${ODT_KERNEL_GEN_DIR})

# The embedded sources on their own, for the kernel tests and benchmarks.
add_library(odt_kernel_sources STATIC
  ${CMAKE_SOURCE_DIR}/source/modules/odt/ocl/TransformKernelSources.cpp ${_odt_kernel_incs})
target_include_directories(odt_kernel_sources PUBLIC ${CMAKE_SOURCE_DIR}/source)

# The product opens libOpenCL.so at run time and never links it; only the kernel tests
# and benchmarks, which drive the program through raw OpenCL, link the loader.
find_package(OpenCL QUIET)

# Throughput of the main photo kernels on this machine's device, beside the CPU reference
# formulas (Google Benchmark; not run by the test suite; prints the summary table of
# bench/BenchSummary.h). It drives the program through the kernel tests' raw OpenCL harness.
find_package(benchmark QUIET)
if(TARGET OpenCL::OpenCL AND TARGET benchmark::benchmark)
  add_executable(odt_kernels_bench
    ${CMAKE_SOURCE_DIR}/bench/odt_kernels/OdtKernelsBench.cpp
    ${CMAKE_SOURCE_DIR}/tests/odt_ocl/OdtClFixture.cpp
    ${CMAKE_SOURCE_DIR}/tests/odt_ocl/OdtReference.cpp)
  target_include_directories(odt_kernels_bench PRIVATE ${CMAKE_SOURCE_DIR}/tests/odt_ocl
    ${CMAKE_SOURCE_DIR}/bench)
  target_compile_definitions(odt_kernels_bench PRIVATE
    CL_TARGET_OPENCL_VERSION=120
    ODT_PROBE_CL_PATH="${CMAKE_SOURCE_DIR}/tests/odt_ocl/odt_probe.cl")
  target_compile_options(odt_kernels_bench PRIVATE -ffp-contract=off)
  target_link_libraries(odt_kernels_bench PRIVATE odt_kernel_sources OpenCL::OpenCL
    benchmark::benchmark)
endif()
