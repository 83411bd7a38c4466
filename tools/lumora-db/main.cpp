#include <cstdio>

int main()
{
    std::fputs("usage: lumora-db VERB DB [ARGS...]\n", stderr);
    return 2;
}
