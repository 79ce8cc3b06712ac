/*
 * Checks the mapping from product code to device type: case counts, "MORVA1000XX" without its last
 * digit gives no type, one digit more gives DEVTYPE_MORVA_LONG, and null is treated like an
 * unknown code.
 */
#include "common/config/device_type.h"

#include <gtest/gtest.h>

TEST(GetDeviceType, MapsProductCodes) {
    struct Case {
        const char* code;
        DEVTYPE type;
    };
    const Case cases[] = {
        {"MORVA1000XX0", DEVTYPE_MORVA}, {"MORVA1000XX01", DEVTYPE_MORVA_LONG},
        {"MORVA1000XX", DEVTYPE_NONE},   {"KAVOR3000XX0", DEVTYPE_STS},
        {"KAVOR4000XX0", DEVTYPE_DBX},   {"KAVOR5000XX0", DEVTYPE_CBX},
        {"KAVOR7000XX0", DEVTYPE_KAVOR}, {"kavor5000XX0", DEVTYPE_NONE},
        {"KELTA1500XX0", DEVTYPE_KELTA}, {"KELTA", DEVTYPE_NONE},
        {"OTHER1000XX0", DEVTYPE_NONE},  {"", DEVTYPE_NONE},
    };
    for (const auto& c : cases) EXPECT_EQ(GetDeviceType(c.code), c.type) << c.code;
    EXPECT_EQ(GetDeviceType(nullptr), DEVTYPE_NONE);
}
