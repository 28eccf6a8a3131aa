# Fails when a source file includes a layer above its own, or a library its
# layer may not use (see cmake/layers.cmake), or names a settings key outside
# its area's settings file (see cmake/check_settings_keys.cmake).
#   cmake -DSRC_DIR=<src> [-DSTAMP=<file>] -P cmake/check_layers.cmake
# Static libraries link lazily, so an upward include would otherwise build
# fine as long as the program links every layer; this makes it a build error.
cmake_minimum_required(VERSION 3.22)
include(${CMAKE_CURRENT_LIST_DIR}/layers.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/check_settings_keys.cmake)

if(NOT SRC_DIR OR NOT IS_DIRECTORY "${SRC_DIR}")
  message(FATAL_ERROR "check_layers: SRC_DIR must name the source folder")
endif()

file(GLOB_RECURSE sources RELATIVE ${SRC_DIR} ${SRC_DIR}/*.cpp ${SRC_DIR}/*.h ${SRC_DIR}/*.c)
list(SORT sources)
set(problems 0)
foreach(rel IN LISTS sources)
  talvenmor_layer_of(layer "${rel}")
  if(layer STREQUAL "")
    continue()
  endif()
  list(FIND TALVENMOR_LAYERS ${layer} own_rank)
  get_filename_component(dir "${rel}" DIRECTORY)
  file(STRINGS ${SRC_DIR}/${rel} lines REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*[<\"]([^>\"]+)[>\"].*$" "\\1" inc "${line}")
    # A quoted include of a neighbour or a relative path names a file from this folder.
    if(line MATCHES "\"" AND (inc MATCHES "^\\.\\.?/" OR (NOT inc MATCHES "/" AND EXISTS ${SRC_DIR}/${dir}/${inc})))
      get_filename_component(abs "${SRC_DIR}/${dir}/${inc}" ABSOLUTE)
      file(RELATIVE_PATH inc ${SRC_DIR} ${abs})
    endif()
    talvenmor_layer_of(used "${inc}")
    if(NOT used STREQUAL "")
      list(FIND TALVENMOR_LAYERS ${used} used_rank)
      if(used_rank GREATER own_rank)
        message(SEND_ERROR "src/${rel} includes ${inc}: the ${layer} layer may not use the ${used} layer above it")
        math(EXPR problems "${problems} + 1")
      endif()
      continue()
    endif()
    foreach(tp IN LISTS TALVENMOR_THIRD_PARTY)
      if(inc MATCHES "${talvenmor_tp_${tp}_include}" AND NOT layer IN_LIST talvenmor_tp_${tp}_layers)
        message(SEND_ERROR "src/${rel} includes ${inc}: the ${layer} layer may not use ${tp}")
        math(EXPR problems "${problems} + 1")
      endif()
    endforeach()
  endforeach()
endforeach()

talvenmor_check_settings_keys(key_problems ${SRC_DIR} ${sources})
if(problems GREATER 0 OR key_problems GREATER 0)
  message(FATAL_ERROR "check_layers: ${problems} include(s) break the layering, "
                      "${key_problems} settings key(s) outside their settings file")
endif()
if(STAMP)
  file(TOUCH ${STAMP})
endif()
