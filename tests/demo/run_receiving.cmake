# Runs the receiving demo headless on a fresh copy of its data folder and
# compares the receipts it booked, as its export prints them from the store,
# with the expected ones. EVENTS names another events file for the same
# panel.
if(NOT DEFINED EVENTS)
  set(EVENTS ${EXAMPLE}/receiving.events)
endif()
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
foreach(name HELP.VAL PARTS.VAL)
  file(COPY ${EXAMPLE}/${name} DESTINATION ${WORK})
endforeach()

# The SQLite store of the data folder, whatever the caller's environment says.
unset(ENV{RECEIVING_STORE})
execute_process(
  COMMAND ${ZORHOST} ${EXAMPLE}/receiving.lua --headless --events ${EVENTS}
          --data ${WORK} --module-dir ${MODULE_DIR}
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the receiving demo ended with status ${status}")
endif()

execute_process(
  COMMAND ${ZORHOST} ${EXAMPLE}/export.lua --headless --data ${WORK}
  RESULT_VARIABLE status OUTPUT_VARIABLE booked)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the export ended with status ${status}")
endif()
file(READ ${EXPECTED} expected)
if(NOT booked STREQUAL expected)
  message(FATAL_ERROR "receipts booked:\n${booked}\nexpected:\n${expected}")
endif()
