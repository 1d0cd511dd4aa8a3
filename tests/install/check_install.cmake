# Installs the build tree into a fresh prefix and checks the places of the installed files.
cmake_minimum_required(VERSION 3.20)
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX} RESULT_VARIABLE failed
                OUTPUT_QUIET)
if(failed)
  message(FATAL_ERROR "cmake --install failed")
endif()

set(expected bin/vxc)
if(WITH_GUI)
  # The help page lies where the installed program looks for it: ../share/doc/vexmar from bin/.
  list(APPEND expected bin/Vexmar share/doc/vexmar/vexmar.html share/icons/hicolor/16x16/apps/vexmar.png
       share/applications/vexmar.desktop)
endif()
foreach(file ${expected})
  if(NOT EXISTS ${PREFIX}/${file})
    message(FATAL_ERROR "not installed: ${file}")
  endif()
endforeach()
foreach(program bin/vxc bin/Vexmar)
  if(EXISTS ${PREFIX}/${program} AND IS_DIRECTORY ${PREFIX}/${program})
    message(FATAL_ERROR "not a program: ${program}")
  endif()
endforeach()

if(WITH_GUI)
  # The menu entry starts the installed program by name and shows the installed icon.
  file(STRINGS ${PREFIX}/share/applications/vexmar.desktop entry)
  foreach(line "Exec=Vexmar" "Icon=vexmar" "Type=Application")
    if(NOT line IN_LIST entry)
      message(FATAL_ERROR "vexmar.desktop lacks ${line}")
    endif()
  endforeach()
endif()
file(REMOVE_RECURSE ${PREFIX})
