#include <cstdio>
#include <cstring>

#include "app/program.h"
#include "vk_version.h"

int main(int argc, char** argv) {
    // Answered before any display is opened, so it works on a machine without one.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("VaskarolCovid19 %s\n", VK_VERSION);
            return 0;
        }
    }
    return RunVaskarol(argc, argv);
}
