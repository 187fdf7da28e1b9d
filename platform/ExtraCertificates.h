// Trust for the store's hosts: the system's certificate authorities, plus the
// extra CA file of the store settings (the local store's test authority). The
// extra authorities count for the store's hosts (platform::isStoreHost) only.
#pragma once

typedef struct _SoupMessage SoupMessage;

namespace platform {

// Lets the message accept a certificate the system refused when the message goes
// to a store host, and the certificate chains up to one of the extra authorities
// and names the host that was asked for.
void trustExtraCertificates(SoupMessage* message);

}  // namespace platform
