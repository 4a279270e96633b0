// Every string-table key the edit page, its view and the document opener ask
// for, so that one test can check the shipped resources hold them all.
#pragma once

#include "ui/ResourceKeys.h"

inline constexpr ResourceKey kEditorStringKeys[] = {
    {u"touchup", nullptr},
    {u"tools", nullptr},
    {u"layers", nullptr},
    {u"masks", nullptr},
    {u"history", nullptr},
    {u"hisopen", nullptr},
    {u"onclosesave", nullptr},
    {u"Cannotopenfile", nullptr},
    {u"unexpect", nullptr},
    {u"Unknown", nullptr},
};
