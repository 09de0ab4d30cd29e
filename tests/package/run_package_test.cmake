# Configures, builds and installs the library into a scratch prefix, then builds and runs a
# consumer that finds it with find_package(tarn_ui CONFIG REQUIRED).
file(REMOVE_RECURSE ${WORK_DIR})
set(prefix ${WORK_DIR}/prefix)

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "failed (${rc}): ${ARGN}")
  endif()
endfunction()

foreach(shared OFF ON)
  set(lib_build ${WORK_DIR}/lib-${shared})
  set(consumer_build ${WORK_DIR}/consumer-${shared})
  set(shared_prefix ${prefix}-${shared})
  run(${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${lib_build} -G ${GENERATOR}
      -DCMAKE_CXX_COMPILER=${CXX_COMPILER} -DCMAKE_BUILD_TYPE=Release
      -DBUILD_SHARED_LIBS=${shared} -DTARN_UI_BUILD_TESTS=OFF -DTARN_UI_BUILD_BACKENDS=OFF
      -DCMAKE_INSTALL_PREFIX=${shared_prefix})
  run(${CMAKE_COMMAND} --build ${lib_build})
  run(${CMAKE_COMMAND} --install ${lib_build})
  run(${CMAKE_COMMAND} -S ${SOURCE_DIR}/tests/package -B ${consumer_build} -G ${GENERATOR}
      -DCMAKE_CXX_COMPILER=${CXX_COMPILER} -DCMAKE_PREFIX_PATH=${shared_prefix})
  run(${CMAKE_COMMAND} --build ${consumer_build})
  run(${consumer_build}/consumer)
endforeach()
