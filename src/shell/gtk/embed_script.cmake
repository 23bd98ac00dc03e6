# Turns a script file into a C++ header holding it as one string constant.
# cmake -DINPUT=<file.js> -DOUTPUT=<header.h> -DNAME=<constant> -P embed_script.cmake
file(READ "${INPUT}" content)
if(content MATCHES "\\)tavrin_script\"")
  message(FATAL_ERROR "${INPUT} contains the raw string delimiter")
endif()
get_filename_component(source_name "${INPUT}" NAME)
file(WRITE "${OUTPUT}.tmp"
  "// Generated at build time from ${source_name}; edit that file instead.\n"
  "#pragma once\n\n"
  "namespace tavrin::shell::gtk {\n\n"
  "inline constexpr char ${NAME}[] = R\"tavrin_script(${content})tavrin_script\";\n\n"
  "}  // namespace tavrin::shell::gtk\n")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
