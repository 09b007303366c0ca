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
 *   rename   renames, links   open    opens, creates, unlinks
 *   lookup   looking a name up (getattr) and listing folders
 *   all      every request
 *   only=PATH  (beside the words above) only requests on PATH, such as
 *            /HITS.INI, are held
 *
 * Other words make it fail or forget as a real share or disk can:
 *
 *   fsync-eio   the first sync after the words changed to hold it fails with
 *               EIO and stores nothing, as NFS reports once a write it could
 *               not store
 *   nospace=N   the disk fills: once N bytes were added past the ends of
 *               files since the words last changed, writes past a file's end
 *               fail with ENOSPC (the write that reaches N stores its part);
 *               bytes written over a file's own bytes always go
 *   slow        each write and sync waits 20 ms, then is carried out
 *   noflags     a rename with flags is refused (EINVAL), as sshfs refuses
 *               RENAME_NOREPLACE and RENAME_EXCHANGE
 *   exdev       a rename fails with EXDEV, as across two mounts
 *   nolinks     a hard link is refused (EPERM), as on FAT
 *   forget      a power cut at the unmount: whatever was not synced is
 *               forgotten. The share's top folder goes back to the names it
 *               had at its last sync (or at the mount), each file to the
 *               bytes and mode of its last sync (or of the mount; none for a
 *               file never synced). Must be there at the mount.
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
#define _GNU_SOURCE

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

/* The control file's words now. */
static void readWords(char *words, size_t size)
{
    words[0] = '\0';
    const int fd = open(g_control, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return;
    const ssize_t n = read(fd, words, size - 1);
    close(fd);
    words[n > 0 ? n : 0] = '\0';
}

/* Whether the control file holds the word (or, for a word ending in '=',
   a word that begins so: then *value gets the number after it). */
static int hasWord(const char *word, long long *value)
{
    char words[256];
    readWords(words, sizeof words);
    const size_t len = strlen(word);
    char *save = NULL;
    for (char *w = strtok_r(words, " \t\r\n", &save); w; w = strtok_r(NULL, " \t\r\n", &save)) {
        if (len > 0 && word[len - 1] == '=' && strncmp(w, word, len) == 0) {
            if (value)
                *value = atoll(w + len);
            return 1;
        }
        if (strcmp(w, word) == 0)
            return 1;
    }
    return 0;
}

/* Whether "only=PATH" leaves requests on path to be held. */
static int pathHeld(const char *path)
{
    char words[256];
    readWords(words, sizeof words);
    char *save = NULL;
    for (char *w = strtok_r(words, " \t\r\n", &save); w; w = strtok_r(NULL, " \t\r\n", &save)) {
        if (strncmp(w, "only=", 5) == 0)
            return strcmp(w + 5, path) == 0;
    }
    return 1;
}

/* Whether the control file holds requests of this kind now. */
static int isHeld(const char *kind, const char *path)
{
    return (hasWord(kind, NULL) || hasWord("all", NULL)) && pathHeld(path);
}

/* A write or sync when the words say "slow". */
static void maybeSlow(void)
{
    if (hasWord("slow", NULL)) {
        const struct timespec twentyMs = {0, 20 * 1000 * 1000};
        nanosleep(&twentyMs, NULL);
    }
}

/* The words as the fault words last saw them, to tell when they changed. */
static pthread_mutex_t g_faultLock = PTHREAD_MUTEX_INITIALIZER;
static char g_faultWords[256];
static long long g_added;     /* bytes added past files' ends since */
static int g_syncFailed;      /* whether fsync-eio failed a sync since */

/* Called with g_faultLock held: starts the counts afresh when the words
   changed. */
static void faultWordsNow(void)
{
    char words[256];
    readWords(words, sizeof words);
    if (strcmp(words, g_faultWords) != 0) {
        strcpy(g_faultWords, words);
        g_added = 0;
        g_syncFailed = 0;
    }
}

/* How many of size bytes at offset a write to fd may store under
   "nospace=N"; -1: all. */
static long long spaceFor(int fd, size_t size, off_t offset)
{
    long long limit = 0;
    struct stat st;
    pthread_mutex_lock(&g_faultLock);
    faultWordsNow();
    if (!hasWord("nospace=", &limit) || fstat(fd, &st) != 0) {
        pthread_mutex_unlock(&g_faultLock);
        return -1;
    }
    const long long within = st.st_size > offset ? (long long)st.st_size - (long long)offset : 0;
    long long room = within + (limit > g_added ? limit - g_added : 0);
    if (room > (long long)size)
        room = (long long)size;
    if (offset + room > st.st_size)
        g_added += offset + room - (st.st_size > offset ? st.st_size : offset);
    pthread_mutex_unlock(&g_faultLock);
    return room;
}

/* Whether this sync fails under "fsync-eio". */
static int syncFails(void)
{
    pthread_mutex_lock(&g_faultLock);
    faultWordsNow();
    if (!hasWord("fsync-eio", NULL)) {
        pthread_mutex_unlock(&g_faultLock);
        return 0;
    }
    const int fails = !g_syncFailed;
    g_syncFailed = 1;
    pthread_mutex_unlock(&g_faultLock);
    return fails;
}

/* ---- What a power cut would keep ("forget") ---------------------------- */

/* The bytes and mode of one file as last synced, by its backing inode. */
struct Durable {
    ino_t ino;
    mode_t mode;
    char *bytes;
    size_t size;
};
/* One name of the top folder as last synced. */
struct DurableName {
    char name[NAME_MAX + 1];
    ino_t ino;
};

static pthread_mutex_t g_durableLock = PTHREAD_MUTEX_INITIALIZER;
static int g_forgetting;
static struct Durable *g_files;
static size_t g_fileCount;
static struct DurableName *g_names;
static size_t g_nameCount;

/* Keeps the bytes of the open file fd as its inode's synced ones. */
static void keepSynced(int fd)
{
    struct stat st;
    if (fstat(fd, &st) != 0)
        return;
    char *bytes = malloc(st.st_size ? (size_t)st.st_size : 1);
    const ssize_t n = pread(fd, bytes, (size_t)st.st_size, 0);
    pthread_mutex_lock(&g_durableLock);
    size_t i = 0;
    while (i < g_fileCount && g_files[i].ino != st.st_ino)
        ++i;
    if (i == g_fileCount) {
        g_files = realloc(g_files, (g_fileCount + 1) * sizeof *g_files);
        g_files[g_fileCount++] = (struct Durable){st.st_ino, 0, NULL, 0};
    }
    free(g_files[i].bytes);
    g_files[i].bytes = bytes;
    g_files[i].size = n > 0 ? (size_t)n : 0;
    g_files[i].mode = st.st_mode & 07777;
    pthread_mutex_unlock(&g_durableLock);
}

/* Keeps the names of the top folder (regular files only) as the synced ones. */
static void keepNames(void)
{
    DIR *dir = opendir(g_folder);
    if (!dir)
        return;
    pthread_mutex_lock(&g_durableLock);
    g_nameCount = 0;
    for (struct dirent *e; (e = readdir(dir));) {
        struct stat st;
        if (fstatat(dirfd(dir), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode))
            continue;
        g_names = realloc(g_names, (g_nameCount + 1) * sizeof *g_names);
        snprintf(g_names[g_nameCount].name, sizeof g_names[g_nameCount].name, "%s", e->d_name);
        g_names[g_nameCount++].ino = st.st_ino;
    }
    pthread_mutex_unlock(&g_durableLock);
    closedir(dir);
}

/* At the mount: everything there counts as synced. */
static void startForgetting(void)
{
    g_forgetting = 1;
    keepNames();
    for (size_t i = 0; i < g_nameCount; ++i) {
        char p[PATH_MAX];
        snprintf(p, sizeof p, "%s/%s", g_folder, g_names[i].name);
        const int fd = open(p, O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (fd >= 0) {
            keepSynced(fd);
            close(fd);
        }
    }
}

static const struct Durable *durableOf(ino_t ino)
{
    for (size_t i = 0; i < g_fileCount; ++i) {
        if (g_files[i].ino == ino)
            return &g_files[i];
    }
    return NULL;
}

/* The power cut: the top folder as the last syncs left it. */
static void forgetUnsynced(void)
{
    const int top = open(g_folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR *dir = fdopendir(dup(top));
    for (struct dirent *e; dir && (e = readdir(dir));) {
        struct stat st;
        if (fstatat(top, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode))
            continue;
        int kept = 0;
        for (size_t i = 0; i < g_nameCount; ++i)
            kept |= strcmp(g_names[i].name, e->d_name) == 0 && g_names[i].ino == st.st_ino;
        if (!kept)
            unlinkat(top, e->d_name, 0);
    }
    if (dir)
        closedir(dir);
    for (size_t i = 0; i < g_nameCount; ++i) {
        const struct Durable *d = durableOf(g_names[i].ino);
        /* An earlier name of the same inode made it again: a hard link. */
        int linked = 0;
        for (size_t j = 0; j < i && !linked; ++j) {
            if (g_names[j].ino == g_names[i].ino) {
                unlinkat(top, g_names[i].name, 0);
                linked = linkat(top, g_names[j].name, top, g_names[i].name, 0) == 0;
            }
        }
        if (linked)
            continue;
        const int fd = openat(top, g_names[i].name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW,
                              d ? d->mode : 0600);
        if (fd < 0)
            continue;
        if (d && d->size)
            (void)!pwrite(fd, d->bytes, d->size, 0);
        if (d)
            fchmod(fd, d->mode);
        close(fd);
    }
    close(top);
    sync();
}

/* Holds the request while the control file says so; -EINTR when the kernel
   interrupted it meanwhile, else 0. */
static int hold(const char *kind, const char *path)
{
    if (!isHeld(kind, path))
        return 0;
    logLine("held", kind, path);
    const struct timespec tenMs = {0, 10 * 1000 * 1000};
    while (isHeld(kind, path)) {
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
    cfg->use_ino = 1;     /* the backing inodes: stable across mounts */
    if (hasWord("forget", NULL))
        startForgetting();
    return NULL;
}

static void qfs_destroy(void *data)
{
    (void)data;
    if (g_forgetting && hasWord("forget", NULL))
        forgetUnsynced();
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
    maybeSlow();
    const long long room = spaceFor((int)fi->fh, size, offset);
    if (room == 0)
        return -ENOSPC;
    return result((int)pwrite((int)fi->fh, buf, room < 0 ? size : (size_t)room, offset));
}

static int qfs_fsync(const char *path, int datasync, struct fuse_file_info *fi)
{
    HOLD("fsync", path);
    maybeSlow();
    if (syncFails())
        return -EIO;
    const int r = result(datasync ? fdatasync((int)fi->fh) : fsync((int)fi->fh));
    if (r == 0 && g_forgetting)
        keepSynced((int)fi->fh);
    return r;
}

static int qfs_fsyncdir(const char *path, int datasync, struct fuse_file_info *fi)
{
    (void)datasync, (void)fi;
    HOLD("fsync", path);
    maybeSlow();
    if (g_forgetting && strcmp(path, "/") == 0)
        keepNames();
    return 0;
}

static int qfs_release(const char *path, struct fuse_file_info *fi)
{
    (void)path;
    close((int)fi->fh);
    return 0;
}

static int qfs_rename(const char *from, const char *to, unsigned int flags)
{
    if ((flags & ~(RENAME_NOREPLACE | RENAME_EXCHANGE)) || (flags && hasWord("noflags", NULL)))
        return -EINVAL;
    HOLD("rename", to);
    if (hasWord("exdev", NULL))
        return -EXDEV;
    char a[PATH_MAX], b[PATH_MAX];
    backing(a, from);
    backing(b, to);
    return result(renameat2(AT_FDCWD, a, AT_FDCWD, b, flags));
}

static int qfs_link(const char *from, const char *to)
{
    if (hasWord("nolinks", NULL))
        return -EPERM;
    HOLD("rename", to);
    char a[PATH_MAX], b[PATH_MAX];
    backing(a, from);
    backing(b, to);
    return result(link(a, b));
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
    .link = qfs_link,
    .chmod = qfs_chmod,
    .chown = qfs_chown,
    .truncate = qfs_truncate,
    .open = qfs_open,
    .read = qfs_read,
    .write = qfs_write,
    .statfs = qfs_statfs,
    .release = qfs_release,
    .fsync = qfs_fsync,
    .fsyncdir = qfs_fsyncdir,
    .destroy = qfs_destroy,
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
