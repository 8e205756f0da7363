// A core file that reaches past the core: the check must name both lines.
#include <QString>

#include "linux/tmform.h"
