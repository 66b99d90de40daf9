#pragma once

namespace vexlo {

// Asks the host for the index of every catalogue object, in catalogue order.
void bindCatalogue();

}  // namespace vexlo
