# Configures, builds and installs the library into a scratch prefix, then builds and runs consumers
# that find it with find_package: the core, static and shared, each with the backends
# (find_package(tarn_ui COMPONENTS sdl2 freetype opengl) and their targets); and a core-only installation, which
# must serve the core and refuse the sdl2 component at configure with the reason. WITH_SDL2 (the
# outer build's TARN_UI_BUILD_BACKENDS) OFF skips the backends, for a machine without SDL2.
file(REMOVE_RECURSE ${WORK_DIR})

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "failed (${rc}): ${ARGN}")
  endif()
endfunction()

# Builds and installs the library as `name` into ${WORK_DIR}/prefix-<name>, with extra cache options.
function(install_library name)
  set(build ${WORK_DIR}/lib-${name})
  run(${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${build} -G ${GENERATOR}
      -DCMAKE_CXX_COMPILER=${CXX_COMPILER} -DCMAKE_BUILD_TYPE=Release
      -DTARN_UI_BUILD_TESTS=OFF -DTARN_UI_BUILD_EXAMPLES=OFF
      -DCMAKE_INSTALL_PREFIX=${WORK_DIR}/prefix-${name} ${ARGN})
  run(${CMAKE_COMMAND} --build ${build})
  run(${CMAKE_COMMAND} --install ${build})
endfunction()

function(configure_consumer name prefix)
  run(${CMAKE_COMMAND} -S ${SOURCE_DIR}/tests/package -B ${WORK_DIR}/consumer-${name} -G ${GENERATOR}
      -DCMAKE_CXX_COMPILER=${CXX_COMPILER} -DCMAKE_PREFIX_PATH=${WORK_DIR}/prefix-${prefix} ${ARGN})
endfunction()

# The package built with the backends unless WITH_SDL2 is OFF; a consumer of each.
foreach(shared OFF ON)
  install_library(shared-${shared} -DBUILD_SHARED_LIBS=${shared} -DTARN_UI_BUILD_BACKENDS=${WITH_SDL2})
  configure_consumer(shared-${shared} shared-${shared} -DTARN_UI_CONSUMER_SDL2=${WITH_SDL2})
  set(consumer_build ${WORK_DIR}/consumer-shared-${shared})
  run(${CMAKE_COMMAND} --build ${consumer_build})
  run(${consumer_build}/consumer)
  if(WITH_SDL2)
    run(${consumer_build}/consumer_sdl2)
    run(${consumer_build}/consumer_gpu)
  endif()
endforeach()

# A core-only installation serves the core and refuses the sdl2 component with the reason.
set(core_only shared-OFF)
if(WITH_SDL2)
  set(core_only core-only)
  install_library(core-only -DTARN_UI_BUILD_BACKENDS=OFF)
  configure_consumer(core-only core-only)
  run(${CMAKE_COMMAND} --build ${WORK_DIR}/consumer-core-only)
  run(${WORK_DIR}/consumer-core-only/consumer)
endif()

execute_process(
  COMMAND ${CMAKE_COMMAND} -S ${SOURCE_DIR}/tests/package -B ${WORK_DIR}/consumer-core-only-sdl2 -G ${GENERATOR}
    -DCMAKE_CXX_COMPILER=${CXX_COMPILER} -DCMAKE_PREFIX_PATH=${WORK_DIR}/prefix-${core_only} -DTARN_UI_CONSUMER_SDL2=ON
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
string(REGEX REPLACE "[ \t\r\n]+" " " said "${out}${err}")
if(rc EQUAL 0 OR NOT said MATCHES "component sdl2 is not in this installation .the library was built with TARN_UI_BUILD_BACKENDS=OFF.")
  message(FATAL_ERROR "asking a core-only installation for the sdl2 component did not fail with the reason "
                      "(${rc}):\n${out}${err}")
endif()
message(STATUS "core-only installation refused the sdl2 component, as it should")
