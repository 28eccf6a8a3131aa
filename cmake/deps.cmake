# Without explicit folders, the build uses what scripts/setup.sh unpacked and
# built in TALVENMOR_DEPS_DIR (default .deps), so every preset configures alike.
if(DEFINED ENV{TALVENMOR_DEPS_DIR} AND NOT "$ENV{TALVENMOR_DEPS_DIR}" STREQUAL "")
  get_filename_component(_deps "$ENV{TALVENMOR_DEPS_DIR}" ABSOLUTE BASE_DIR ${CMAKE_SOURCE_DIR})
else()
  set(_deps ${CMAKE_SOURCE_DIR}/.deps)
endif()
foreach(_pkg imgui rcheevos)
  string(TOUPPER ${_pkg} _var)
  set(_var TALVENMOR_${_var}_DIR)
  if((NOT ${_var} OR NOT IS_DIRECTORY "${${_var}}") AND EXISTS ${_deps}/src/${_pkg}.stamp)
    file(STRINGS ${_deps}/src/${_pkg}.stamp _dir LIMIT_COUNT 1)
    set_property(CACHE ${_var} PROPERTY VALUE "${_dir}")
  endif()
endforeach()
# SDL3 built by scripts/setup.sh when the system has none.
if(IS_DIRECTORY ${_deps}/prefix)
  list(APPEND CMAKE_PREFIX_PATH ${_deps}/prefix)
endif()
