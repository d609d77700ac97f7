// PLACEHOLDER: the password dialog; to be implemented.
#include "ui.h"
u8 AskPassword(HWND owner) { return 1; }
