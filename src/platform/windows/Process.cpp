#include "platform/Process.h"

// Windows ends no process for a failed write: nothing to prepare.
void Process::prepare() {}
