# The test sources of the CPU kernels, shared by the host build and the AArch64 cross build.
set(QV_CPUKERNELS_TEST_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/NumericTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/BilinearResizeTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/BilinearResizeVariantsTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/CoefficientRowsTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/BayerRepackTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/FeatureGridTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ImageCovertTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/GuidedFilterNeonTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/P010ConvertTasksTest.cpp)
