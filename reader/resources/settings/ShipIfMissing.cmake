# Puts the starting settings file SOURCE at DESTINATION, the way an installer leaves
# it beside the program, unless something is there already: a settings file (also a
# folder or a link, dangling or not) belongs to the user and is never replaced.
#
#   cmake -DSOURCE=... -DDESTINATION=.../Quorva.ini -P ShipIfMissing.cmake
#
# The install rule includes it with the two variables set.
if(NOT SOURCE OR NOT DESTINATION)
  message(FATAL_ERROR "ShipIfMissing.cmake needs SOURCE and DESTINATION")
endif()
if(EXISTS "${DESTINATION}" OR IS_SYMLINK "${DESTINATION}")
  message(STATUS "Kept: ${DESTINATION}")
else()
  get_filename_component(destinationFolder "${DESTINATION}" DIRECTORY)
  file(MAKE_DIRECTORY "${destinationFolder}")
  file(COPY_FILE "${SOURCE}" "${DESTINATION}")
  message(STATUS "Installing: ${DESTINATION}")
endif()
