// The two libsoup sessions the web-page protocol and the box shots use, until the
// client's shared store and image sessions take their place: the store session
// (60 s inactivity time-out, TLS verified, the shared cookie jar, User-Agent set
// per request) and the image session (no User-Agent, no cookies).
#pragma once

typedef struct _SoupSession SoupSession;
typedef struct _SoupMessage SoupMessage;

// Main thread only.
SoupSession* XAPIStoreSession();
SoupSession* XAPIImageSession();
// Trusts the store settings' extra CA file for this message too.
void XAPIPrepareMessage(SoupMessage* message);
