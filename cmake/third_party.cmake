# Dear ImGui and rcheevos are compiled into the build from Debian's source packages,
# unpacked by scripts/setup.sh.
if(NOT TALVENMOR_IMGUI_DIR OR NOT EXISTS ${TALVENMOR_IMGUI_DIR}/imgui.h)
  message(FATAL_ERROR "TALVENMOR_IMGUI_DIR must name the unpacked Dear ImGui sources (run scripts/setup.sh)")
endif()
if(NOT TALVENMOR_RCHEEVOS_DIR OR NOT EXISTS ${TALVENMOR_RCHEEVOS_DIR}/include/rc_client.h)
  message(FATAL_ERROR "TALVENMOR_RCHEEVOS_DIR must name the unpacked rcheevos sources (run scripts/setup.sh)")
endif()

set(_im ${TALVENMOR_IMGUI_DIR})
add_library(talvenmor_imgui STATIC
  ${_im}/imgui.cpp ${_im}/imgui_draw.cpp ${_im}/imgui_tables.cpp ${_im}/imgui_widgets.cpp
  ${_im}/backends/imgui_impl_sdl3.cpp ${_im}/backends/imgui_impl_sdlrenderer3.cpp)
target_include_directories(talvenmor_imgui SYSTEM PUBLIC ${_im} ${_im}/backends)
target_link_libraries(talvenmor_imgui PUBLIC SDL3::SDL3)
# ImGui's item hooks let tests name the focused control (theme::record_item_labels);
# they are called only while recording is on.
target_compile_definitions(talvenmor_imgui PRIVATE IMGUI_ENABLE_TEST_ENGINE)

set(_rc ${TALVENMOR_RCHEEVOS_DIR})
file(GLOB _rc_sources
  ${_rc}/src/rcheevos/*.c ${_rc}/src/rapi/*.c ${_rc}/src/rhash/*.c ${_rc}/src/rurl/*.c
  ${_rc}/src/rc_client.c ${_rc}/src/rc_compat.c ${_rc}/src/rc_util.c ${_rc}/src/rc_version.c)
add_library(talvenmor_rcheevos STATIC ${_rc_sources})
target_include_directories(talvenmor_rcheevos SYSTEM PUBLIC ${_rc}/include)
target_include_directories(talvenmor_rcheevos PRIVATE ${_rc}/src)
target_compile_definitions(talvenmor_rcheevos PUBLIC RC_DISABLE_LUA)
set_target_properties(talvenmor_rcheevos PROPERTIES C_STANDARD 99 POSITION_INDEPENDENT_CODE ON)

# Calls that only newer rcheevos releases have; the client uses them when present.
include(CheckCSourceCompiles)
set(CMAKE_REQUIRED_INCLUDES ${_rc}/include)
check_c_source_compiles("#include <rc_client.h>
int main(void) { rc_client_set_allow_background_memory_reads(0, 0); return 0; }" TALVENMOR_RC_BACKGROUND_READS)
check_c_source_compiles("#include <rc_client.h>
int main(void) { rc_client_event_t e; e.subset = 0; return RC_CLIENT_EVENT_SUBSET_COMPLETED + (e.subset != 0); }"
  TALVENMOR_RC_SUBSET_COMPLETED)
unset(CMAKE_REQUIRED_INCLUDES)
foreach(_feature TALVENMOR_RC_BACKGROUND_READS TALVENMOR_RC_SUBSET_COMPLETED)
  if(${_feature})
    target_compile_definitions(talvenmor_rcheevos PUBLIC ${_feature}=1)
  endif()
endforeach()

# stb_image is header-only; Debian puts it in its own folder.
find_path(TALVENMOR_STB_INCLUDE_DIR stb_image.h PATH_SUFFIXES stb REQUIRED)
add_library(talvenmor_stb INTERFACE)
target_include_directories(talvenmor_stb SYSTEM INTERFACE ${TALVENMOR_STB_INCLUDE_DIR})
