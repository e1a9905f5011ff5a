# JNI headers of the JDK that builds and runs the Java tests. The stabilisation bridge and the
# hardware-buffer stand-in's Java bridge (platform/src/hardware_buffer_jni.cpp) compile
# against them; nothing links the Java VM.
find_package(Java 17 REQUIRED COMPONENTS Runtime Development)
get_filename_component(_eis_javac "${Java_JAVAC_EXECUTABLE}" REALPATH)
get_filename_component(_eis_java_home "${_eis_javac}" DIRECTORY)
get_filename_component(_eis_java_home "${_eis_java_home}" DIRECTORY)
find_path(EIS_JNI_INCLUDE_DIR jni.h HINTS "${_eis_java_home}/include" REQUIRED NO_DEFAULT_PATH)
find_path(EIS_JNI_MD_INCLUDE_DIR jni_md.h HINTS "${EIS_JNI_INCLUDE_DIR}/linux" REQUIRED
          NO_DEFAULT_PATH)

add_library(eis_jni_headers INTERFACE)
target_include_directories(eis_jni_headers SYSTEM INTERFACE
  ${EIS_JNI_INCLUDE_DIR} ${EIS_JNI_MD_INCLUDE_DIR})

target_link_libraries(hostplatform PRIVATE eis_jni_headers)
