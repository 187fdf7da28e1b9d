// The explanations the lists give for purchases that cannot be installed yet.
#pragma once

// "Processing Purchase": the purchase is still being processed (a bought demo
// whose full game is on hold, a back-order).
void CLQueueProcessingPurchaseAlert();
// "Pre-Order Not Released": the game was bought before its release.
void CLQueuePreOrderNotReleasedAlert();
