// Which data home the program works in, and whether it runs as installed:
// only folders of the user's own are taken, whatever the environment says.

#include "fileaccess/host/UserFolders.h"

#include <QMap>
#include <gtest/gtest.h>

using namespace hitvane;

namespace {

constexpr uid_t kRoot = 0;
constexpr uid_t kAlice = 1000;
constexpr uid_t kBob = 1001;

// A host made of a few folders, each with its owner; the user, the
// environment and the password database's home as a case gives them.
class FakeHost : public UserHost {
public:
    uid_t me = kAlice;
    QMap<QByteArray, QByteArray> environment;
    QMap<QByteArray, Folder> folders;
    QByteArray account;

    uid_t user() override { return me; }
    std::optional<QByteArray> variable(const char *name) override
    {
        if (!environment.contains(name))
            return std::nullopt;
        return environment.value(name);
    }
    std::optional<Folder> folder(const QByteArray &path) override
    {
        if (!folders.contains(path))
            return std::nullopt;
        return folders.value(path);
    }
    bool present(const QByteArray &path) override { return folders.contains(path); }
    QByteArray accountHome() override { return account; }
};

// The folders every case starts from: the root and /home are root's, /tmp
// is everyone's, alice and bob have their homes; alice's has .local/share.
FakeHost hostOf(uid_t me, QByteArray account)
{
    FakeHost host;
    host.me = me;
    host.account = std::move(account);
    host.folders = {
        {"/", {kRoot, false}},
        {"/root", {kRoot, false}},
        {"/home", {kRoot, false}},
        {"/tmp", {kRoot, true}},
        {"/home/alice", {kAlice, false}},
        {"/home/alice/.local", {kAlice, false}},
        {"/home/alice/.local/share", {kAlice, false}},
        {"/home/bob", {kBob, false}},
        {"/home/shared", {kRoot, false}},
        {"/home/bob/.local", {kRoot, false}}, // left there by root
    };
    return host;
}

struct DataHomeCase {
    const char *what;
    uid_t me;
    const char *account;                     // the password database's home
    std::optional<QByteArray> home;          // $HOME, nullopt: not set
    std::optional<QByteArray> xdgDataHome;   // $XDG_DATA_HOME, nullopt: not set
    const char *expected;                    // "": none
};

class OwnDataHome : public ::testing::TestWithParam<DataHomeCase> {};

TEST_P(OwnDataHome, IsTakenOnlyInTheUsersOwnFolders)
{
    const DataHomeCase &c = GetParam();
    FakeHost host = hostOf(c.me, c.account);
    if (c.home)
        host.environment.insert("HOME", *c.home);
    if (c.xdgDataHome)
        host.environment.insert("XDG_DATA_HOME", *c.xdgDataHome);
    EXPECT_EQ(ownDataHome(host), c.expected) << c.what;
}

const DataHomeCase kDataHomeCases[] = {
    {"own home", kAlice, "/home/alice", "/home/alice", std::nullopt, "/home/alice/.local/share"},
    {"own home, trailing slash", kAlice, "/home/alice", "/home/alice/", std::nullopt,
     "/home/alice/.local/share"},
    {"own home without .local yet", kBob, "/home/bob", "/home/bob", "/home/bob/data",
     "/home/bob/data"},
    {"XDG_DATA_HOME that exists", kAlice, "/home/alice", "/home/alice", "/home/alice/.local/share",
     "/home/alice/.local/share"},
    {"XDG_DATA_HOME to be made in the own home", kAlice, "/home/alice", "/home/alice",
     "/home/alice/a/b", "/home/alice/a/b"},
    {"XDG_DATA_HOME in /tmp", kAlice, "/home/alice", "/home/alice", "/tmp/fresh/data",
     "/tmp/fresh/data"},
    {"XDG_DATA_HOME without HOME", kAlice, "/home/alice", std::nullopt, "/tmp/d", "/tmp/d"},
    {"relative XDG_DATA_HOME is ignored", kAlice, "/home/alice", "/home/alice", "data",
     "/home/alice/.local/share"},
    {"empty XDG_DATA_HOME is ignored", kAlice, "/home/alice", "/home/alice", "",
     "/home/alice/.local/share"},
    // Root started with alice's environment (sudo -E): root's own home.
    {"root with another user's HOME", kRoot, "/root", "/home/alice", std::nullopt,
     "/root/.local/share"},
    {"root with another user's HOME and XDG_DATA_HOME", kRoot, "/root", "/home/alice",
     "/home/alice/.local/share", "/root/.local/share"},
    {"root with another user's HOME and no home of its own", kRoot, "/nonexistent",
     "/home/alice", std::nullopt, ""},
    {"another user's HOME, account home not the user's", kBob, "/home/shared", "/home/alice",
     std::nullopt, ""},
    {"root in its own home", kRoot, "/root", "/root", std::nullopt, "/root/.local/share"},
    // A HOME that does not exist means none, and is not made.
    {"HOME that does not exist", kAlice, "/home/alice", "/home/gone", std::nullopt, ""},
    {"root with a HOME that does not exist", kRoot, "/root", "/home/gone", std::nullopt, ""},
    {"HOME and account home that do not exist", kAlice, "/nonexistent", "/nonexistent",
     std::nullopt, ""},
    {"root with a HOME that does not exist and XDG_DATA_HOME in it", kRoot, "/root",
     "/home/gone", "/home/gone/.local/share", ""},
    {"HOME that does not exist, XDG_DATA_HOME in /tmp", kAlice, "/home/alice", "/home/gone",
     "/tmp/d", "/tmp/d"},
    {"relative HOME", kAlice, "/home/alice", "home/alice", std::nullopt, ""},
    // Folders another user left in the home are not taken over.
    {"own home, .local someone else's", kBob, "/home/bob", "/home/bob", std::nullopt, ""},
    {"neither HOME nor XDG_DATA_HOME", kAlice, "/home/alice", std::nullopt, std::nullopt, ""},
    {"both empty", kAlice, "/home/alice", "", "", ""},
};

INSTANTIATE_TEST_SUITE_P(Cases, OwnDataHome, ::testing::ValuesIn(kDataHomeCases));

struct InstalledCase {
    const char *folder;
    uid_t me;
    uid_t owner; // of the folder, when it is one of the host's
    bool installed;
};

class RunsAsInstalled : public ::testing::TestWithParam<InstalledCase> {};

TEST_P(RunsAsInstalled, WhenTheProgramsFolderIsNotTheUsersOwn)
{
    const InstalledCase &c = GetParam();
    FakeHost host = hostOf(c.me, {});
    host.folders.insert(c.folder, {c.owner, false});
    EXPECT_EQ(runsAsInstalled(c.folder, host), c.installed) << c.folder << " as " << c.me;
}

const InstalledCase kInstalledCases[] = {
    // The system's folders for programs, whoever runs them and owns them.
    {"/usr/bin", kRoot, kRoot, true},
    {"/usr/bin", kAlice, kRoot, true},
    {"/usr/local/bin", kRoot, kRoot, true},
    {"/usr/local/bin", kAlice, kAlice, true},
    {"/opt/hitvane/bin", kRoot, kRoot, true},
    {"/bin", kRoot, kRoot, true},
    {"/sbin", kRoot, kRoot, true},
    {"/usr/lib/hitvane", kRoot, kRoot, true},
    // Another user's folder.
    {"/srv/tools/bin", kAlice, kRoot, true},
    {"/home/bob/build/app", kAlice, kBob, true},
    // The user's own folder outside them: a build folder, ~/bin, root's
    // build in /tmp.
    {"/home/alice/hitvane/build/app", kAlice, kAlice, false},
    {"/home/alice/bin", kAlice, kAlice, false},
    {"/tmp/build/app", kRoot, kRoot, false},
    {"/root/src/build/app", kRoot, kRoot, false},
    // Only whole parts count.
    {"/usrlocal/bin", kRoot, kRoot, false},
    {"/optional/bin", kAlice, kAlice, false},
    {"/home/alice/usr/bin", kAlice, kAlice, false},
    // Not found: the program works as before.
    {"", kAlice, kAlice, false},
};

INSTANTIATE_TEST_SUITE_P(Cases, RunsAsInstalled, ::testing::ValuesIn(kInstalledCases));

// A folder that cannot be looked at is not taken for the user's own.
TEST(RunsAsInstalled, WhenTheProgramsFolderCannotBeLookedAt)
{
    FakeHost host = hostOf(kAlice, {});
    EXPECT_TRUE(runsAsInstalled("/media/gone/bin", host));
}

} // namespace
