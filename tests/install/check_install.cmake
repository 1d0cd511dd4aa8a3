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
set(expected bin/vxc share/doc/vexmar/vexmar.html share/man/man1/vxc.1)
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

# The manual page renders without a warning and tells what it must: the modes, the exit codes,
# the environment, where the help page and the history are, and examples.
execute_process(COMMAND env MANWIDTH=80 man --warnings -l ${PREFIX}/share/man/man1/vxc.1 RESULT_VARIABLE failed
                OUTPUT_VARIABLE manual ERROR_VARIABLE warnings)
if(failed OR NOT warnings STREQUAL "")
  message(FATAL_ERROR "man cannot render vxc.1 cleanly: ${warnings}")
endif()
foreach(piece "SYNOPSIS" "vxc /e:expression" "vxc file [argument ...]" "vxc -h" "EXIT STATUS" "ENVIRONMENT"
              "PRINTF_EXPONENT_DIGITS" "XDG_STATE_HOME" "vexmar/vxc_history" "share/doc/vexmar/vexmar.html"
              "EXAMPLES" "vxc times.vx 6 7")
  string(FIND "${manual}" "${piece}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the manual page lacks ${piece}:\n${manual}")
  endif()
endforeach()

if(NOT WITH_GUI)
  # The console alone: its program and its help, nothing of the window.
  file(GLOB_RECURSE installed LIST_DIRECTORIES false RELATIVE ${PREFIX} ${PREFIX}/*)
  list(SORT installed)
  if(NOT installed STREQUAL "bin/vxc;share/doc/vexmar/vexmar.html;share/man/man1/vxc.1")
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
if(WITH_GUI)
  # The icon in each size desktops ask for, each image as large as its place says.
  foreach(size 16 32 48 64 128 256)
    set(icon share/icons/hicolor/${size}x${size}/apps/vexmar.png)
    if(NOT EXISTS ${PREFIX}/${icon})
      message(FATAL_ERROR "not installed: ${icon}")
    endif()
    file(READ ${PREFIX}/${icon} header LIMIT 24 HEX)
    string(SUBSTRING "${header}" 0 16 signature)
    string(SUBSTRING "${header}" 32 8 width)
    string(SUBSTRING "${header}" 40 8 height)
    math(EXPR width "0x${width}")
    math(EXPR height "0x${height}")
    if(NOT signature STREQUAL "89504e470d0a1a0a" OR NOT width EQUAL size OR NOT height EQUAL size)
      message(FATAL_ERROR "${icon} is no ${size} x ${size} PNG image")
    endif()
  endforeach()
endif()
file(REMOVE_RECURSE ${PREFIX})
