/*
 * quietfs: a folder served through FUSE whose server can be told to go
 * quiet, as a network share's does, for the end-to-end scenarios.
 *
 *   quietfs FOLDER MOUNTPOINT CONTROL LOG      (CONTROL and LOG absolute)
 *
 * Every request is passed through to FOLDER. Before it is answered, the
 * words in the file CONTROL (read afresh for each request, and every 10 ms
 * while one is held) say which kinds of request are held, and held they stay
 * until the words change:
 *
 *   read     reads            write   writes        fsync   syncs
 *   rename   renames          open    opens, creates, unlinks
 *   lookup   looking a name up (getattr) and listing folders
 *   all      every request
 *
 * Each request held is logged to LOG as "held <kind> <path> <time>" when it
 * is first held, and "released ..." or "interrupted ..." when it goes on; the
 * time is in seconds since the epoch.
 *
 * A held request that the kernel interrupts (the process that made it was
 * killed, or took another signal) is answered with EINTR at once, as an NFS
 * client's killable waits let a killed process go: a thread blocked in a
 * FUSE request that the server has already taken is released by nothing but
 * the server's answer. The daemon runs in the foreground until it is
 * unmounted or killed. Every answer goes straight to the kernel: no page,
 * attribute or name is cached there, so each read and lookup reaches here.
 */

#define FUSE_USE_VERSION 31

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <fuse.h>
#include <limits.h>
#include <pthread.h>
#include <signal.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

static const char *g_folder;
static const char *g_control;
static FILE *g_log;
static pthread_mutex_t g_logLock = PTHREAD_MUTEX_INITIALIZER;

static void logLine(const char *what, const char *kind, const char *path)
{
    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    pthread_mutex_lock(&g_logLock);
    fprintf(g_log, "%s %s %s %lld.%03ld\n", what, kind, path, (long long)now.tv_sec,
            now.tv_nsec / 1000000);
    fflush(g_log);
    pthread_mutex_unlock(&g_logLock);
}

/* Whether the control file holds requests of this kind now. */
static int isHeld(const char *kind)
{
    char words[256] = "";
    const int fd = open(g_control, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    const ssize_t n = read(fd, words, sizeof words - 1);
    close(fd);
    words[n > 0 ? n : 0] = '\0';
    char *save = NULL;
    for (char *w = strtok_r(words, " \t\r\n", &save); w; w = strtok_r(NULL, " \t\r\n", &save)) {
        if (strcmp(w, kind) == 0 || strcmp(w, "all") == 0)
            return 1;
    }
    return 0;
}

/* Holds the request while the control file says so; -EINTR when the kernel
   interrupted it meanwhile, else 0. */
static int hold(const char *kind, const char *path)
{
    if (!isHeld(kind))
        return 0;
    logLine("held", kind, path);
    const struct timespec tenMs = {0, 10 * 1000 * 1000};
    while (isHeld(kind)) {
        if (fuse_interrupted()) {
            logLine("interrupted", kind, path);
            return -EINTR;
        }
        nanosleep(&tenMs, NULL);
    }
    logLine("released", kind, path);
    return 0;
}

#define HOLD(kind, path)                                                                      \
    do {                                                                                      \
        const int held_ = hold(kind, path);                                                   \
        if (held_ != 0)                                                                       \
            return held_;                                                                     \
    } while (0)

static void backing(char *out, const char *path)
{
    snprintf(out, PATH_MAX, "%s%s", g_folder, path);
}

static int result(int r)
{
    return r < 0 ? -errno : r;
}

static void *qfs_init(struct fuse_conn_info *conn, struct fuse_config *cfg)
{
    (void)conn;
    cfg->intr = 1; /* the kernel's interrupts reach the request's thread as SIGUSR1 */
    cfg->direct_io = 1;
    cfg->entry_timeout = 0;
    cfg->attr_timeout = 0;
    cfg->negative_timeout = 0;
    cfg->hard_remove = 1; /* a file removed while open leaves no hidden name behind */
    return NULL;
}

static int qfs_getattr(const char *path, struct stat *st, struct fuse_file_info *fi)
{
    HOLD("lookup", path);
    if (fi)
        return result(fstat((int)fi->fh, st));
    char p[PATH_MAX];
    backing(p, path);
    return result(lstat(p, st));
}

static int qfs_readlink(const char *path, char *buf, size_t size)
{
    HOLD("lookup", path);
    char p[PATH_MAX];
    backing(p, path);
    const ssize_t n = readlink(p, buf, size - 1);
    if (n < 0)
        return -errno;
    buf[n] = '\0';
    return 0;
}

static int qfs_readdir(const char *path, void *buf, fuse_fill_dir_t fill, off_t offset,
                       struct fuse_file_info *fi, enum fuse_readdir_flags flags)
{
    (void)offset, (void)fi, (void)flags;
    HOLD("lookup", path);
    char p[PATH_MAX];
    backing(p, path);
    DIR *dir = opendir(p);
    if (!dir)
        return -errno;
    for (struct dirent *e; (e = readdir(dir));) {
        struct stat st = {0};
        st.st_ino = e->d_ino;
        st.st_mode = (mode_t)DTTOIF(e->d_type);
        if (fill(buf, e->d_name, &st, 0, 0))
            break;
    }
    closedir(dir);
    return 0;
}

static int qfs_open(const char *path, struct fuse_file_info *fi)
{
    HOLD("open", path);
    char p[PATH_MAX];
    backing(p, path);
    const int fd = open(p, fi->flags & ~O_NONBLOCK);
    if (fd < 0)
        return -errno;
    fi->fh = (uint64_t)fd;
    return 0;
}

static int qfs_create(const char *path, mode_t mode, struct fuse_file_info *fi)
{
    HOLD("open", path);
    char p[PATH_MAX];
    backing(p, path);
    const int fd = open(p, fi->flags & ~O_NONBLOCK, mode);
    if (fd < 0)
        return -errno;
    fi->fh = (uint64_t)fd;
    return 0;
}

static int qfs_read(const char *path, char *buf, size_t size, off_t offset, struct fuse_file_info *fi)
{
    HOLD("read", path);
    return result((int)pread((int)fi->fh, buf, size, offset));
}

static int qfs_write(const char *path, const char *buf, size_t size, off_t offset,
                     struct fuse_file_info *fi)
{
    HOLD("write", path);
    return result((int)pwrite((int)fi->fh, buf, size, offset));
}

static int qfs_fsync(const char *path, int datasync, struct fuse_file_info *fi)
{
    HOLD("fsync", path);
    return result(datasync ? fdatasync((int)fi->fh) : fsync((int)fi->fh));
}

static int qfs_release(const char *path, struct fuse_file_info *fi)
{
    (void)path;
    close((int)fi->fh);
    return 0;
}

static int qfs_rename(const char *from, const char *to, unsigned int flags)
{
    if (flags)
        return -EINVAL;
    HOLD("rename", to);
    char a[PATH_MAX], b[PATH_MAX];
    backing(a, from);
    backing(b, to);
    return result(rename(a, b));
}

static int qfs_unlink(const char *path)
{
    HOLD("open", path);
    char p[PATH_MAX];
    backing(p, path);
    return result(unlink(p));
}

static int qfs_mkdir(const char *path, mode_t mode)
{
    char p[PATH_MAX];
    backing(p, path);
    return result(mkdir(p, mode));
}

static int qfs_rmdir(const char *path)
{
    char p[PATH_MAX];
    backing(p, path);
    return result(rmdir(p));
}

/* A change made through the open file when there is one, else by path (p). */
#define ON_FILE_OR_PATH(onFile, onPath)                                                        \
    do {                                                                                      \
        if (fi)                                                                               \
            return result(onFile);                                                            \
        char p[PATH_MAX];                                                                     \
        backing(p, path);                                                                     \
        return result(onPath);                                                                \
    } while (0)

static int qfs_chmod(const char *path, mode_t mode, struct fuse_file_info *fi)
{
    ON_FILE_OR_PATH(fchmod((int)fi->fh, mode), chmod(p, mode));
}

static int qfs_chown(const char *path, uid_t uid, gid_t gid, struct fuse_file_info *fi)
{
    ON_FILE_OR_PATH(fchown((int)fi->fh, uid, gid), lchown(p, uid, gid));
}

static int qfs_truncate(const char *path, off_t size, struct fuse_file_info *fi)
{
    ON_FILE_OR_PATH(ftruncate((int)fi->fh, size), truncate(p, size));
}

static int qfs_utimens(const char *path, const struct timespec tv[2], struct fuse_file_info *fi)
{
    ON_FILE_OR_PATH(futimens((int)fi->fh, tv), utimensat(AT_FDCWD, p, tv, AT_SYMLINK_NOFOLLOW));
}

static int qfs_statfs(const char *path, struct statvfs *st)
{
    (void)path;
    return result(statvfs(g_folder, st));
}

static const struct fuse_operations kOperations = {
    .getattr = qfs_getattr,
    .readlink = qfs_readlink,
    .mkdir = qfs_mkdir,
    .unlink = qfs_unlink,
    .rmdir = qfs_rmdir,
    .rename = qfs_rename,
    .chmod = qfs_chmod,
    .chown = qfs_chown,
    .truncate = qfs_truncate,
    .open = qfs_open,
    .read = qfs_read,
    .write = qfs_write,
    .statfs = qfs_statfs,
    .release = qfs_release,
    .fsync = qfs_fsync,
    .readdir = qfs_readdir,
    .init = qfs_init,
    .create = qfs_create,
    .utimens = qfs_utimens,
};

/* SIGUSR1 only cuts a held request's sleep short; libfuse sets no handler
   for it when interrupts are asked for in init(). */
static void onInterrupt(int signalNumber)
{
    (void)signalNumber;
}

int main(int argc, char **argv)
{
    if (argc != 5) {
        fprintf(stderr, "usage: quietfs FOLDER MOUNTPOINT CONTROL LOG\n");
        return 2;
    }
    static char folder[PATH_MAX];
    if (!realpath(argv[1], folder)) {
        perror(argv[1]);
        return 2;
    }
    g_folder = folder;
    g_control = argv[3];
    g_log = fopen(argv[4], "a");
    if (!g_log) {
        perror(argv[4]);
        return 2;
    }
    if (argv[3][0] != '/' || argv[4][0] != '/') {
        fprintf(stderr, "quietfs: CONTROL and LOG must be absolute paths\n");
        return 2;
    }
    struct sigaction action;
    memset(&action, 0, sizeof action);
    action.sa_handler = onInterrupt;
    sigemptyset(&action.sa_mask);
    sigaction(SIGUSR1, &action, NULL);
    char *fuseArgv[] = {argv[0], "-f", "-o", "fsname=quietfs,subtype=quietfs", argv[2], NULL};
    return fuse_main(5, fuseArgv, &kOperations, NULL);
}
