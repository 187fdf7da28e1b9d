// Varnholt Helper: the background program.
#include "helper/HelperMain.h"

int main(int argc, char** argv) { return HelperMain(argc, argv); }
