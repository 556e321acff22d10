# Checks what the shared library exports: the marker function under its plain name and the API's
# classes, and nothing of its internals (the frame in namespace corvexa, the binding table).
execute_process(COMMAND nm -D -C --defined-only ${LIBRARY} OUTPUT_VARIABLE symbols RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "nm failed on ${LIBRARY}")
endif()
foreach(wanted "T VELMORA_QKA2_INTERNAL_Corvexa\n" "VLXKDMReplica::GetName" "VLXKDMJavaObject::_st"
               "corvexa::Replica::read_xml_file" "corvexa::Error::Error")
  string(REGEX MATCH "${wanted}" found "${symbols}")
  if(NOT found)
    message(FATAL_ERROR "${LIBRARY} does not export ${wanted}")
  endif()
endforeach()
# The modern interface's classes (corvexa::decimal too), to_string(ErrorKind, ChangeKind), the Java call's one
# entry, and the integer narrowings (to an int, to 64 bits and back) and the time point flooring the
# headers' templates call are API; anything else in namespace corvexa is the frame's.
string(REGEX REPLACE "[^\n]* (typeinfo name for |typeinfo for |vtable for )?corvexa::(Error|Difference|diff|Replica|Subscription|ChangeEvent|set_listener_error_handler|ClassDef|AttributeDef|Model|Instances|Instance|Columns|decimal|java::detail::InvokeStatic|detail::to_int|detail::to_long|detail::not_held|detail::to_milliseconds)(::|[(]|\n)[^\n]*" "" remaining "${symbols}")
string(REGEX REPLACE "[^\n]* T corvexa::to_string(\\[abi:cxx11\\])?\\(corvexa::(ErrorKind|ChangeKind|Difference::Kind|Difference const&)\\)\n" "" remaining "${remaining}")
# Standard-library templates instantiated over those classes are exported with them.
string(REGEX REPLACE "[^\n]* [TWV] ([^ \n]+ )?std::[^\n]*" "" remaining "${remaining}")
string(REGEX MATCHALL "[^\n]*(corvexa::|ReplicaStubs)[^\n]*" internals "${remaining}")
if(internals)
  string(REPLACE ";" "\n" internals "${internals}")
  message(FATAL_ERROR "${LIBRARY} exports internals:\n${internals}")
endif()
message(STATUS "the library exports its API only")
