# The game opens SDL only when it opens a window or an audio device: the executable must not
# name SDL among the libraries the loader maps at start, or every headless run pays for it again.
execute_process(COMMAND readelf -d ${LONGSHOT} OUTPUT_VARIABLE dyn RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "readelf -d ${LONGSHOT} failed (${rc})")
endif()
if(NOT dyn MATCHES "NEEDED")
  message(FATAL_ERROR "readelf -d ${LONGSHOT} lists no libraries at all: not a dynamic executable?")
endif()
if(dyn MATCHES "libSDL2")
  message(FATAL_ERROR "${LONGSHOT} links SDL at start:\n${dyn}")
endif()
