// The one listener on the readers of the input file, none unless a companion
// program installs it.
#include "input/SCANHOOK.hpp"

namespace {

Scan_listener* installed = nullptr;

}  // namespace

Scan_listener* scan_listener() { return installed; }

void set_scan_listener(Scan_listener* listener) { installed = listener; }
