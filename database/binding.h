#pragma once

// Asks the host for the index of every catalogue object, in catalogue order.
void bindCatalogue();
