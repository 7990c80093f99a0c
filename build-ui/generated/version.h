#pragma once
// Filled in by CMake from the project's version: the program's file version.
#define ORVO_VERSION_MAJOR 1
#define ORVO_VERSION_MINOR 0
#define ORVO_VERSION_PATCH 0
#define ORVO_VERSION_TWEAK 0
