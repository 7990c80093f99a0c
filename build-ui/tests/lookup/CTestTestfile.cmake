# CMake generated Testfile for 
# Source directory: /work/main/tests/lookup
# Build directory: /work/main/build-ui/tests/lookup
# 
# This file includes the relevant testing commands required for 
# testing this directory and lists subdirectories to be tested as well.
