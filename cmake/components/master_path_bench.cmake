# Throughput of the GL photo path of master engines at 4000 x 3000 through the entry table of the
# camera deliverable (loaded with dlopen, as the host loads it) on Mesa's GLES over the EGL
# stand-in's YUV images (Google Benchmark; not run by the test suite).
find_package(benchmark QUIET)
# Not in the fuzz build, which makes neither the deliverables nor the host library.
if(TARGET benchmark::benchmark AND NOT QV_FUZZ)
  add_executable(master_path_bench ${CMAKE_SOURCE_DIR}/bench/master_path/MasterPathBench.cpp)
  target_include_directories(master_path_bench PRIVATE ${CMAKE_SOURCE_DIR}/bench)
  target_link_libraries(master_path_bench PRIVATE host_library hostplatform benchmark::benchmark)
  target_compile_definitions(master_path_bench PRIVATE
    QV_CAMERA_LIBRARY="${CMAKE_BINARY_DIR}/lib/libQuorvelHDRTransformCamera.so")
  set_target_properties(master_path_bench PROPERTIES BUILD_RPATH ${CMAKE_BINARY_DIR}/lib)
  add_dependencies(master_path_bench QuorvelHDRTransformCamera ocl_driver)
endif()
