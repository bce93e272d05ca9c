#pragma once

#include "engine/EngineContext.h"

/** The installation engine's steps for one target. Each works on the target's description and
    the context alone, shows its prompts through Dialogs, changes the disk through FileSystem,
    and says how it ended.
*/
namespace Engine
{
    /** Removes what an earlier installation of the target left in its destination folder.
        True means go on (gone, nothing there, or "Ignore"); false means stop the pass. */
    bool removeInstalledItem (const TargetWork& target, EngineContext& context);

    /** Writes the target from the archive. Everything new is written and checked beside the
        item first; only then is the old item replaced, so that no failure or interruption
        leaves less than there was. Remembers the folder when the item was written whole. */
    StepOutcome installTarget (const TargetWork& target, EngineContext& context);

    /** Removes the target's item. */
    StepOutcome uninstallTarget (const TargetWork& target, EngineContext& context);
}
