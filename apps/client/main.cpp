// Varnholt: the client program. The entry point only starts the application.
#include "shell/ClientMain.h"

int main(int argc, char** argv) { return ClientMain(argc, argv); }
