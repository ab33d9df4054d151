# The starting settings file goes beside the program only where no settings file is:
# the build's copy step (MODE copy) and the install into a prefix (MODE install) each
# run twice on an empty folder, then twice more with a user's changed file there, which
# must stay byte for byte.
#
#   cmake -DMODE=copy|install -DSCRIPT=ShipIfMissing.cmake -DSOURCE=Quorva.ini
#         -DBUILD_DIR=<build> -DWORK=<scratch folder> -P test_starting_settings.cmake

function(expect_bytes path expectedHex what)
  if(NOT EXISTS "${path}")
    message(FATAL_ERROR "${what}: ${path} is missing")
  endif()
  file(READ "${path}" actual HEX)
  if(NOT actual STREQUAL expectedHex)
    message(FATAL_ERROR "${what}: ${path} holds ${actual}, expected ${expectedHex}")
  endif()
endfunction()

function(ship folder)
  if(MODE STREQUAL "copy")
    set(command "${CMAKE_COMMAND}" -DSOURCE=${SOURCE} -DDESTINATION=${folder}/Quorva.ini -P "${SCRIPT}")
  else()
    set(command "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${folder}")
  endif()
  execute_process(COMMAND ${command} RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${command} failed (${result}): ${output}")
  endif()
endfunction()

file(READ "${SOURCE}" shipped HEX)
# As the reader writes it, CR LF line ends included.
file(WRITE "${WORK}/expected.ini" "[sito]\r\nurl=\r\ncosto=0\r\nlanguage=ITA\r\n\r\n[urls]\r\n")
file(READ "${WORK}/expected.ini" expected HEX)
if(NOT shipped STREQUAL expected)
  message(FATAL_ERROR "the starting settings file holds ${shipped}, expected ${expected}")
endif()

set(folder "${WORK}/${MODE}")
file(REMOVE_RECURSE "${folder}")

# A fresh folder gets the file; a second run leaves it.
ship("${folder}")
expect_bytes("${folder}/Quorva.ini" "${shipped}" "first run")
ship("${folder}")
expect_bytes("${folder}/Quorva.ini" "${shipped}" "second run")
if(MODE STREQUAL "install" AND NOT EXISTS "${folder}/Quorva")
  message(FATAL_ERROR "the install put no program into ${folder}")
endif()

# The user's settings, changed since, stay byte for byte however often it runs again.
file(WRITE "${folder}/Quorva.ini"
  "[sito]\r\nurl=http://svc.example/quorva/\r\ncosto=0,5\r\nlanguage=ITA\r\n\r\n[urls]\r\nBBC=http://bbc.example/rss\r\n")
file(READ "${folder}/Quorva.ini" users HEX)
ship("${folder}")
expect_bytes("${folder}/Quorva.ini" "${users}" "a run over the user's file")
ship("${folder}")
expect_bytes("${folder}/Quorva.ini" "${users}" "a second run over the user's file")

# A link in its place, even one that points nowhere, is the user's too.
file(REMOVE "${folder}/Quorva.ini")
file(CREATE_LINK "${folder}/elsewhere.ini" "${folder}/Quorva.ini" SYMBOLIC)
ship("${folder}")
if(NOT IS_SYMLINK "${folder}/Quorva.ini" OR EXISTS "${folder}/elsewhere.ini")
  message(FATAL_ERROR "a dangling link at the settings file's place was replaced or followed")
endif()

file(REMOVE_RECURSE "${folder}")
