// brevant: the photo editor's program entry.
#include <cstdio>

int main(int argc, char** argv)
{
    (void)argc;
    (void)argv;
    std::printf("Brevant: the window is not built yet; the image core and its tests are.\n");
    return 0;
}
