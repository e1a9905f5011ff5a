# Preset gamma selection and the gamma tuning file: json-c reads the tuning file. The blends round
# after every operation as written, so the compiler must not fuse a multiply and an add.
find_package(json-c CONFIG REQUIRED)
target_link_libraries(hdr_deps INTERFACE json-c::json-c)
set_source_files_properties(
  ${CMAKE_SOURCE_DIR}/source/modules/odt/cpu/GetPresetGamma.cpp
  TARGET_DIRECTORY hdr_objects PROPERTIES COMPILE_OPTIONS "-ffp-contract=off")
