#ifndef VEXLO_PORTS_H
#define VEXLO_PORTS_H

#include "abi.h"

VEXLO_EXTERN_C_BEGIN

void KPX_RS232CloseAll(void);

VEXLO_EXTERN_C_END

#endif
