// A program planted as git.exe in a repository's top folder: it leaves a
// marker file where it runs, so a test sees whether it was started.
#include <cstdio>

int main()
{
    std::FILE *f = std::fopen("planted-git-ran", "w");
    if (f != nullptr)
        std::fclose(f);
    return 0;
}
