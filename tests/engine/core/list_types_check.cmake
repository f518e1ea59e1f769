# Runs `longshot --list-types` and checks that what it prints is JSON describing the registry:
# the rigid body's mass with its range and unit, the camera's open field-of-view range.
# ctest passes LONGSHOT (the executable) and DATA_DIR.
execute_process(COMMAND ${LONGSHOT} --list-types --data-dir ${DATA_DIR}
                OUTPUT_VARIABLE listing RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "longshot --list-types exited with ${rc}")
endif()

# expect(VALUE KEY...): the member at KEY... reads VALUE (numbers compare as numbers, 0 == 0.0).
function(expect value)
  string(JSON got ERROR_VARIABLE err GET "${listing}" ${ARGN})
  if(err)
    message(FATAL_ERROR "--list-types: ${ARGN}: ${err}")
  endif()
  string(REGEX REPLACE "\\.0+$" "" got "${got}")
  if(NOT "${got}" STREQUAL "${value}")
    message(FATAL_ERROR "--list-types: ${ARGN} is ${got}, expected ${value}")
  endif()
endfunction()

expect(0 components Rigidbody fields mass range min)
expect(kg components Rigidbody fields mass unit)
expect(1 components Rigidbody fields mass default)
expect(0 components Camera fields fieldOfView range above)
expect(180 components Camera fields fieldOfView range below)
# Companions a component cannot work without are listed with it.
expect(NavAgent components SandboxWalker needs 0)
expect(Rigidbody components CharacterJoint needs 0)
