// The settings record with its build-time placeholder values.  The builder
// overwrites everything behind the Signature.
#include "settings.h"

RT_EXTERNAL StubSettingsRecord StubSettings = {
    {SETTINGS_SIGNATURE_BYTES}, 0, 0, 0, 0, 0, 0, {0}, 0, 0, 0, 0, {0}, 0};

// The last section of the image.  The builder appends the payload (text
// block and archive) right behind this section's raw data.
__attribute__((section("_ambrel_"), used)) const u8 PayloadMark[16] = {'A', 'm', 'b', 'r', 'e', 'l', ' ', 'p', 'a', 'y', 'l', 'o', 'a', 'd', 0, 0};
