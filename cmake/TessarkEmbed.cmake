# tessark_embed_text(<target> <constant name> <source file> <header name>)
# Adds a generated header <header name> (under the target's generated include folder)
# that defines the constant from the file's text, rebuilt when the file changes.
function(tessark_embed_text target name source header)
  set(out ${CMAKE_CURRENT_BINARY_DIR}/generated/${header})
  add_custom_command(
    OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -DINPUT=${source} -DOUTPUT=${out} -DNAME=${name}
            -P ${PROJECT_SOURCE_DIR}/cmake/embed_text.cmake
    DEPENDS ${source} ${PROJECT_SOURCE_DIR}/cmake/embed_text.cmake
    COMMENT "Embedding ${source}")
  target_sources(${target} PRIVATE ${out})
endfunction()
