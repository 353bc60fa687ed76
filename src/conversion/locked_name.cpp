/*
 * Compares file identities to tell whether a name still leads to the locked descriptor's file.
 */
#include "conversion/locked_name.h"

locked_name name_after_lock(int descriptor, int named_error, const file_status& named)
{
    // Tested first, so that named is not read after a failed status.
    if (named_error != 0)
        return NAME_GONE;
    file_status locked;
    if (descriptor_status(descriptor, locked) == 0 && same_file(locked.identity, named.identity))
        return NAME_LEADS_TO_LOCKED_FILE;
    return NAME_LEADS_ELSEWHERE;
}
