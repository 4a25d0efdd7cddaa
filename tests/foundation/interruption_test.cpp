/*
 * Checks that a requested interruption is thrown with 128 plus the signal number as its status:
 * SIGINT (2) gives 130, SIGTERM (15) gives 143.
 */
#include "foundation/platform/interruption.h"

#include <gtest/gtest.h>

#include <csignal>
#include <utility>

namespace {

TEST(Interruption, ARequestIsThrownWithTheShellsStatus)
{
    EXPECT_NO_THROW(Interruption::throwIfRequested());
    for (const auto& [signal, status] : {std::pair{SIGINT, 130}, std::pair{SIGTERM, 143}}) {
        Interruption::request(signal);
        try {
            Interruption::throwIfRequested();
            ADD_FAILURE() << "no exception";
        } catch (const InterruptedException& e) {
            EXPECT_EQ(e.exitStatus(), status);
            EXPECT_EQ(e.message().toStdString(), "Interrupted.");
        }
        // Leaves no request pending for the next signal or for later tests.
        Interruption::clear();
    }
}

} // namespace
