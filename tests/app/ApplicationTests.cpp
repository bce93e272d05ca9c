// The application object: the name and version the system shows, and that any number of
// installers may run at once.

#include <gtest/gtest.h>

#include "app/PluginSetupApplication.h"

TEST (Application, NameVersionAndInstances)
{
    PluginSetupApplication app;

    EXPECT_EQ (app.getApplicationName(), "PluginSetup");
    EXPECT_EQ (app.getApplicationVersion(), PLUGINSETUP_PROJECT_VERSION);     // CMake's project version
    EXPECT_TRUE (app.moreThanOneInstanceAllowed());
}
