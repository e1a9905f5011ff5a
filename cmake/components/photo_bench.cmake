# The photo paths at 12 MP through the entry table of the camera deliverable, beside the same
# launchers on device buffers of the program's own OpenCL engine (Google Benchmark; not run by
# the test suite). The deliverable binds its own symbols, so the two engines stay apart.
find_package(benchmark QUIET)
# Not in the fuzz build, which makes neither the deliverables nor the host library.
if(TARGET benchmark::benchmark AND NOT QV_FUZZ)
  add_executable(photo_paths_bench
    ${CMAKE_SOURCE_DIR}/bench/PhotoPathsBench.cpp
    ${CMAKE_SOURCE_DIR}/tests/odt_ocl/OdtReference.cpp)
  target_include_directories(photo_paths_bench PRIVATE
    ${CMAKE_SOURCE_DIR}/bench ${CMAKE_SOURCE_DIR}/tests/odt_ocl)
  target_compile_options(photo_paths_bench PRIVATE -ffp-contract=off)
  target_compile_definitions(photo_paths_bench PRIVATE
    QV_CAMERA_DELIVERABLE="${CMAKE_BINARY_DIR}/lib/libQuorvelHDRTransformCamera.so")
  target_link_libraries(photo_paths_bench PRIVATE hdr_objects host_library benchmark::benchmark)
  set_target_properties(photo_paths_bench PROPERTIES BUILD_RPATH ${CMAKE_BINARY_DIR}/lib)
  add_dependencies(photo_paths_bench ocl_driver QuorvelHDRTransformCamera QuorvelZuveraVoz)
endif()
