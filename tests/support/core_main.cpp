#include <QCoreApplication>
#include <gtest/gtest.h>

#include "platform/db/servercall.h"

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  // A call a test gave up may still be inside the client library, whose clean-up would wait for it.
  return db::EndProgram(RUN_ALL_TESTS());
}
