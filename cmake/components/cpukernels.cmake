# CPU pixel kernels and CPU image conversions.
# Their results are defined by their exact sequence of operations, so the compiler must not
# fuse a multiply and an add on its own (-ffp-contract=off). The NEON code builds on x86 through
# SIMDe. On x86-64 the kernels target x86-64-v3 (AVX2, FMA, F16C): SIMDe's vfmaq_f32 and
# std::fma are then single fused operations as on the phone (without FMA SIMDe falls back
# to a separate multiply and add), and half <-> float conversions are single F16C
# instructions.
find_path(QV_SIMDE_INCLUDE_DIR simde/arm/neon.h REQUIRED)

set(QV_CPUKERNELS_FLAGS -ffp-contract=off)
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64)$")
  list(APPEND QV_CPUKERNELS_FLAGS -march=x86-64-v3)
elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^i[3-6]86$")
  list(APPEND QV_CPUKERNELS_FLAGS -mfma -mf16c)
endif()

file(GLOB QV_CPUKERNELS_SOURCES CONFIGURE_DEPENDS
     ${CMAKE_SOURCE_DIR}/source/cpukernels/*.cpp
     ${CMAKE_SOURCE_DIR}/source/modules/odt/cpu/ImageCovert.cpp
     ${CMAKE_SOURCE_DIR}/source/modules/odt/cpu/FastGuidedFilterNeon.cpp)
set_source_files_properties(${QV_CPUKERNELS_SOURCES} TARGET_DIRECTORY hdr_objects
                            PROPERTIES COMPILE_OPTIONS "${QV_CPUKERNELS_FLAGS}")
target_include_directories(hdr_objects SYSTEM PRIVATE ${QV_SIMDE_INCLUDE_DIR})
