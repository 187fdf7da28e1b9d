// The sessions the web-page protocol and the box shots use: the client's store
// session, which also carries the shared cookie jar (so the store's cookies go
// with every store call), and the image session (no User-Agent, no cookies).
#pragma once

typedef struct _SoupSession SoupSession;
typedef struct _SoupMessage SoupMessage;

// Main thread only.
SoupSession* XAPIStoreSession();
SoupSession* XAPIImageSession();
// Trusts the store settings' extra CA file for this message too.
void XAPIPrepareMessage(SoupMessage* message);
