#pragma once

// Runs Varnholt Helper with its command line; answers the exit status.
int HelperMain(int argc, char** argv);
