# Turns a text file (a GDScript or shader program) into a C++ header holding it as one
# constant, so the library carries the program while the repository keeps it as its own
# file that the real engine can check.
#   cmake -DINPUT=... -DOUTPUT=... -DNAME=... -P embed_text.cmake
file(READ "${INPUT}" content)
string(FIND "${content}" ")TESSARK_TEXT\"" clash)
if(NOT clash EQUAL -1)
  message(FATAL_ERROR "${INPUT} contains the raw-string delimiter")
endif()
set(header "// Generated from ${INPUT}; edit that file instead.\n#pragma once\n\n")
string(APPEND header "inline constexpr const char ${NAME}[] = R\"TESSARK_TEXT(${content})TESSARK_TEXT\";\n")
file(WRITE "${OUTPUT}.tmp" "${header}")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
