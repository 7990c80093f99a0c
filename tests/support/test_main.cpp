#include <QApplication>
#include <gtest/gtest.h>

#include "platform/db/servercall.h"

int main(int argc, char** argv) {
  // Tests run on the offscreen platform unless told otherwise, so they need no display.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  // A call a test gave up may still be inside the client library, whose clean-up would wait for it.
  return db::EndProgram(RUN_ALL_TESTS());
}
