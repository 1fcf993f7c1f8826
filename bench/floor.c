/* The physical floor for splitting an mbox: read in 1 MiB blocks, gather each message in one
 * buffer, and write it with three system calls (exclusive open, one write, close) to a
 * numbered file. It does nothing else: no naming, no quoting, no checks beyond errors.
 *   floor MBOX DIR */
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static char *message;
static size_t length, capacity;
static long count;

static void append(const char *data, size_t size) {
    if (length + size > capacity) {
        while (length + size > capacity) capacity = capacity ? capacity * 2 : 1 << 16;
        message = realloc(message, capacity);
        if (!message) exit(1);
    }
    memcpy(message + length, data, size);
    length += size;
}

static void flush(const char *dir) {
    char path[4096];
    if (length == 0) return;
    snprintf(path, sizeof path, "%s/%06ld.eml", dir, ++count);
    int fd = open(path, O_WRONLY | O_CREAT | O_EXCL, 0666);
    if (fd < 0 || write(fd, message, length) != (ssize_t)length || close(fd) != 0) exit(1);
    length = 0;
}

int main(int argc, char **argv) {
    static char block[1 << 20];
    char line_start[5];
    size_t start_len = 0; /* bytes of the current line seen so far, up to 5 */
    size_t line_begin;    /* where the current line begins inside the message buffer */
    int fd = argc == 3 ? open(argv[1], O_RDONLY) : -1;
    if (fd < 0) return 1;
    line_begin = 0;
    for (;;) {
        ssize_t got = read(fd, block, sizeof block);
        if (got < 0) return 1;
        if (got == 0) break;
        for (ssize_t i = 0; i < got;) {
            char *feed = memchr(block + i, '\n', (size_t)(got - i));
            size_t end = feed ? (size_t)(feed - block) + 1 : (size_t)got;
            size_t take = end - (size_t)i;
            for (size_t j = 0; start_len < 5 && j < take; j++) line_start[start_len++] = block[i + j];
            append(block + i, take);
            if (feed) {
                if (start_len == 5 && memcmp(line_start, "From ", 5) == 0) {
                    length = line_begin; /* drop the separator line */
                    flush(argv[2]);
                }
                line_begin = length;
                start_len = 0;
            }
            i = (ssize_t)end;
        }
    }
    flush(argv[2]);
    return 0;
}
