// The editing command each wizard choice posts to the edit page.
#include <gtest/gtest.h>

#include "editor/EditView.h"

TEST(WizardTaskCommand, EachChoiceHasItsCommand)
{
    struct Case {
        int32_t task;
        bool selection;
        int32_t command;
    };
    const Case cases[] = {
        {11, false, 11003}, {12, false, 11000}, {13, false, 11008}, {21, false, 12003}, {22, false, 12002},
        {23, false, 12001}, {31, false, 13004}, {33, false, 13016}, {41, false, 13001}, {42, false, 13018},
        {51, false, 10004}, {52, false, 10007}, {53, false, 10008}, {54, false, 13017}, {61, false, 13002},
        {62, false, 13003}, {63, false, 10012}, {64, false, 13014}, {70, false, 12005}, {90, false, 13013},
        // Object removal: smart erase on a selection, else the repair tool.
        {80, true, 13015},  {80, false, 13003},
        // The sharpen dialog's mode and tiles that only open their buttons
        // are no command.
        {32, false, 0},     {10, false, 0},     {60, true, 0},      {-1, false, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(WizardTaskCommand(c.task, c.selection), c.command) << c.task;
}
