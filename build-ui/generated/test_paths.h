#pragma once
// Paths the tests use, fixed at configure time (never taken from the working directory).
#define ORVO_SOURCE_DIR "/work/main"
#define ORVO_BINARY_DIR "/work/main/build-ui"
#define ORVO_TEST_DATA_DIR "/work/main/tests/data"
