# Runs a demo (NAME.lua of the EXAMPLE folder) headless on a fresh copy of
# its data files and compares what it booked, as its export.lua prints it
# from the store, with EXPECTED. EVENTS names another events file than the
# demo's own NAME.events for the same panel.
if(NOT DEFINED EVENTS)
  set(EVENTS ${EXAMPLE}/${NAME}.events)
endif()
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
# The data files: all but the scripts and events files.
file(GLOB data_files LIST_DIRECTORIES false ${EXAMPLE}/*)
list(FILTER data_files EXCLUDE REGEX "\\.(lua|events)$")
file(COPY ${data_files} DESTINATION ${WORK})

# The SQLite store of the data folder, whatever the caller's environment says.
unset(ENV{RECEIVING_STORE})
execute_process(
  COMMAND ${ZORHOST} ${EXAMPLE}/${NAME}.lua --headless --events ${EVENTS}
          --data ${WORK} --module-dir ${MODULE_DIR}
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the ${NAME} demo ended with status ${status}")
endif()

execute_process(
  COMMAND ${ZORHOST} ${EXAMPLE}/export.lua --headless --data ${WORK}
  RESULT_VARIABLE status OUTPUT_VARIABLE booked)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the export ended with status ${status}")
endif()
file(READ ${EXPECTED} expected)
if(NOT booked STREQUAL expected)
  message(FATAL_ERROR "booked:\n${booked}\nexpected:\n${expected}")
endif()
