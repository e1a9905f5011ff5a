# Throughput of the 12 MP photo launchers through DownTransform on this machine's OpenCL device,
# beside the CPU reference formulas of the kernel tests (Google Benchmark; not run by the test
# suite). The product opens "libOpenCL.so" by name: the build's lib folder (the driver stand-in)
# comes first through the program's run path.
find_package(benchmark QUIET)
if(TARGET benchmark::benchmark)
  add_executable(odt_launchers_bench
    ${CMAKE_SOURCE_DIR}/bench/odt_launchers/OdtLaunchersBench.cpp
    ${CMAKE_SOURCE_DIR}/tests/odt_ocl/OdtReference.cpp)
  target_include_directories(odt_launchers_bench PRIVATE
    ${CMAKE_SOURCE_DIR}/bench ${CMAKE_SOURCE_DIR}/tests/odt_ocl)
  target_compile_options(odt_launchers_bench PRIVATE -ffp-contract=off)
  target_link_libraries(odt_launchers_bench PRIVATE hdr_objects benchmark::benchmark)
  set_target_properties(odt_launchers_bench PROPERTIES BUILD_RPATH ${CMAKE_BINARY_DIR}/lib)
  add_dependencies(odt_launchers_bench ocl_driver)
endif()
