/*
 * Checks the texts of system error codes and the messages built from them: context, " : ", then
 * the text of errno or of a code passed in.
 */
#include "foundation/platform/system_error.h"

#include "tests/support/failure.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

TEST(SystemError, TextsOfCodes)
{
    EXPECT_EQ(systemText(ENOENT), String("No such file or directory"));
    EXPECT_EQ(systemText(0), String("Unspecified error"));
    EXPECT_EQ(systemText(systemCode::fail), String("Unspecified error"));
    EXPECT_EQ(systemText(systemCode::outOfMemory), String(std::strerror(ENOMEM)));
}

TEST(SystemError, ContextThenSystemText)
{
    errno = ENOENT;
    EXPECT_EQ(systemError("Opening file /x").message(), String("Opening file /x : No such file or directory"));
    errno = EACCES;
    // An empty context drops the separator too.
    EXPECT_EQ(systemError("").message(), String(std::strerror(EACCES)));
    errno = EINTR;
    EXPECT_EQ(messageOf([] { throwSystemError("Reading file /x"); }),
              "Reading file /x : " + std::string(std::strerror(EINTR)));
    // errno was last set to EINTR here, so EPIPE's text shows that the passed code wins.
    EXPECT_EQ(systemError("Writing file (console)", EPIPE).message(),
              String("Writing file (console) : ") + String(std::strerror(EPIPE)));
}
