#pragma once

// The message of the orvo::Error a call raises; a call that raises none fails the test.

#include <gtest/gtest.h>

#include <QString>

#include "platform/error.h"

namespace testsupport {

template <class F>
QString FailureOf(F&& call) {
  try {
    call();
  } catch (const orvo::Error& e) {
    return e.message();
  }
  ADD_FAILURE() << "no failure raised";
  return {};
}

}  // namespace testsupport
