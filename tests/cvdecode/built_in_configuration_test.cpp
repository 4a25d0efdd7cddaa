/*
 * Compares builtInDefaultConfiguration() byte for byte with default.config in the source
 * directory, read in binary so that line endings count too.
 */
#include "cvdecode/built_in_configuration.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

TEST(BuiltInConfiguration, IsTheShippedDefaultConfig)
{
    std::ifstream file(TEST_SOURCE_DIR "/default.config", std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    EXPECT_EQ(builtInDefaultConfiguration().toStdString(), text.str());
}
