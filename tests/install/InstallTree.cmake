# Installs the build into a prefix, moves the installed tree elsewhere, and builds and runs a
# consumer against the moved tree with find_package(Corvexa).
set(work ${WORK_DIR})
file(REMOVE_RECURSE ${work})
function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "failed (${rc}): ${ARGN}\n${out}\n${err}")
  endif()
  message(STATUS "${out}")
endfunction()
run(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${work}/first)
# The installed jar's shared class archive is made where it is installed (moved, the tree runs without it).
file(STRINGS ${work}/first/share/corvexa/corvexa-replica.jsa.stamp stamp)
if(NOT stamp MATCHES "jar ${work}/first/share/corvexa/corvexa-replica.jar " OR
   NOT EXISTS ${work}/first/share/corvexa/corvexa-replica.jsa)
  message(FATAL_ERROR "the installed tree lacks the shared archive of its jar: ${stamp}")
endif()
file(RENAME ${work}/first ${work}/moved)
# The documentation: the Javadoc always, the C++ reference when it was built.
if(NOT EXISTS ${work}/moved/share/corvexa/corvexa-replica-javadoc.jar OR
   (EXISTS ${BUILD_DIR}/docs/html/index.html AND NOT EXISTS ${work}/moved/share/doc/corvexa/html/index.html))
  message(FATAL_ERROR "the installed tree lacks its documentation")
endif()
# A sanitized library needs its runtime in the consumer too.
set(consumer_flags "")
set(consumer_flags_pkg "")
if(SANITIZE)
  set(consumer_flags "-DCMAKE_EXE_LINKER_FLAGS=-fsanitize=address,undefined")
  set(consumer_flags_pkg "-fsanitize=address,undefined")
endif()
run(${CMAKE_COMMAND} -E env --unset=JAVA_HOME
    ${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${work}/build -DCMAKE_PREFIX_PATH=${work}/moved ${consumer_flags})
run(${CMAKE_COMMAND} --build ${work}/build)
run(${work}/build/consumer)
# The modern interface's program, in a folder of its own with the installed sample data.
set(data ${work}/moved/share/corvexa/examples)
file(COPY ${data}/inventory.xml ${data}/inventory.xsd DESTINATION ${work}/run)
execute_process(COMMAND ${work}/build/inventory WORKING_DIRECTORY ${work}/run
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
message(STATUS "${out}${err}")
# The JVM's periodic signal check (on under -Xcheck:jni) has once printed a report of a changed
# SIGSEGV handler after the program's last line, as the process exited (nothing of ours installs
# one). That report is not a JNI complaint; those fail the test through its ctest properties.
if(NOT rc EQUAL 0 OR NOT out MATCHES "Bolt: number quantity weight tags photo supplier diameter stainless lengths\n"
   OR NOT out MATCHES "\n3 parts\n" OR NOT EXISTS ${work}/run/inventory.bin)
  message(FATAL_ERROR "the installed program failed (${rc})")
endif()
# The same consumer built with pkg-config against the moved tree: corvexa.pc finds it from its own
# place, and the JNI headers under its variable java_home (the build's JDK unless redefined). It is
# built with the JDK's headers copied elsewhere and named with --define-variable, as a consumer
# names its own JAVA_HOME.
find_program(PKG_CONFIG pkg-config)
if(PKG_CONFIG)
  set(ENV{PKG_CONFIG_PATH} ${work}/moved/lib/pkgconfig)
  execute_process(COMMAND ${PKG_CONFIG} --variable=java_home corvexa OUTPUT_VARIABLE java_home
                  OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT EXISTS "${java_home}/include/jni.h")
    message(FATAL_ERROR "corvexa.pc's java_home '${java_home}' holds no include/jni.h")
  endif()
  file(COPY ${java_home}/include DESTINATION ${work}/other-jdk)
  execute_process(COMMAND ${PKG_CONFIG} --define-variable=java_home=${work}/other-jdk --cflags --libs corvexa
                  RESULT_VARIABLE rc OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_VARIABLE err)
  if(NOT rc EQUAL 0 OR NOT flags MATCHES "-I${work}/moved/" OR NOT flags MATCHES "-I${work}/other-jdk/include"
     OR flags MATCHES "-I${java_home}")
    message(FATAL_ERROR "pkg-config corvexa (${rc}) does not name the moved tree and the redefined java_home: ${flags}${err}")
  endif()
  separate_arguments(flags UNIX_COMMAND "${flags}")
  run(c++ -std=c++17 ${SOURCE_DIR}/consumer.cpp -o ${work}/pkg-consumer ${flags} ${consumer_flags_pkg})
  run(${work}/pkg-consumer)
endif()
