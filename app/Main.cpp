/*
 * Generates the program's entry point, through which JUCE creates and runs PluginSetupApplication.
 */
#include "app/PluginSetupApplication.h"

START_JUCE_APPLICATION (PluginSetupApplication)
