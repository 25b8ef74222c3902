#pragma once

#include "storage/StoreError.h"

#include <gtest/gtest.h>

// A store write of a test's set-up or action that must succeed; its error
// is the failure's message.
#define EXPECT_STORED(write)                                                                       \
    do {                                                                                           \
        const ::qm::StoreResult storedResult = (write);                                            \
        EXPECT_TRUE(storedResult.ok()) << storedResult.message();                                  \
    } while (false)
