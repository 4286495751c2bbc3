#pragma once

// The whole program: start-up, the window, the event loop. Returns the exit status.
int RunVaskarol(int argc, char** argv);
