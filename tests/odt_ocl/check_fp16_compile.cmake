# Compiles the program "transform" (the four sources in order, as one text) for a device
# that has cl_khr_fp16 (clang's SPIR target), with and without the half-float macro the
# engine passes. Run by ctest:
#   cmake -DCLANG=<clang> -DKERNEL_DIR=<dir> -DSOURCES=<a.cl,b.cl,...> -DWORK_DIR=<dir>
#         -P check_fp16_compile.cmake
# SOURCES is the build's own list of the program's sources, in program order.
string(REPLACE "," ";" sources "${SOURCES}")
if(NOT sources)
  message(FATAL_ERROR "no program sources given (-DSOURCES)")
endif()
set(program "${WORK_DIR}/transform_program.cl")
file(WRITE "${program}" "")
foreach(s ${sources})
  file(READ "${KERNEL_DIR}/${s}" text)
  file(APPEND "${program}" "${text}")
endforeach()

foreach(options "-DCL_KHR_FP16_ENABLE=1;-DCL_PLATFORM_QCOM" "-DCL_KHR_FP16_ENABLE=1" "")
  execute_process(
    COMMAND ${CLANG} -x cl -cl-std=CL1.2 -target spir64 -Xclang -finclude-default-header
            -fsyntax-only ${options} "${program}"
    RESULT_VARIABLE rc ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "fp16 device build with options [${options}] failed:\n${err}")
  endif()
  message(STATUS "fp16 device build with options [${options}]: ok")
endforeach()
