# Additional clean files
cmake_minimum_required(VERSION 3.16)

if("${CONFIG}" STREQUAL "" OR "${CONFIG}" STREQUAL "RelWithDebInfo")
  file(REMOVE_RECURSE
  "CMakeFiles/orvo_core_autogen.dir/AutogenUsed.txt"
  "CMakeFiles/orvo_core_autogen.dir/ParseCache.txt"
  "CMakeFiles/orvo_gui_autogen.dir/AutogenUsed.txt"
  "CMakeFiles/orvo_gui_autogen.dir/ParseCache.txt"
  "orvo_core_autogen"
  "orvo_gui_autogen"
  "tests/CMakeFiles/orvo_testsupport_autogen.dir/AutogenUsed.txt"
  "tests/CMakeFiles/orvo_testsupport_autogen.dir/ParseCache.txt"
  "tests/CMakeFiles/orvo_testsupport_core_autogen.dir/AutogenUsed.txt"
  "tests/CMakeFiles/orvo_testsupport_core_autogen.dir/ParseCache.txt"
  "tests/db/CMakeFiles/db_tests_autogen.dir/AutogenUsed.txt"
  "tests/db/CMakeFiles/db_tests_autogen.dir/ParseCache.txt"
  "tests/db/db_tests_autogen"
  "tests/orvo_testsupport_autogen"
  "tests/orvo_testsupport_core_autogen"
  "tools/CMakeFiles/orvo-initdb_autogen.dir/AutogenUsed.txt"
  "tools/CMakeFiles/orvo-initdb_autogen.dir/ParseCache.txt"
  "tools/orvo-initdb_autogen"
  )
endif()
