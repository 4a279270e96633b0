#include <gtest/gtest.h>

#include "output/HdrMergeRules.h"

TEST(HdrMergeRules, ReferenceAndOrderPutTheReferenceFirstOnTies)
{
    struct Case {
        std::vector<uint8_t> keys;
        int32_t reference;
        std::vector<int32_t> order;
    };
    const Case cases[] = {
        {{40, 90}, 0, {0, 1}},
        {{90, 40}, 1, {1, 0}},
        {{60, 60}, 1, {1, 0}},  // equal keys: the second is the reference and the base
        {{10, 50, 90}, 1, {0, 1, 2}},
        {{90, 50, 10}, 1, {2, 1, 0}},
        {{50, 90, 10}, 0, {2, 0, 1}},
        {{50, 50, 90}, 1, {1, 0, 2}},  // the median is item 1, ahead of its equal
        {{70, 70, 70}, 0, {0, 1, 2}},
        {{30, 70, 70}, 2, {0, 2, 1}},  // the reference leads its equals
    };
    for (const Case& c : cases) {
        const int32_t reference = HdrReferenceIndex(c.keys);
        EXPECT_EQ(reference, c.reference) << int(c.keys[0]) << "," << int(c.keys[1]);
        EXPECT_EQ(HdrInputOrder(c.keys, reference), c.order) << int(c.keys[0]) << "," << int(c.keys[1]);
    }
    EXPECT_EQ(HdrReferenceIndex({1}), -1);
    EXPECT_EQ(HdrReferenceIndex({1, 2, 3, 4}), -1);
}

TEST(HdrMergeRules, SlidersMoveTogetherAndWeightsNeverDivideByZero)
{
    // Two inputs: the mid-tone is off; shadow 40 sets highlight 60.
    HdrSliders two;
    CoupleHdrSliders(two, kHdrShadow, 40);
    EXPECT_EQ(two.highlight, 60);
    CoupleHdrSliders(two, kHdrHighlight, 90);
    EXPECT_EQ(two.shadow, 10);
    int32_t s = 0, m = 0, h = 0;
    HdrWeights(two, s, m, h);
    EXPECT_EQ(s, 10 * 256 / 100);
    EXPECT_EQ(m, 0);
    EXPECT_EQ(h, 90 * 256 / 100);

    // Three inputs from 20/30/50: shadow 60 gives mid 40*30/80 and highlight 40*50/80.
    HdrSliders three{20, 30, 50, true};
    CoupleHdrSliders(three, kHdrShadow, 60);
    EXPECT_EQ(three.mid, 15);
    EXPECT_EQ(three.highlight, 25);
    CoupleHdrSliders(three, kHdrMidTone, 50);
    EXPECT_EQ(three.highlight, 50 * 25 / 85);
    EXPECT_EQ(three.shadow, 50 * 60 / 85);

    // Shadow to 100 and back to 0 leaves all three at 0: equal shares.
    HdrSliders zero{20, 30, 50, true};
    CoupleHdrSliders(zero, kHdrShadow, 100);
    CoupleHdrSliders(zero, kHdrShadow, 0);
    EXPECT_EQ(zero.mid + zero.highlight + zero.shadow, 0);
    HdrWeights(zero, s, m, h);
    EXPECT_EQ(s, 85);
    EXPECT_EQ(m, 85);
    EXPECT_EQ(h, 85);
}
