// Holds a file open as another program may, until its standard input ends:
//   hold_file.exe PATH all|none
// "all" shares reading, writing and deleting, as a mail program that keeps its mailbox open
// (and may compact it) does; "none" shares nothing.
#include <windows.h>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    const DWORD share = std::strcmp(argv[2], "all") == 0
                            ? FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE
                            : 0;
    const HANDLE file = CreateFileA(argv[1], GENERIC_READ | GENERIC_WRITE | DELETE, share, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return 1;
    std::puts("held");
    std::fflush(stdout);
    while (std::getchar() != EOF) {
    }
    CloseHandle(file);
    return 0;
}
