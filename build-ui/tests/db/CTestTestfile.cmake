# CMake generated Testfile for 
# Source directory: /work/main/tests/db
# Build directory: /work/main/build-ui/tests/db
# 
# This file includes the relevant testing commands required for 
# testing this directory and lists subdirectories to be tested as well.
add_test([=[db_tests]=] "/work/main/build-ui/bin/db_tests")
set_tests_properties([=[db_tests]=] PROPERTIES  ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QT_QPA_PLATFORMTHEME=" TIMEOUT "300" _BACKTRACE_TRIPLES "/work/main/tests/CMakeLists.txt;24;add_test;/work/main/tests/CMakeLists.txt;33;orvo_test_with;/work/main/tests/db/CMakeLists.txt;1;orvo_core_test;/work/main/tests/db/CMakeLists.txt;0;")
