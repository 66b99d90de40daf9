/* The one header that user logic includes: records, handlers, operations and the catalogue
 * objects of this module. Usable from C and C++. */
#ifndef VEXLO_H
#define VEXLO_H

#include "vexlo/abi.h"
#include "vexlo/catalogue.h"
#include "vexlo/message_transmit.h"
#include "vexlo/other_services.h"
#include "vexlo/output.h"
#include "vexlo/ports.h"
#include "vexlo/records.h"
#include "vexlo/start_delay.h"
#include "vexlo/timing.h"
#include "vexlo/user_handlers.h"
#include "vexlo/value_access.h"

#endif
