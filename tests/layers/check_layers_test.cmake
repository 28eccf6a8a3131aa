# Runs cmake/check_layers.cmake on small source trees and checks its verdict.
#   cmake -DSOURCE_DIR=<project> -DWORK_DIR=<scratch> -P check_layers_test.cmake
cmake_minimum_required(VERSION 3.22)
set(checker ${SOURCE_DIR}/cmake/check_layers.cmake)
set(failures 0)

# check_case(<name> <expected message or "ok"> <path> <content> [<path> <content>]...)
function(check_case name expect)
  set(root ${WORK_DIR}/${name})
  file(REMOVE_RECURSE ${root})
  set(args ${ARGN})
  while(args)
    list(POP_FRONT args path content)
    file(WRITE ${root}/src/${path} "${content}\n")
  endwhile()
  execute_process(COMMAND ${CMAKE_COMMAND} -DSRC_DIR=${root}/src -P ${checker}
    RESULT_VARIABLE rc ERROR_VARIABLE err OUTPUT_QUIET)
  string(REGEX REPLACE "[ \n]+" " " err "${err}")
  if(expect STREQUAL "ok")
    if(NOT rc EQUAL 0)
      message(SEND_ERROR "${name}: expected no complaint, got: ${err}")
      math(EXPR failures "${failures} + 1")
    endif()
  elseif(rc EQUAL 0 OR NOT err MATCHES "${expect}")
    message(SEND_ERROR "${name}: expected a failure matching \"${expect}\", got rc=${rc}: ${err}")
    math(EXPR failures "${failures} + 1")
  endif()
  set(failures ${failures} PARENT_SCOPE)
endfunction()

check_case(downward_includes_pass ok
  gba/eeprom.cpp "#include \"base/file_io.h\"\n#include <cstdint>"
  base/file_io.cpp "#include \"base/bytes.h\"\n#include \"base/paths.h\""
  states/store.cpp "#include \"gba/gba.h\"\n#include \"platform/settings.h\"\n#include <zlib.h>"
  app/entry.cpp "#include \"online/updater.h\"\n#include <SDL3/SDL.h>\n#include \"imgui.h\"\n#include \"rc_client.h\"")
check_case(core_includes_display "src/gba/video.cpp includes display/color.h: the core layer may not use the display layer above it"
  gba/video.cpp "#include \"display/color.h\"")
check_case(file_helper_includes_platform "the base layer may not use the platform layer"
  base/file_io.cpp "#include \"platform/settings.h\"")
check_case(file_helper_includes_files "src/base/file_io.cpp includes files/rom.h: the base layer may not use the files layer"
  base/file_io.cpp "#include \"../files/rom.h\""
  files/rom.h "#pragma once")
check_case(relative_path_counts "src/states/store.cpp includes display/color.h: the states layer may not use the display layer"
  states/store.cpp "#include \"../display/color.h\"")
check_case(indented_include_counts "the input layer may not use the ui layer"
  input/manager.cpp "  #  include \"ui/theme.h\"")
check_case(states_includes_sdl "the states layer may not use sdl"
  states/store.cpp "#include <SDL3/SDL.h>")
check_case(input_includes_imgui "the input layer may not use imgui"
  input/manager.cpp "#include \"imgui.h\"")
check_case(commented_include_ignored ok
  gba/video.cpp "// #include \"ui/theme.h\"")

# Settings keys stay in their area's settings file.
check_case(keys_in_their_settings_files ok
  ui/settings.cpp "s.volume = parse_int(get(\"audio.volume\", \"\"), 100);\nget(\"speed.run_ahead\", \"\");"
  display/settings.h "// \"display.fullscreen\" is \"1\" or \"0\"."
  input/settings.cpp "set(std::string(\"input.hotkey.\") + name, text); get(\"input.deadzone\", \"40\");"
  app/settings.cpp "config.get_file(\"rom.path\");"
  pages/settings.cpp "set(\"cheats.hp\", \"true\");"
  app/app.cpp "load_files(config); open(\"settings.ini\"); open(\"states.bin\"); // speed.fast_forward unquoted")
check_case(key_read_in_a_page "src/ui/sound_page.cpp names the settings key \"audio.volume\": only src/ui/settings.h and .cpp may"
  ui/settings.cpp "get(\"audio.volume\", \"\");"
  ui/sound_page.cpp "int volume = config.get_int(\"audio.volume\", 100);")
check_case(key_in_another_areas_settings_file "src/app/settings.cpp names the settings key \"display.window\""
  app/settings.cpp "config.get_string(\"display.window\");")
check_case(key_in_a_comment "src/app/pacing.h names the settings key \"speed.fast_forward\""
  app/pacing.h "// The multiplier for the setting \"speed.fast_forward\".")
check_case(every_offence_reported "2 settings key\\(s\\) outside"
  online/update_ui.cpp "if (config.get_bool(\"updates.check\", true)) check();"
  states/store.cpp "x = get(\"rewind.enabled\"); y = 1;")

if(failures GREATER 0)
  message(FATAL_ERROR "${failures} case(s) failed")
endif()
