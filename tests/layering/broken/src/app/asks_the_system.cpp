// A shared file that reaches a system's header.
#include <windows.h>
