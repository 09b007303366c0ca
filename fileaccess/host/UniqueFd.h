#pragma once

#include <cerrno>
#include <unistd.h>
#include <utility>

namespace hitvane {

// Owns one file descriptor and closes it when it goes, so that no path of
// the file layer closes a descriptor by hand.
class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : m_fd(fd) {}
    ~UniqueFd() { close(); }
    UniqueFd(UniqueFd &&other) noexcept : m_fd(other.release()) {}
    UniqueFd &operator=(UniqueFd &&other) noexcept
    {
        if (this != &other) {
            close();
            m_fd = other.release();
        }
        return *this;
    }
    UniqueFd(const UniqueFd &) = delete;
    UniqueFd &operator=(const UniqueFd &) = delete;

    int get() const { return m_fd; }
    bool isValid() const { return m_fd >= 0; }

    // Closes now; the errno of a failed close, or 0. After EINTR the
    // descriptor is gone on Linux, so it is not closed twice and EINTR is
    // no failure.
    int close()
    {
        if (m_fd < 0)
            return 0;
        const int fd = std::exchange(m_fd, -1);
        if (::close(fd) != 0 && errno != EINTR)
            return errno;
        return 0;
    }

    // Hands the descriptor to an owner that closes it itself (fdopendir's
    // DIR), once that owner took it.
    int release() { return std::exchange(m_fd, -1); }

private:

    int m_fd = -1;
};

} // namespace hitvane
