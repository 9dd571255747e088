// Bodies of the commands whose work is not built yet. Each does nothing; a
// body moves out of this file when its real definition is written.
#include "framework/QuarvelAcadApp.h"

