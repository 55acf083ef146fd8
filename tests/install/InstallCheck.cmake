# `cmake --install` into an empty prefix puts the program, its menu entry, metainfo and
# icons where desktops look for them, under one application id, and the files pass
# desktop-file-validate and appstreamcli validate.
# Run as: cmake -DBUILD=<build folder> -DPREFIX=<folder> -DAPP_ID=<id> -P InstallCheck.cmake
cmake_minimum_required(VERSION 3.25)
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD} --prefix ${PREFIX}
  RESULT_VARIABLE code OUTPUT_QUIET ERROR_VARIABLE err)
if(NOT code EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${err}")
endif()

set(desktop ${PREFIX}/share/applications/${APP_ID}.desktop)
set(metainfo ${PREFIX}/share/metainfo/${APP_ID}.metainfo.xml)
foreach(path bin/kinlore share/applications/${APP_ID}.desktop share/metainfo/${APP_ID}.metainfo.xml
             share/icons/hicolor/scalable/apps/${APP_ID}.svg share/man/man1/kinlore.1.gz
             share/doc/kinlore/copyright share/doc/kinlore/changelog.gz share/kinlore/name-variants.txt)
  if(NOT EXISTS ${PREFIX}/${path})
    message(SEND_ERROR "not installed: ${path}")
  endif()
endforeach()

# Every size is there, and every PNG is as large as its folder says.
file(GLOB pngs ${PREFIX}/share/icons/hicolor/*/apps/*.png)
set(found "")
foreach(png ${pngs})
  string(REGEX MATCH "/([0-9]+)x([0-9]+)/apps/([^/]*)$" dir ${png})
  list(APPEND found ${CMAKE_MATCH_1})
  file(READ ${png} header OFFSET 16 LIMIT 8 HEX)
  string(SUBSTRING ${header} 0 8 width)
  string(SUBSTRING ${header} 8 8 height)
  math(EXPR width "0x${width}")
  math(EXPR height "0x${height}")
  if(NOT CMAKE_MATCH_3 STREQUAL "${APP_ID}.png" OR NOT width EQUAL CMAKE_MATCH_1
     OR NOT height EQUAL CMAKE_MATCH_2)
    message(SEND_ERROR "${png} is ${width}x${height}")
  endif()
endforeach()
list(SORT found COMPARE NATURAL)
if(NOT found STREQUAL "16;22;24;32;48;64;128;256;512")
  message(SEND_ERROR "icon sizes installed: ${found}")
endif()

# The menu entry names the installed icon and program.
file(STRINGS ${desktop} lines)
if(NOT "Icon=${APP_ID}" IN_LIST lines OR NOT "Exec=kinlore" IN_LIST lines)
  message(SEND_ERROR "${desktop}: ${lines}")
endif()

execute_process(COMMAND desktop-file-validate ${desktop}
  RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT code EQUAL 0 OR NOT "${out}${err}" STREQUAL "")
  message(SEND_ERROR "desktop-file-validate: exit ${code}: ${out}${err}")
endif()

# Errors and warnings fail; the "pedantic" remark about the capital in the id does not.
foreach(check "validate;--no-net;${metainfo}" "validate-tree;--no-net;${PREFIX}")
  execute_process(COMMAND appstreamcli ${check}
    RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT code EQUAL 0 OR out MATCHES "(^|\n)[EWI]: ")
    message(SEND_ERROR "appstreamcli ${check}: exit ${code}: ${out}${err}")
  endif()
endforeach()
