/* xprobe: small X11 helper for the test and benchmark scripts.
 *
 *   xprobe wait-owner SELECTION TIMEOUT_MS
 *       Waits until some client owns the selection (for example WM_S0 for the
 *       window manager or _NET_SYSTEM_TRAY_S0 for the tray) and prints the
 *       owner's window id. Exit 0 when owned, 1 on timeout.
 *
 *   xprobe launch-until-mapped TITLE TIMEOUT_MS PROGRAM [ARGS...]
 *       Starts PROGRAM and waits for the first top-level window titled TITLE
 *       to be mapped. Prints "<microseconds from launch> <pid> <window id>".
 *       The program is left running, its standard output sent to /dev/null
 *       (its standard error is ours). Exit 0 when seen, 1 on timeout (the
 *       program is killed then), 2 when the program could not be started.
 *
 *   xprobe launch-until-all-mapped TIMEOUT_MS TITLE... -- PROGRAM [ARGS...]
 *       The same for several titles in one launch: waits until a top-level
 *       window of each title has been mapped and prints the microseconds from
 *       launch for each, in the order given, then the pid:
 *       "<us of the first> <us of the second> ... <pid>".
 */
#define _POSIX_C_SOURCE 200809L
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/types.h>
#include <time.h>
#include <unistd.h>

static long long now_us(void)
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (long long)ts.tv_sec * 1000000LL + ts.tv_nsec / 1000;
}

/* Waits up to deadline_us for an X event; returns 1 when one is pending. */
static int wait_event(Display *dpy, long long deadline_us)
{
    while (!XPending(dpy)) {
        long long left = deadline_us - now_us();
        if (left <= 0)
            return 0;
        struct pollfd pfd = { ConnectionNumber(dpy), POLLIN, 0 };
        int ms = (int)(left / 1000) + 1;
        if (ms > 50)
            ms = 50; /* also re-check state that changes without events */
        poll(&pfd, 1, ms);
        if (pfd.revents == 0 && !XPending(dpy))
            return -1;
    }
    return 1;
}

static int wait_owner(Display *dpy, const char *name, long timeout_ms)
{
    Atom sel = XInternAtom(dpy, name, False);
    long long deadline = now_us() + timeout_ms * 1000LL;
    for (;;) {
        Window owner = XGetSelectionOwner(dpy, sel);
        if (owner != None) {
            printf("0x%lx\n", (unsigned long)owner);
            return 0;
        }
        if (now_us() >= deadline)
            return 1;
        struct timespec ten_ms = { 0, 10000000L };
        nanosleep(&ten_ms, NULL);
    }
}

static int title_is(Display *dpy, Window w, const char *title)
{
    Atom utf8 = XInternAtom(dpy, "UTF8_STRING", False);
    Atom netName = XInternAtom(dpy, "_NET_WM_NAME", False);
    Atom type;
    int format;
    unsigned long n, after;
    unsigned char *data = NULL;
    int match = 0;
    if (XGetWindowProperty(dpy, w, netName, 0, 1024, False, utf8, &type, &format, &n, &after,
                           &data) == Success && data) {
        match = strcmp((char *)data, title) == 0;
        XFree(data);
        if (match)
            return 1;
    }
    char *name = NULL;
    if (XFetchName(dpy, w, &name) && name) {
        match = strcmp(name, title) == 0;
        XFree(name);
    }
    return match;
}

static int ignore_errors(Display *dpy, XErrorEvent *e)
{
    (void)dpy;
    (void)e;
    return 0; /* windows may vanish between an event and our look at them */
}

/* Launches argv and waits for a top-level window of each of the titles to be
 * mapped; seen_us[i] gets the microseconds from launch to the first map of
 * titles[i], seen_w[i] that window. */
static int launch_until_all_mapped(Display *dpy, const char *const *titles, int count,
                                   long timeout_ms, char **argv, long long *seen_us,
                                   Window *seen_w, pid_t *child)
{
    Window root = DefaultRootWindow(dpy);
    XSetErrorHandler(ignore_errors);
    XSelectInput(dpy, root, SubstructureNotifyMask);
    XSync(dpy, False);

    for (int i = 0; i < count; i++)
        seen_us[i] = -1;
    int left = count;
    long long start = now_us();
    pid_t pid = fork();
    if (pid < 0)
        return 2;
    if (pid == 0) {
        close(ConnectionNumber(dpy));
        /* Our standard output is often a pipe that the caller reads to its
         * end; the program must not hold it open after we have answered. */
        int devnull = open("/dev/null", O_WRONLY);
        if (devnull >= 0) {
            dup2(devnull, STDOUT_FILENO);
            close(devnull);
        }
        execvp(argv[0], argv);
        _exit(127);
    }
    *child = pid;
    long long deadline = start + timeout_ms * 1000LL;
    while (left > 0) {
        int r = wait_event(dpy, deadline);
        if (r == 0) {
            kill(pid, SIGKILL);
            return 1;
        }
        if (r < 0)
            continue;
        XEvent ev;
        XNextEvent(dpy, &ev);
        Window w = None;
        if (ev.type == CreateNotify && ev.xcreatewindow.parent == root) {
            /* Follow the new top-level window so its own map is reported. */
            XSelectInput(dpy, ev.xcreatewindow.window, StructureNotifyMask | PropertyChangeMask);
            XSync(dpy, False);
            XWindowAttributes wa;
            if (XGetWindowAttributes(dpy, ev.xcreatewindow.window, &wa) &&
                wa.map_state != IsUnmapped)
                w = ev.xcreatewindow.window;
        } else if (ev.type == MapNotify) {
            w = ev.xmap.window;
        }
        if (w == None)
            continue;
        long long at = now_us() - start;
        for (int i = 0; i < count; i++) {
            if (seen_us[i] < 0 && title_is(dpy, w, titles[i])) {
                seen_us[i] = at;
                seen_w[i] = w;
                left--;
            }
        }
    }
    return 0;
}

static int launch_until_mapped(Display *dpy, const char *title, long timeout_ms, char **argv)
{
    long long us;
    Window w;
    pid_t pid = 0;
    int rc = launch_until_all_mapped(dpy, &title, 1, timeout_ms, argv, &us, &w, &pid);
    if (rc == 0)
        printf("%lld %d 0x%lx\n", us, (int)pid, (unsigned long)w);
    return rc;
}

static int launch_until_all_mapped_command(Display *dpy, long timeout_ms, char **args)
{
    int count = 0;
    while (args[count] && strcmp(args[count], "--") != 0)
        count++;
    if (count == 0 || !args[count] || !args[count + 1]) {
        fprintf(stderr, "xprobe: bad arguments\n");
        return 2;
    }
    long long *us = calloc((size_t)count, sizeof *us);
    Window *w = calloc((size_t)count, sizeof *w);
    if (!us || !w) {
        free(us);
        free(w);
        return 2;
    }
    pid_t pid = 0;
    int rc = launch_until_all_mapped(dpy, (const char *const *)args, count, timeout_ms,
                                     args + count + 1, us, w, &pid);
    if (rc == 0) {
        for (int i = 0; i < count; i++)
            printf("%lld ", us[i]);
        printf("%d\n", (int)pid);
    }
    free(us);
    free(w);
    return rc;
}

int main(int argc, char **argv)
{
    if (argc < 2) {
        fprintf(stderr, "usage: xprobe wait-owner SELECTION TIMEOUT_MS\n"
                        "       xprobe launch-until-mapped TITLE TIMEOUT_MS PROGRAM [ARGS...]\n"
                        "       xprobe launch-until-all-mapped TIMEOUT_MS TITLE... -- PROGRAM [ARGS...]\n");
        return 2;
    }
    Display *dpy = XOpenDisplay(NULL);
    if (!dpy) {
        fprintf(stderr, "xprobe: cannot open display\n");
        return 2;
    }
    int rc = 2;
    if (strcmp(argv[1], "wait-owner") == 0 && argc == 4)
        rc = wait_owner(dpy, argv[2], atol(argv[3]));
    else if (strcmp(argv[1], "launch-until-mapped") == 0 && argc >= 5)
        rc = launch_until_mapped(dpy, argv[2], atol(argv[3]), argv + 4);
    else if (strcmp(argv[1], "launch-until-all-mapped") == 0 && argc >= 6)
        rc = launch_until_all_mapped_command(dpy, atol(argv[2]), argv + 3);
    else
        fprintf(stderr, "xprobe: bad arguments\n");
    fflush(stdout);
    XCloseDisplay(dpy);
    return rc;
}
