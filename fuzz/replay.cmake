# Runs PROGRAM (a fuzz-replay-NAME) over the directories in INPUTS and over
# SEEDS when it has been made; fails when the program fails. EMULATOR runs
# the program of a cross build (wine for the Windows edition).
set(dirs ${INPUTS})
if(EXISTS "${SEEDS}")
  list(APPEND dirs ${SEEDS})
endif()
execute_process(COMMAND ${EMULATOR} ${PROGRAM} ${dirs} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} failed: ${rc}")
endif()
