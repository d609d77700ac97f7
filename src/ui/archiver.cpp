// PLACEHOLDER: the archiver launch; to be implemented.
#include "ui.h"
u8 RunArchiver() { return 0; }
