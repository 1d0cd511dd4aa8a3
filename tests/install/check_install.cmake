# Installs the build tree into a fresh prefix and checks the places of the installed files.
cmake_minimum_required(VERSION 3.20)
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX} RESULT_VARIABLE failed
                OUTPUT_QUIET)
if(failed)
  message(FATAL_ERROR "cmake --install failed")
endif()

# The help page comes with every build; the windowed program looks for it at
# ../share/doc/vexmar from bin/.
set(expected bin/vxc share/doc/vexmar/vexmar.html)
if(WITH_GUI)
  list(APPEND expected bin/Vexmar share/icons/hicolor/16x16/apps/vexmar.png share/applications/vexmar.desktop)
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

file(READ ${PREFIX}/share/doc/vexmar/vexmar.html page)
string(FIND "${page}" "<h2 id=\"console\">" at)
if(at EQUAL -1)
  message(FATAL_ERROR "the installed help page lacks the console's section")
endif()

if(NOT WITH_GUI)
  # The console alone: its program and its help, nothing of the window.
  file(GLOB_RECURSE installed LIST_DIRECTORIES false RELATIVE ${PREFIX} ${PREFIX}/*)
  list(SORT installed)
  if(NOT installed STREQUAL "bin/vxc;share/doc/vexmar/vexmar.html")
    message(FATAL_ERROR "a console-only build installs ${installed}")
  endif()
endif()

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
