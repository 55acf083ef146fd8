# The folders of src/ depend one way: no folder includes one above it or beside
# it. A window that needs another's service (the person picker, the card
# editor) is handed it by whoever opens it.
# Run as: cmake -DSOURCE=<src folder> -P FolderGraphCheck.cmake
cmake_minimum_required(VERSION 3.25)

# folder | the folders it may include besides itself
set(allowed
  "store|"
  "gedcom|store"
  "ui|store"
  "frames|ui store frames/logic"
  "editor|frames frames/logic ui store gedcom"
  "app|*")
# A feature's logic uses only the store; its window sits on the frames.
foreach(feature frames list trees check charts)
  list(APPEND allowed "${feature}/logic|store")
endforeach()
foreach(feature list trees check charts)
  list(APPEND allowed "${feature}|${feature}/logic frames ui store")
endforeach()
# Reports and the family site show people as the preview and the charts do,
# and write ODT through the GEDCOM library's zip.
list(APPEND allowed
  "reports/logic|store frames/logic charts/logic"
  "reports|reports/logic frames ui store gedcom")

file(GLOB_RECURSE sources RELATIVE ${SOURCE} ${SOURCE}/*.h ${SOURCE}/*.cpp)
foreach(source ${sources})
  get_filename_component(from ${source} DIRECTORY)
  set(may "")
  set(known FALSE)
  foreach(rule ${allowed})
    string(REPLACE "|" ";" rule "${rule}")
    list(GET rule 0 folder)
    if(folder STREQUAL from)
      set(known TRUE)
      list(LENGTH rule parts)
      if(parts GREATER 1)
        list(GET rule 1 may)
        string(REPLACE " " ";" may "${may}")
      endif()
    endif()
  endforeach()
  if(NOT known)
    message(SEND_ERROR "${source}: the folder ${from} has no place in the graph; add it here")
    continue()
  endif()
  if(may STREQUAL "*")
    continue()
  endif()
  file(STRINGS ${SOURCE}/${source} includes REGEX "^#include \"[^\"]+/[^\"]+\"")
  foreach(line ${includes})
    string(REGEX REPLACE "^#include \"(.+)/[^/\"]+\".*" "\\1" to "${line}")
    if(NOT to STREQUAL from AND NOT to IN_LIST may)
      message(SEND_ERROR "${source} includes ${to}/, which ${from}/ may not use")
    endif()
  endforeach()
endforeach()
