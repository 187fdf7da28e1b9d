// Trust for the store's hosts: the system's certificate authorities, plus the
// extra CA file of the store settings (the local store's test authority). The
// extra authorities count for the store's hosts (platform::isStoreHost) only.
#pragma once

#include <string>

typedef struct _SoupMessage SoupMessage;
typedef struct _GTlsCertificate GTlsCertificate;

namespace platform {

// Lets the message accept a certificate the system refused when the message goes
// to a store host, and the certificate chains up to one of the extra authorities
// and names the host that was asked for.
void trustExtraCertificates(SoupMessage* message);

// Whether the extra authorities vouch for the certificate at that URL: the URL
// is on a store host, and the certificate chains up to one of them and names
// the URL's host.
bool extraCertificatesVouchFor(GTlsCertificate* certificate, const std::string& url);

}  // namespace platform
