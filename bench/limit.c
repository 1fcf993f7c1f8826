/* The single-thread limit of the job: the kernel's share alone. The mailbox is read whole
 * into memory and cut into messages first; then, timed, each message's bytes go from that
 * copy into a file of its own. No parsing, no naming, no quoting is timed. Prints the seconds
 * of the timed part.
 *   limit MBOX DIR [plain]
 * By default each file is made as mailcleave makes it, appearing only when complete: created
 * without a name, written, linked to its name, closed. With "plain" it is an exclusive open,
 * one write and a close, as a program that may leave a partial file behind does it. */
#define _GNU_SOURCE
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

static double now(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
}

static int write_plain(const char *path, const char *data, size_t length) {
    int out = open(path, O_WRONLY | O_CREAT | O_EXCL, 0666);
    return out >= 0 && write(out, data, length) == (ssize_t)length && close(out) == 0;
}

static int write_unnamed(const char *dir, const char *path, const char *data, size_t length) {
    char proc[64];
    int out = open(dir, O_TMPFILE | O_WRONLY, 0666);
    if (out < 0 || write(out, data, length) != (ssize_t)length) return 0;
    if (linkat(out, "", AT_FDCWD, path, AT_EMPTY_PATH) != 0) {
        snprintf(proc, sizeof proc, "/proc/self/fd/%d", out);
        if (linkat(AT_FDCWD, proc, AT_FDCWD, path, AT_SYMLINK_FOLLOW) != 0) return 0;
    }
    return close(out) == 0;
}

int main(int argc, char **argv) {
    struct stat info;
    int plain = argc == 4 && strcmp(argv[3], "plain") == 0;
    int fd = argc == 3 || plain ? open(argv[1], O_RDONLY) : -1;
    if (fd < 0 || fstat(fd, &info) != 0) return 1;
    size_t size = (size_t)info.st_size, got = 0;
    char *box = malloc(size + 1);
    if (!box) return 1;
    while (got < size) {
        ssize_t n = read(fd, box + got, size - got);
        if (n <= 0) return 1;
        got += (size_t)n;
    }
    /* Message i is box[begin[i], end[i]): the lines after a separator, up to the next one. */
    size_t count = 0, room = 1024;
    size_t *begin = malloc(room * sizeof *begin), *end = malloc(room * sizeof *end);
    size_t line = 0, start = 0;
    int open_message = 0;
    while (line < size) {
        char *feed = memchr(box + line, '\n', size - line);
        size_t next = feed ? (size_t)(feed - box) + 1 : size;
        if (size - line >= 5 && memcmp(box + line, "From ", 5) == 0) {
            if (open_message && line > start) {
                if (count == room) {
                    room *= 2;
                    begin = realloc(begin, room * sizeof *begin);
                    end = realloc(end, room * sizeof *end);
                }
                begin[count] = start, end[count] = line, count++;
            }
            start = next;
        }
        open_message = 1;
        line = next;
    }
    if (size > start) {
        if (count == room) {
            begin = realloc(begin, (room + 1) * sizeof *begin);
            end = realloc(end, (room + 1) * sizeof *end);
        }
        begin[count] = start, end[count] = size, count++;
    }

    double started = now();
    char path[4096];
    for (size_t i = 0; i < count; i++) {
        snprintf(path, sizeof path, "%s/%06zu.eml", argv[2], i + 1);
        size_t length = end[i] - begin[i];
        if (!(plain ? write_plain(path, box + begin[i], length)
                    : write_unnamed(argv[2], path, box + begin[i], length)))
            return 1;
    }
    printf("%.6f\n", now() - started);
    return 0;
}
