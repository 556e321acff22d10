# Makes the class-data sharing archive of the replica jar, beside it (corvexa-replica.jsa): the
# JDK's default class list and every class of the jar, dumped by the JVM (-Xshare:dump), so that a
# JVM started with it maps these classes ready-made instead of loading and verifying them. Then
# writes the archive's stamp (corvexa-replica.jsa.stamp): the libjvm.so it was made with and the
# jar it was made for (real path, size, modification time), which the library compares before it
# offers the archive to the JVM. A JDK that cannot make the archive leaves a stamp that says so,
# and the library then starts without it.
#   cmake -DJAVA=<java> -DJAR_TOOL=<jar> -DJAR=<corvexa-replica.jar> -P SharedArchive.cmake
cmake_minimum_required(VERSION 3.22)
foreach(variable JAVA JAR_TOOL JAR)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "SharedArchive.cmake: ${variable} is not set")
  endif()
endforeach()

if(NOT EXISTS "${JAR}")
  message(WARNING "SharedArchive.cmake: ${JAR} does not exist: no shared archive is made for it")
  return()
endif()
file(REAL_PATH "${JAVA}" java)
file(REAL_PATH "${JAR}" jar)
get_filename_component(home "${java}" DIRECTORY)
get_filename_component(home "${home}" DIRECTORY)
string(REGEX REPLACE "\\.jar$" ".jsa" archive "${jar}")
set(stamp "${archive}.stamp")
file(REMOVE "${archive}" "${stamp}")

execute_process(COMMAND "${JAR_TOOL}" tf "${jar}" OUTPUT_VARIABLE entries RESULT_VARIABLE listed)
string(REGEX MATCHALL "[^\n]+\\.class" classes "${entries}")
list(TRANSFORM classes REPLACE "\\.class$" "")
list(JOIN classes "\n" classes)
set(base "")
if(EXISTS "${home}/lib/classlist")
  file(READ "${home}/lib/classlist" base)
endif()
set(classList "${archive}.classlist")  # removed once the archive is made
file(WRITE "${classList}" "${base}\n${classes}\n")

set(libjvm "${home}/lib/server/libjvm.so")
execute_process(COMMAND "${java}" -Xshare:dump "-XX:SharedClassListFile=${classList}"
                        "-XX:SharedArchiveFile=${archive}" -cp "${jar}"
                RESULT_VARIABLE dumped OUTPUT_VARIABLE output ERROR_VARIABLE output)
file(REMOVE "${classList}")
if(NOT listed EQUAL 0 OR NOT dumped EQUAL 0 OR NOT EXISTS "${archive}" OR NOT EXISTS "${libjvm}")
  string(REGEX MATCH "[^\n]*[Ee]rror[^\n]*" reason "${output}")
  message(WARNING "The shared archive of ${jar} could not be made (${reason}): the library starts without it.")
  file(REMOVE "${archive}")
  file(WRITE "${stamp}" "none\n")
  return()
endif()

# "<size> <modification time in seconds>", as the library reads them with stat().
function(identity path out)
  file(SIZE "${path}" size)
  file(TIMESTAMP "${path}" time "%s" UTC)
  set(${out} "${size} ${time}" PARENT_SCOPE)
endfunction()
identity("${libjvm}" jvmIdentity)
identity("${jar}" jarIdentity)
file(WRITE "${stamp}" "jvm ${jvmIdentity}\njar ${jar} ${jarIdentity}\n")
