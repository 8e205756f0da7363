// A shared file that reaches a system's header and asks which system it runs on.
#ifdef _WIN32
#include <windows.h>
#endif
