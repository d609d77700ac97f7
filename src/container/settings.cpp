// The settings record with its build-time placeholder values.  The builder
// overwrites everything behind the Signature.
#include "settings.h"

RT_EXTERNAL StubSettingsRecord StubSettings = {
    {SETTINGS_SIGNATURE_BYTES}, 0, 0, 0, 0, 0, 0, 0, {0}, 0, 0, 0, 0, {0}, 0};
