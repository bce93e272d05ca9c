/*
 * Resolves the current message boxes through Overridable, where ClosedDialogs is already complete.
 */
#include "platform/Dialogs.h"

Dialogs& Dialogs::getCurrent()
{
    return Overridable<Dialogs, ClosedDialogs>::getCurrent();
}
