# Unity builds for the sanitizer and fuzz builds (LONGSHOT_UNITY, set by the debug and fuzz
# presets): each library and test program is compiled as a few merged translation units, so the
# headers and the templates they instantiate are compiled once per batch instead of once per
# file. The release build stays one object per file.
#
# A source that cannot share a translation unit with the others of its target (a name of its
# own anonymous namespace or a file-scope constant that another file of the target also
# defines, a using-directive that makes a later file's names ambiguous) is listed below and
# compiled alone. When a new source fails only in the unity build ("redefinition of ..." or
# "... is ambiguous" from inside a unity_N_cxx.cxx), add it here; `-DLONGSHOT_UNITY=OFF` builds
# the plain way.
set(LONGSHOT_UNITY_BATCH_SIZE 16 CACHE STRING "Sources per merged translation unit of a unity build")

set(LONGSHOT_UNITY_ALONE
  src/core/SaveData.cpp
  src/engine/core/ScenarioRunner.cpp
  src/engine/navigation/NavCrowd.cpp
  src/engine/navigation/NavigationSystem.cpp
  src/engine/physics/Components.cpp
  src/engine/render/GL.cpp
  src/engine/render/ScenarioLookChecks.cpp
  src/engine/render/Screenshot.cpp
  src/engine/render/Window.cpp
  src/engine/services/ServicesSystem.cpp
  src/menus/Zarn_PlayerSelection.cpp
  src/menus/Zarn_PlayerSelectionUpgrades.cpp
  src/mission/LevelCheck.cpp
  src/services/panels/RewardedVideoClaim.cpp
  src/services/panels/Zarn_OfferWall.cpp
  tests/core/SaveLoadTests.cpp
  tests/engine/core/Lifecycle_test.cpp
  tests/engine/core/Loader_test.cpp
  tests/engine/physics/Events_test.cpp
  tests/engine/render/SceneRenderTests.cpp
  tests/engine/render/ScreenshotTests.cpp
  tests/town/EscortTests.cpp
  tests/town/LevelScriptTests.cpp
  tests/town/PedestrianNetworkTests.cpp
  tests/town/TargetDeathTests.cpp
)

if(LONGSHOT_UNITY)
  set(CMAKE_UNITY_BUILD ON)
  set(CMAKE_UNITY_BUILD_BATCH_SIZE ${LONGSHOT_UNITY_BATCH_SIZE})
endif()

# Marks the listed sources of this directory's targets as compiled alone (call after the targets).
function(longshot_unity_exclusions)
  if(NOT LONGSHOT_UNITY)
    return()
  endif()
  set(files)
  foreach(f ${LONGSHOT_UNITY_ALONE})
    list(APPEND files ${CMAKE_SOURCE_DIR}/${f})
  endforeach()
  set_source_files_properties(${files} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
endfunction()
