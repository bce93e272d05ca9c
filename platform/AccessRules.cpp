/*
 * Looks through an access list for a single applicable entry that gives an untrusted account
 * change rights.
 */
#include "platform/AccessRules.h"

bool AccessRules::othersMayChange (const std::vector<Entry>* list, bool othersMayAdd)
{
    // Null means changeable by others, whereas an empty list yields false.
    if (list == nullptr)
        return true;

    const auto rights = othersMayAdd ? (changeRights & ~addRights) : changeRights;

    for (const auto& e : *list)
        if (e.kind == Entry::Kind::allows && ! e.inheritOnly && ! e.trustedAccount && (e.mask & rights) != 0)
            return true;

    return false;
}
