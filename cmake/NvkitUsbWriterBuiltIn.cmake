# nvkit_usbwriter_builtin(target IMAGE file SETTINGS file [ARCHIVE file]): compiles a built-in
# image into `target` as Qt resources under :/usbwriter/builtin/. IMAGE is the image as the chip
# takes it (the NVF image without its 256-byte header, or the 64-kilobyte image of a 32-bit
# chip); SETTINGS is an INI file with a [Built-in] section (Chip, Password, VID, PID,
# CodeSecurity, BuildTime, Checksum); ARCHIVE is an optional ZIP of settings files that the
# program unpacks into the temporary folder at start.
function(nvkit_usbwriter_builtin target)
  cmake_parse_arguments(ARG "" "IMAGE;SETTINGS;ARCHIVE" "" ${ARGN})
  if(NOT ARG_IMAGE OR NOT ARG_SETTINGS)
    message(FATAL_ERROR "nvkit_usbwriter_builtin(${target}): IMAGE and SETTINGS are required")
  endif()
  set(entries "  <file alias=\"image.bin\">${ARG_IMAGE}</file>\n")
  string(APPEND entries "  <file alias=\"settings.ini\">${ARG_SETTINGS}</file>\n")
  set(inputs ${ARG_IMAGE} ${ARG_SETTINGS})
  if(ARG_ARCHIVE)
    string(APPEND entries "  <file alias=\"SettingFiles.zip\">${ARG_ARCHIVE}</file>\n")
    list(APPEND inputs ${ARG_ARCHIVE})
  endif()
  set(qrc ${CMAKE_CURRENT_BINARY_DIR}/${target}_builtin.qrc)
  file(GENERATE OUTPUT ${qrc} CONTENT
    "<RCC>\n<qresource prefix=\"/usbwriter/builtin\">\n${entries}</qresource>\n</RCC>\n")
  set(source ${CMAKE_CURRENT_BINARY_DIR}/${target}_builtin_rcc.cpp)
  string(MAKE_C_IDENTIFIER "${target}_builtin" name)
  add_custom_command(OUTPUT ${source}
    COMMAND Qt6::rcc --name ${name} --output ${source} ${qrc}
    DEPENDS ${qrc} ${inputs}
    COMMENT "Compiling the built-in image of ${target}"
    VERBATIM)
  # rcc's output is generated code; only its own warnings would show here.
  set_source_files_properties(${source} PROPERTIES COMPILE_OPTIONS "-w")
  target_sources(${target} PRIVATE ${source})
endfunction()
