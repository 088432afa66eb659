/*
 * Checks how a start request becomes an exec call, a dialog or a message. The start tests arrange
 * a RunasSetup, make a Runas from it, call RunasUser or StartFromDialog and then read what the
 * setup recorded; no process is started. With the system prompt on, a request goes straight to
 * pkexec. With it off, the remembered entries, the given user and the administrators' group choose
 * between pkexec, a direct start and the dialog.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <climits>
#include <cstdlib>
#include <optional>

#include "elevrun/tests/ElevrunTestSupport.h"
#include "platform/Profile.h"

namespace elevrun {
namespace {

using testing::RunasSetup;
using Argv = std::vector<std::string>;

// Runas hands exec the program path with links resolved, so the expected vectors need the same
// form, or a test folder behind a link would not match. A path that cannot be resolved comes back
// unchanged.
std::string RealPath(const std::string& path) {
    char buffer[PATH_MAX];
    return realpath(path.c_str(), buffer) ? buffer : path;
}

// Uid 0 or the raw I/O capability gives both rights. The emulator gives only the administrator's,
// so its row has elevated false and admin true.
TEST(Runas, RightsFromUidCapabilityOrEmulator) {
    struct Case {
        uid_t euid;
        bool rawIo, emulator;
        bool elevated, admin;
    } cases[] = {
        {0, false, false, true, true},
        {1000, true, false, true, true},
        {1000, false, true, false, true},
        {1000, false, false, false, false},
    };
    for (const Case& c : cases) {
        RunasSetup setup;
        setup.identity.euid = c.euid;
        setup.identity.rawIo = c.rawIo;
        setup.identity.emulator = c.emulator;
        auto runas = setup.MakeRunas();
        EXPECT_EQ(runas->IsElevated(), c.elevated) << c.euid << c.rawIo << c.emulator;
        EXPECT_EQ(runas->IsUserAdminPrivilege(), c.admin) << c.euid << c.rawIo << c.emulator;
    }
}

// With the system prompt on, a request is one pkexec start with the program's own arguments; the
// remembered settings and the dialog play no part.
TEST(Runas, PromptRelaunchesThroughPkexecOnly) {
    RunasSetup setup;
    // No settings file is written here, so the prompt is on by default. This stored flag would
    // bring up the dialog if the prompt were off.
    RememberedSettings(setup.SettingsFile(), "alice").Save(RememberedSettings::kForceDialogRole, "1",
                                                           RememberedSettings::kFlagKey);
    const std::string program = setup.Program();
    // A first element that names the program is dropped, since exec gets the resolved path in its
    // place; otherwise the program would receive its own name as an argument.
    struct Case {
        std::string commandLine;
        Argv arguments;
    } cases[] = {
        {"\"" + program + "\" --debug", {"--debug"}},
        {program + " \"a b\" c", {"a b", "c"}},
        {"./Fusewright x", {"x"}},          // the name as typed still names the program
        {"/bin/other x", {"/bin/other", "x"}},  // another program's name is an argument
        {"", {}},
    };
    for (const Case& c : cases) {
        auto runas = setup.MakeRunas();
        // The cases share one setup, so the recorded starts are cleared each time. Dialogs and
        // messages add up over the loop and are checked once after it.
        setup.execs.clear();
        EXPECT_TRUE(runas->RunasUser("", program, c.commandLine, true, true, false)) << c.commandLine;
        ASSERT_EQ(setup.execs.size(), 1u) << c.commandLine;
        Argv expected{kPkexecPath, RealPath(program)};
        expected.insert(expected.end(), c.arguments.begin(), c.arguments.end());
        EXPECT_EQ(setup.execs[0].argv, expected) << c.commandLine;
    }
    EXPECT_EQ(setup.dialogs, 0);
    EXPECT_TRUE(setup.ui.Messages().empty());
}

TEST(Runas, FailedOrRefusedStartsSayWhyAndReturnFalse) {
    // The execs column tells how far a start got: ENOENT comes from the exec call itself and
    // counts one attempt, while the other rows are refused before it. Mode 0757 lets others write
    // the program, and 0775 lets the group write its folder; either would allow the file to be
    // replaced before it runs with more rights.
    struct Case {
        const char* what;
        std::function<void(RunasSetup&)> arrange;
        bool emptyPath;
        const char* message;  // the start of the message shown
        size_t execs;
    } cases[] = {
        {"no program path", {}, true, "You must specify the APPLICATION full path name", 0},
        {"pkexec cannot run", [](RunasSetup& s) { s.execError = ENOENT; }, false,
         "Can not start /usr/bin/pkexec: No such file or directory", 1},
        {"others can write the program", [](RunasSetup& s) { ::chmod(s.Program().c_str(), 0757); }, false,
         "Can not start ", 0},
        {"others can write its folder", [](RunasSetup& s) { ::chmod((s.Folder() + "/bin").c_str(), 0775); },
         false, "Can not start ", 0},
        {"a relaunched copy still without rights", [](RunasSetup& s) { s.identity.relaunched = true; }, false,
         "Can not startup without administrator privilege!", 0},
    };
    for (const Case& c : cases) {
        RunasSetup setup;
        // The first row has no arrange function, and calling an empty std::function would throw.
        if (c.arrange)
            c.arrange(setup);
        auto runas = setup.MakeRunas();
        EXPECT_FALSE(runas->RunasUser("", c.emptyPath ? "" : setup.Program(), "", true, true, false)) << c.what;
        const auto messages = setup.ui.Messages();
        ASSERT_EQ(messages.size(), 1u) << c.what;
        // rfind with position 0 tests whether the text starts with the message; the rest can hold
        // a path that differs from run to run.
        EXPECT_EQ(messages[0].text.rfind(c.message, 0), 0u) << c.what << ": " << messages[0].text;
        EXPECT_EQ(setup.execs.size(), c.execs) << c.what;
    }
}

// With the prompt off, the remembered settings and the administrators' group decide.
TEST(Runas, RunAsChoicesWithoutPrompt) {
    // An empty prefix without a dialog means a direct start, with the program itself as the first
    // element. A user loses the host or domain part on the way to pkexec: bench7\bob becomes bob,
    // and alice@corp becomes alice.
    struct Case {
        const char* what;
        std::string user;
        bool adminRequired;
        std::map<std::string, std::string> remembered;  // role -> value
        bool processIsAdmin;
        Argv prefix;  // before the program; empty with dialog
        bool dialog;
    } cases[] = {
        {"no user: the dialog asks", "", true, {}, false, {}, true},
        {"remembered administrator", "", true,
         {{RememberedSettings::kRememberRole, "1"}, {RememberedSettings::kUserRole, "bench7\\bob"}}, false,
         {kPkexecPath, "--user", "bob"}, false},
        {"remembered user without the flag is not used", "", true, {{RememberedSettings::kUserRole, "bench7\\bob"}},
         false, {}, true},
        {"remembered force-dialog flag", "bob", true, {{RememberedSettings::kForceDialogRole, "1"}}, false, {}, true},
        {"given user in a group before the administrators' group", "alice@corp", true, {}, false,
         {kPkexecPath, "--user", "alice"}, false},
        {"given user who is no administrator", "carol", true, {}, false, {}, true},
        {"no administrator needed: as the current user, directly", "", false, {}, false, {}, false},
        {"an administrator's process starts as the current user", "carol", true, {}, true, {}, false},
    };
    for (const Case& c : cases) {
        RunasSetup setup;
        setup.SetSettings("ElevationPrompt=0\n");
        // The capability alone makes the process an administrator's; the uid stays 1000.
        setup.identity.rawIo = c.processIsAdmin;
        for (const auto& [role, value] : c.remembered) {
            // User names and flags are scrambled with different keys, so each value must be saved
            // with the key that Runas will load it with.
            const uint16_t key = role == RememberedSettings::kUserRole ? RememberedSettings::kUserKey
                                                                       : RememberedSettings::kFlagKey;
            RememberedSettings(setup.SettingsFile(), "alice").Save(role, value, key);
        }
        auto runas = setup.MakeRunas();
        const bool started = runas->RunasUser(c.user, setup.Program(), "Fusewright -v", c.adminRequired, false, false);
        EXPECT_EQ(setup.dialogs, c.dialog ? 1 : 0) << c.what;
        // The fake dialog answers false, so the request ends there and RunasUser returns false.
        if (c.dialog) {
            EXPECT_FALSE(started) << c.what;
            EXPECT_TRUE(setup.execs.empty()) << c.what;
            continue;
        }
        EXPECT_TRUE(started) << c.what;
        ASSERT_EQ(setup.execs.size(), 1u) << c.what;
        Argv expected = c.prefix;
        expected.push_back(RealPath(setup.Program()));
        expected.push_back("-v");
        EXPECT_EQ(setup.execs[0].argv, expected) << c.what;
        // The working folder is the program's own folder in the form the caller gave, not the
        // resolved one.
        EXPECT_EQ(setup.execs[0].workingFolder, setup.Folder() + "/bin") << c.what;
    }
}

TEST(Runas, AdministratorsGroupIsASetting) {
    RunasSetup setup;
    auto runas = setup.MakeRunas();
    EXPECT_TRUE(runas->IsAdministratorUser("bob"));
    // The fake root belongs to group 0 only, so it does not pass through membership of sudo.
    EXPECT_TRUE(runas->IsAdministratorUser("root"));
    EXPECT_FALSE(runas->IsAdministratorUser("carol"));
    EXPECT_FALSE(runas->IsAdministratorUser("nobody-here"));
    EXPECT_FALSE(runas->IsAdministratorUser(""));
    // The same Runas object must see the new group, so the setting may not be kept from an earlier
    // call. Carol is in users (100) and now passes; bob is only in sudo (27) and his own group, so
    // he no longer does.
    setup.SetSettings("AdministratorsGroup=users\n");
    EXPECT_TRUE(runas->IsAdministratorUser("CORP\\carol"));
    EXPECT_FALSE(runas->IsAdministratorUser("bob"));
}

// The dialog's starts: another user is remembered (never a password), the current user is not.
TEST(Runas, DialogStartsAndWhatIsRemembered) {
    RunasSetup setup;
    setup.SetSettings("ElevationPrompt=0\n");
    auto runas = setup.MakeRunas();
    runas->RunasUser("", setup.Program(), "", true, false, true);  // forced: the dialog would show

    ASSERT_TRUE(runas->StartFromDialog("OFFICE\\bob", setup.Program(), true));
    ASSERT_EQ(setup.execs.size(), 1u);
    EXPECT_EQ(setup.execs[0].argv, (Argv{kPkexecPath, "--user", "bob", RealPath(setup.Program())}));
    const RememberedSettings& settings = runas->Settings();
    // The typed domain is not kept: OFFICE\bob is remembered under this host's name, as
    // bench7\bob.
    EXPECT_EQ(settings.Load("", RememberedSettings::kUserRole, RememberedSettings::kUserKey), "bench7\\bob");
    EXPECT_EQ(settings.Load("", RememberedSettings::kRememberRole, RememberedSettings::kFlagKey), "1");
    // The default passed here is empty, so 0 shows that the flag was really written, although the
    // request itself was forced.
    EXPECT_EQ(settings.Load("", RememberedSettings::kForceDialogRole, RememberedSettings::kFlagKey), "0");
    EXPECT_EQ(fwtest::ModeOf(setup.SettingsFile()) & 07777, 0600u);

    // The current user: elevated through pkexec, nothing new remembered.
    RememberedSettings(setup.SettingsFile(), "alice").Save(RememberedSettings::kUserRole, "x",
                                                           RememberedSettings::kUserKey);
    // The x saved above is a marker: it would be overwritten if a start as the current user stored
    // its name.
    ASSERT_TRUE(runas->StartFromDialog("", setup.Program(), true));
    EXPECT_EQ(setup.execs.back().argv, (Argv{kPkexecPath, RealPath(setup.Program())}));
    EXPECT_EQ(settings.Load("", RememberedSettings::kUserRole, RememberedSettings::kUserKey), "x");

    // No administrator, no account: a message each, nothing started.
    setup.execs.clear();
    EXPECT_FALSE(runas->StartFromDialog("carol", setup.Program(), true));
    EXPECT_FALSE(runas->StartFromDialog("nobody-here", setup.Program(), true));
    // This call adds no message, which is why four refused starts leave three messages.
    EXPECT_FALSE(runas->StartFromDialog("bob", setup.Folder() + "/missing", true));
    // While an administrator is required, an unknown account is refused for lacking that right.
    // Without the requirement the same name gets as far as the account lookup and gives the logon
    // message instead.
    runas->Param().bAdminRequired = false;
    EXPECT_FALSE(runas->StartFromDialog("nobody-here", setup.Program(), true));
    EXPECT_TRUE(setup.execs.empty());
    const auto messages = setup.ui.Messages();
    ASSERT_EQ(messages.size(), 3u);
    EXPECT_EQ(messages[0].text, "Can not startup without administrator privilege!");
    EXPECT_EQ(messages[1].text, "Can not startup without administrator privilege!");
    EXPECT_EQ(messages[2].text.rfind("Logon failure: Possible reasons are unknown user name", 0), 0u);
    // The forced flag from the first request is still set; neither the starts nor the refusals
    // clear it.
    EXPECT_TRUE(runas->Param().bForceDialog);
}

// A start that fails leaves the remembered entries as they were, so a user whose start failed is
// not taken automatically next time.
TEST(Runas, AFailedStartRemembersNothing) {
    // A real exec does not return when it succeeds, so entries cannot be saved after it. They have
    // to be undone when it does return with an error.
    RunasSetup setup;
    setup.SetSettings("ElevationPrompt=0\n");
    auto runas = setup.MakeRunas();
    runas->RunasUser("", setup.Program(), "", true, false, true);
    const RememberedSettings& settings = runas->Settings();

    setup.execError = ENOENT;
    EXPECT_FALSE(runas->StartFromDialog("bob", setup.Program(), true));
    // One recorded call proves that the start failed in exec and not in an earlier check.
    ASSERT_EQ(setup.execs.size(), 1u);
    for (const char* role : {RememberedSettings::kUserRole, RememberedSettings::kRememberRole,
                             RememberedSettings::kForceDialogRole}) {
        // Stored must find no entry at all; a Load with a default could not tell a missing entry
        // from one holding that default.
        EXPECT_EQ(settings.Stored(role), std::nullopt) << role;
    }

    setup.execError = 0;
    ASSERT_TRUE(runas->StartFromDialog("bob", setup.Program(), true));
    setup.execError = ENOENT;
    // Alice is in sudo too, so only the exec error stops her. Bob's entries from the start before
    // must survive, not hers.
    EXPECT_FALSE(runas->StartFromDialog("alice", setup.Program(), true));
    EXPECT_EQ(settings.Load("", RememberedSettings::kUserRole, RememberedSettings::kUserKey), "bench7\\bob");
    EXPECT_EQ(settings.Load("", RememberedSettings::kForceDialogRole, RememberedSettings::kFlagKey), "0");
}

}  // namespace
}  // namespace elevrun
