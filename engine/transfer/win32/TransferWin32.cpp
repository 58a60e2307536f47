#include "TransferPlatform.h"

// libcurl uses the system's TLS here (Schannel) and the system's heap: nothing to set up.
void PrepareSystemForTransfers()
{
}
