# Compiles the program "transform" (the four sources in order, as one text) for a device
# that has cl_khr_fp16 (clang's SPIR target), with and without the half-float macro the
# engine passes. Run by ctest:
#   cmake -DCLANG=<clang> -DKERNEL_DIR=<dir> -DWORK_DIR=<dir> -P check_fp16_compile.cmake
set(sources odt_common.cl odt_patch.cl odt_transform.cl odt_hdrtransform.cl)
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
