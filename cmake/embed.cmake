# talvenmor_embed(<target> <symbol> <file>...): compiles files into byte arrays.
# Each symbol becomes `extern "C" const unsigned char <symbol>[]` with `<symbol>_size`.
function(talvenmor_embed target)
  set(sources)
  set(decls "")
  list(LENGTH ARGN n)
  math(EXPR last "${n} - 1")
  foreach(i RANGE 0 ${last} 2)
    math(EXPR j "${i} + 1")
    list(GET ARGN ${i} symbol)
    list(GET ARGN ${j} file)
    set(out ${CMAKE_CURRENT_BINARY_DIR}/embedded/${symbol}.c)
    add_custom_command(OUTPUT ${out}
      COMMAND ${CMAKE_COMMAND} -DSYMBOL=${symbol} -DINPUT=${file} -DOUTPUT=${out}
              -P ${CMAKE_SOURCE_DIR}/cmake/embed_file.cmake
      DEPENDS ${file} ${CMAKE_SOURCE_DIR}/cmake/embed_file.cmake
      COMMENT "Embedding ${symbol}")
    list(APPEND sources ${out})
    string(APPEND decls "extern const unsigned char ${symbol}[];\nextern const unsigned long ${symbol}_size;\n")
  endforeach()
  set(header ${CMAKE_CURRENT_BINARY_DIR}/include/assets/embedded.h)
  file(CONFIGURE OUTPUT ${header} CONTENT
"// Generated: byte arrays of the files under assets/.
#pragma once
#ifdef __cplusplus
extern \"C\" {
#endif
${decls}#ifdef __cplusplus
}
#endif
")
  add_library(${target} STATIC ${sources})
  target_include_directories(${target} PUBLIC ${CMAKE_CURRENT_BINARY_DIR}/include)
endfunction()
