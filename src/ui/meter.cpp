// PLACEHOLDER: the Meter control; to be implemented.
#include "ui.h"
void RegisterMeterClass(HINSTANCE instance) {}
