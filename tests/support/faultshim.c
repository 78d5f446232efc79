// A disk that fails on cue, loaded with LD_PRELOAD: once armed, the n-th call of one
// system call fails with a chosen error (or, for write, takes only half of what it is
// given). Unarmed, every call goes through untouched.
//
// Armed by TQ_FAULT="call:ERROR:n" at start, or at any time through tq_fault_arm() with
// the same text (found with dlsym by a test that runs under the shim); "" disarms.
//   call:  write (regular files only, so logging to a pipe or a terminal never counts),
//          fdatasync, fsync, rename, renameat, linkat, open (only with O_CREAT)
//   ERROR: ENOSPC, EIO, EACCES, EPERM, EDQUOT, EROFS, or SHORT (write only: half is written)
//   n:     which call after arming, from 1
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <stdarg.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

enum { kShort = -1 };

static pthread_mutex_t g_lock = PTHREAD_MUTEX_INITIALIZER;
static char g_call[16];
static int g_error;
static long g_nth;
static long g_seen;
static int g_fired;
static volatile int g_armed;

static int errorNamed(const char* name, size_t length)
{
    static const struct {
        const char* name;
        int value;
    } known[] = {{"ENOSPC", ENOSPC}, {"EIO", EIO},     {"EACCES", EACCES}, {"EPERM", EPERM},
                 {"EDQUOT", EDQUOT}, {"EROFS", EROFS}, {"SHORT", kShort}};
    for (size_t i = 0; i < sizeof known / sizeof known[0]; ++i)
        if (strlen(known[i].name) == length && strncmp(name, known[i].name, length) == 0)
            return known[i].value;
    return 0;
}

// "call:ERROR:n"; -1 (and disarmed) when the text is no such thing, 0 when armed or when
// the text is empty (disarmed).
int tq_fault_arm(const char* fault)
{
    pthread_mutex_lock(&g_lock);
    g_armed = 0;
    g_fired = 0;
    g_seen = 0;
    int result = 0;
    if (fault && *fault) {
        const char* a = strchr(fault, ':');
        const char* b = a ? strchr(a + 1, ':') : NULL;
        result = -1;
        if (b && (size_t)(a - fault) < sizeof g_call) {
            memcpy(g_call, fault, (size_t)(a - fault));
            g_call[a - fault] = 0;
            g_error = errorNamed(a + 1, (size_t)(b - a - 1));
            g_nth = atol(b + 1);
            if (g_error != 0 && g_nth >= 1) {
                g_armed = 1;
                result = 0;
            }
        }
    }
    pthread_mutex_unlock(&g_lock);
    return result;
}

// Whether the armed fault has happened.
int tq_fault_fired(void)
{
    pthread_mutex_lock(&g_lock);
    const int fired = g_fired;
    pthread_mutex_unlock(&g_lock);
    return fired;
}

__attribute__((constructor)) static void armAtStart(void) { tq_fault_arm(getenv("TQ_FAULT")); }

// The error this call of `call` is to fail with; 0 when it goes through.
static int due(const char* call)
{
    if (!g_armed)
        return 0;
    int error = 0;
    pthread_mutex_lock(&g_lock);
    if (g_armed && !g_fired && strcmp(g_call, call) == 0 && ++g_seen == g_nth) {
        g_fired = 1;
        error = g_error;
    }
    pthread_mutex_unlock(&g_lock);
    return error;
}

static void* next(const char* name) { return dlsym(RTLD_NEXT, name); }

static int failWith(int error)
{
    errno = error;
    return -1;
}

ssize_t write(int fd, const void* buf, size_t count)
{
    static ssize_t (*real)(int, const void*, size_t);
    if (!real)
        real = (ssize_t(*)(int, const void*, size_t))next("write");
    struct stat st;
    if (g_armed && fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        const int e = due("write");
        if (e == kShort && count > 1)
            return real(fd, buf, count / 2);
        if (e > 0)
            return failWith(e);
    }
    return real(fd, buf, count);
}

int fdatasync(int fd)
{
    static int (*real)(int);
    if (!real)
        real = (int (*)(int))next("fdatasync");
    const int e = due("fdatasync");
    return e > 0 ? failWith(e) : real(fd);
}

int fsync(int fd)
{
    static int (*real)(int);
    if (!real)
        real = (int (*)(int))next("fsync");
    const int e = due("fsync");
    return e > 0 ? failWith(e) : real(fd);
}

int rename(const char* from, const char* to)
{
    static int (*real)(const char*, const char*);
    if (!real)
        real = (int (*)(const char*, const char*))next("rename");
    const int e = due("rename");
    return e > 0 ? failWith(e) : real(from, to);
}

int renameat(int fromDir, const char* from, int toDir, const char* to)
{
    static int (*real)(int, const char*, int, const char*);
    if (!real)
        real = (int (*)(int, const char*, int, const char*))next("renameat");
    const int e = due("renameat");
    return e > 0 ? failWith(e) : real(fromDir, from, toDir, to);
}

int linkat(int fromDir, const char* from, int toDir, const char* to, int flags)
{
    static int (*real)(int, const char*, int, const char*, int);
    if (!real)
        real = (int (*)(int, const char*, int, const char*, int))next("linkat");
    const int e = due("linkat");
    return e > 0 ? failWith(e) : real(fromDir, from, toDir, to, flags);
}

// open and its 64-bit and folder-relative forms: only a call that may create a file counts.
static mode_t modeOf(int flags, va_list ap) { return (flags & (O_CREAT | O_TMPFILE)) ? (mode_t)va_arg(ap, int) : 0; }

static int creating(int flags) { return (flags & (O_CREAT | O_TMPFILE)) ? due("open") : 0; }

#define TQ_OPEN(type, name, ...)                                                                                       \
    static type real;                                                                                                  \
    if (!real)                                                                                                         \
        real = (type)next(name);                                                                                       \
    va_list ap;                                                                                                        \
    va_start(ap, flags);                                                                                               \
    const mode_t mode = modeOf(flags, ap);                                                                             \
    va_end(ap);                                                                                                        \
    const int e = creating(flags);                                                                                     \
    return e > 0 ? failWith(e) : real(__VA_ARGS__, flags, mode);

typedef int (*OpenFn)(const char*, int, ...);
typedef int (*OpenAtFn)(int, const char*, int, ...);

int open(const char* path, int flags, ...) { TQ_OPEN(OpenFn, "open", path) }
int open64(const char* path, int flags, ...) { TQ_OPEN(OpenFn, "open64", path) }
int openat(int dir, const char* path, int flags, ...) { TQ_OPEN(OpenAtFn, "openat", dir, path) }
int openat64(int dir, const char* path, int flags, ...) { TQ_OPEN(OpenAtFn, "openat64", dir, path) }
