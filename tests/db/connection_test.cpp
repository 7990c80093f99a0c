#include <gtest/gtest.h>
#include "platform/db/connection.h"
