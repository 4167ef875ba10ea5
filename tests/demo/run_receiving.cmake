# Runs the receiving demo headless on a fresh copy of its data folder and
# compares the receipts it booked with the expected ones. EVENTS names
# another events file for the same panel.
if(NOT DEFINED EVENTS)
  set(EVENTS ${EXAMPLE}/receiving.events)
endif()
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
foreach(name HELP.VAL PARTS.VAL)
  file(COPY ${EXAMPLE}/${name} DESTINATION ${WORK})
endforeach()

execute_process(
  COMMAND ${ZORHOST} ${EXAMPLE}/receiving.lua --headless --events ${EVENTS}
          --data ${WORK} --module-dir ${MODULE_DIR}
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the receiving demo ended with status ${status}")
endif()

if(NOT EXISTS ${WORK}/RECEIPTS.TXT)
  message(FATAL_ERROR "the receiving demo booked no receipt")
endif()
file(READ ${WORK}/RECEIPTS.TXT booked)
file(READ ${EXPECTED} expected)
if(NOT booked STREQUAL expected)
  message(FATAL_ERROR "receipts booked:\n${booked}\nexpected:\n${expected}")
endif()
