/*
 * Holds the process's one hook table, built with empty hooks on first use.
 */
#include "app/AppHooks.h"

AppHooks& GetAppHooks()
{
    static AppHooks hooks;
    return hooks;
}
