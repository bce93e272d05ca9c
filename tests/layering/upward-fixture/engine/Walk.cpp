// Three ways for the engine to reach the wizard above it, and two harmless includes.
#include "Local.h"
#include <cstdio>
#include "../wizard/Page.h"
#include <wizard/Page.h>
#include "wizard/Page.h"
