# The program's layers, bottom first. A layer may use the layers below it and
# never one above; cmake/check_layers.cmake enforces that on every build.
set(TALVENMOR_LAYERS base platform core game files states display input ui online pages app)

# The source folder behind each layer. `base` is the file helpers every layer
# may use.
set(talvenmor_folder_base base)
set(talvenmor_folder_platform platform)
set(talvenmor_folder_core gba)
set(talvenmor_folder_game game)
set(talvenmor_folder_files files)
set(talvenmor_folder_states states)
set(talvenmor_folder_display display)
set(talvenmor_folder_input input)
set(talvenmor_folder_ui ui)
set(talvenmor_folder_online online)
set(talvenmor_folder_pages pages)
set(talvenmor_folder_app app)

# Libraries from outside the project: which layers may include them (by the
# include's path) and the target that provides them.
set(TALVENMOR_THIRD_PARTY sdl imgui rcheevos stb zlib assets)
set(talvenmor_tp_sdl_include "^SDL3/")
set(talvenmor_tp_sdl_target SDL3::SDL3)
set(talvenmor_tp_sdl_layers platform display input ui online pages app)
set(talvenmor_tp_imgui_include "^imgui")
set(talvenmor_tp_imgui_target talvenmor_imgui)
set(talvenmor_tp_imgui_layers ui pages app)
set(talvenmor_tp_rcheevos_include "^(rc_[a-z_]*|rcheevos)\\.h$")
set(talvenmor_tp_rcheevos_target talvenmor_rcheevos)
set(talvenmor_tp_rcheevos_layers online app)
set(talvenmor_tp_stb_include "^stb_")
set(talvenmor_tp_stb_target talvenmor_stb)
set(talvenmor_tp_stb_layers ui online pages app)
set(talvenmor_tp_zlib_include "^zlib\\.h$")
set(talvenmor_tp_zlib_target ZLIB::ZLIB)
set(talvenmor_tp_zlib_layers states app)
set(talvenmor_tp_assets_include "^assets/")
set(talvenmor_tp_assets_target talvenmor_assets)
set(talvenmor_tp_assets_layers platform ui pages app)

# talvenmor_layer_of(<out> <path under src>): the layer a source file belongs
# to, or "" when the path is outside every layer.
function(talvenmor_layer_of out rel)
  set(layer "")
  string(REGEX MATCH "^[^/]+" folder "${rel}")
  foreach(l IN LISTS TALVENMOR_LAYERS)
    if(folder STREQUAL talvenmor_folder_${l})
      set(layer ${l})
    endif()
  endforeach()
  set(${out} "${layer}" PARENT_SCOPE)
endfunction()

# talvenmor_layer_sources(<out> <layer> <src dir>): the files of a layer.
function(talvenmor_layer_sources out layer src)
  file(GLOB_RECURSE files CONFIGURE_DEPENDS
    ${src}/${talvenmor_folder_${layer}}/*.cpp ${src}/${talvenmor_folder_${layer}}/*.h)
  set(${out} ${files} PARENT_SCOPE)
endfunction()
