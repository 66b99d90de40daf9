#include "vexlo/ports.h"

void KPX_RS232CloseAll(void) {}
