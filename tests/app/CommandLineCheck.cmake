# kinlore --version and --help answer without a display and without touching the
# options folder; an answer that cannot be written is a failure.
# Run as: cmake -DKINLORE=<program> -DVERSION=<x.y.z> -DHOME=<empty folder> -P CommandLineCheck.cmake
cmake_minimum_required(VERSION 3.25)
file(REMOVE_RECURSE ${HOME})
file(MAKE_DIRECTORY ${HOME})
set(no_display ${CMAKE_COMMAND} -E env --unset=DISPLAY --unset=WAYLAND_DISPLAY --unset=QT_QPA_PLATFORM
    HOME=${HOME} XDG_DATA_HOME=${HOME}/.local/share)

# arguments | expected output (a regular expression over all of it)
set(cases
  "--version|^kinlore ${VERSION}\n$"
  "--help|^Использование: kinlore .*  -h, --help .*  --version "
  "-h|^Использование: kinlore "
  "--version,--help|^kinlore ${VERSION}\n$")
foreach(case ${cases})
  string(REPLACE "|" ";" case "${case}")
  list(POP_FRONT case arguments)
  string(REPLACE "," ";" arguments "${arguments}")
  execute_process(COMMAND ${no_display} ${KINLORE} ${arguments}
    RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT code EQUAL 0 OR NOT out MATCHES "${case}" OR NOT err STREQUAL "")
    message(SEND_ERROR "kinlore ${arguments}: exit ${code}, output '${out}', errors '${err}'")
  endif()
endforeach()

if(EXISTS /dev/full)
  execute_process(COMMAND ${no_display} ${KINLORE} --version
    RESULT_VARIABLE code OUTPUT_FILE /dev/full ERROR_VARIABLE err)
  if(code EQUAL 0 OR NOT err MATCHES "^kinlore: не удалось вывести ответ: ")
    message(SEND_ERROR "kinlore --version into a full disk: exit ${code}, errors '${err}'")
  endif()
endif()

file(GLOB_RECURSE written LIST_DIRECTORIES true ${HOME}/*)
if(written)
  message(SEND_ERROR "the answers wrote ${written}")
endif()
