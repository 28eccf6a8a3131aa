# A settings key ("speed.fast_forward", "input.A", ...) may be quoted only in
# the settings file of the area that owns it, so each key is read and written
# in one place and everything else uses the records. check_layers.cmake runs
# this on every build.

# Key prefix -> the folder whose settings.h and settings.cpp own its keys.
set(TALVENMOR_SETTINGS_KEY_OWNERS
  display=display
  input=input
  audio=ui launcher=ui speed=ui rewind=ui
  states=states
  updates=online ra=online
  cheats=pages
  rom=app bios=app ui=app)

# talvenmor_check_settings_keys(<out> <src dir> <files under it>): reports each
# key quoted outside its settings file; <out> is how many there were.
function(talvenmor_check_settings_keys out src_dir)
  set(areas "")
  foreach(pair IN LISTS TALVENMOR_SETTINGS_KEY_OWNERS)
    string(REPLACE "=" ";" pair "${pair}")
    list(GET pair 0 area)
    list(GET pair 1 owner_${area})
    list(APPEND areas ${area})
  endforeach()
  list(JOIN areas "|" alternatives)
  set(key_regex "\"(${alternatives})\\.[A-Za-z_][A-Za-z0-9_.]*\"")
  set(problems 0)
  foreach(rel IN LISTS ARGN)
    file(STRINGS ${src_dir}/${rel} lines REGEX "${key_regex}")
    string(REGEX MATCHALL "${key_regex}" keys "${lines}")
    foreach(key IN LISTS keys)
      string(REGEX REPLACE "^\"([^.]+)\\..*$" "\\1" area "${key}")
      set(home ${owner_${area}})
      if(NOT rel MATCHES "^${home}/settings\\.(h|cpp)$")
        message(SEND_ERROR "src/${rel} names the settings key ${key}: only src/${home}/settings.h and .cpp may")
        math(EXPR problems "${problems} + 1")
      endif()
    endforeach()
  endforeach()
  set(${out} ${problems} PARENT_SCOPE)
endfunction()
