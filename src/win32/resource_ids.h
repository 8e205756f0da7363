#pragma once

// Shared by the programs' resource script and the code that loads the resources. The
// program's icon is the first in the file, the one the system shows for it.
#define KR29_PROGRAM_ICON 1
