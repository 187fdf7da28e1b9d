#pragma once

// Starts the client application and runs it until it quits; answers the exit status.
int ClientMain(int argc, char** argv);
