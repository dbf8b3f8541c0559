# check_install.cmake -- run by the install_package test (cmake -P): installs the build into
# WORK/destdir/opt/kestrel, checks the installed files, and builds and runs CONSUMER against it.
function(run what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${what} failed (${rc}):\n${out}\n${err}")
  endif()
  set(last_output "${out}" PARENT_SCOPE)
endfunction()

file(REMOVE_RECURSE ${WORK})
set(root ${WORK}/destdir/opt/kestrel)
run("cmake --install" ${CMAKE_COMMAND} -E env DESTDIR=${WORK}/destdir
    ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix /opt/kestrel)

foreach(f bin/kestrel share/man/man1/kestrel.1 include/kestrel/archive/Kestrel.h
          include/kestrel/platform/KSTypes.h include/kestrel/crypto/KSHash.h)
  if(NOT EXISTS ${root}/${f})
    message(FATAL_ERROR "not installed: ${f}")
  endif()
endforeach()
file(GLOB_RECURSE configs ${root}/*/KestrelConfig.cmake)
file(GLOB_RECURSE libs ${root}/*/libks_archive.a)
if(NOT configs OR NOT libs)
  message(FATAL_ERROR "the package (KestrelConfig.cmake) or the library is not installed")
endif()
# Nothing was installed outside the prefix.
file(GLOB top RELATIVE ${WORK}/destdir ${WORK}/destdir/*)
if(NOT top STREQUAL "opt")
  message(FATAL_ERROR "installed outside the prefix: ${top}")
endif()

run("the installed kestrel" ${root}/bin/kestrel list ${FIXTURE})
if(NOT last_output MATCHES "hello.txt")
  message(FATAL_ERROR "the installed kestrel listed:\n${last_output}")
endif()

run("configuring the consumer" ${CMAKE_COMMAND} -S ${CONSUMER} -B ${WORK}/consumer -G ${GENERATOR}
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_COMPILER=${CXX} -DCMAKE_C_COMPILER=${C}
    -DCMAKE_PREFIX_PATH=${root})
run("building the consumer" ${CMAKE_COMMAND} --build ${WORK}/consumer)
run("the consumer" ${WORK}/consumer/list_names ${FIXTURE})
if(NOT last_output STREQUAL "hello.txt\ndir/\ndir/sub/\ndir/sub/inner.txt\n")
  message(FATAL_ERROR "the consumer listed:\n${last_output}")
endif()
message(STATUS "installed package builds and runs")
