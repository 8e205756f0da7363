// A shared file that reaches up into a platform's shell.
#include "win32/tmform.h"
