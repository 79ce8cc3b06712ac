// The shipped library's backends: hidapi and libftdi1.
#include "portlink/hidapi_backend.h"
#include "portlink/libftdi_backend.h"

USB_BACKENDS PortlinkBackends() {
    return {&HidapiBackend(), &LibftdiBackend()};
}
