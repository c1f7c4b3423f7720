// The launcher's options and the run of a program on the machine they build.
#include "install/dos.h"
#include "platform/host/launcher.h"
#include "platform/host/outcome.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>

using testing_support::TempDir;

namespace {

std::string parse(std::vector<std::string> args, host::LaunchOptions& options) {
    return host::parse_options(args, options);
}

TEST(HostLauncher, OptionsDescribeTheMachine) {
    host::LaunchOptions o;
    // Mixes the two ways to give a value, "--floppy=A=..." in one word and the others in the next
    // word, and uses a lower-case drive letter that has to come back as 'C'.
    ASSERT_EQ(parse({"--drive", "c=/tmp/c", "--floppy=A=d1@1.44M,d2:ro,d3@360K:ro", "--start",
                     "A:\\SUB", "--type", "y{Enter}", "--headless", "--machine", "at-ega", "--set",
                     "dos=3.30", "--env", "COMSPEC=C:\\COMMAND.COM"},
                    o),
              "");
    // ASSERT and not EXPECT, because the lines after it index the list and would read past its end
    // if it were empty.
    ASSERT_EQ(o.fixed_drives.size(), 1u);
    EXPECT_EQ(o.fixed_drives[0].first, 'C');
    EXPECT_EQ(o.fixed_drives[0].second, "/tmp/c");
    ASSERT_EQ(o.removable_drives.size(), 1u);
    const auto& media = o.removable_drives[0].second;
    ASSERT_EQ(media.size(), 3u);
    EXPECT_EQ(media[0].folder, "d1");
    EXPECT_EQ(media[0].capacity, pc::Capacity::M1_44);
    EXPECT_FALSE(media[0].write_protected);
    EXPECT_EQ(media[1].folder, "d2");
    EXPECT_TRUE(media[1].write_protected);
    // "d3@360K:ro" carries both suffixes, so the capacity and the write protection must both
    // survive the peeling.
    EXPECT_EQ(media[2].capacity, pc::Capacity::K360);
    EXPECT_TRUE(media[2].write_protected);
    EXPECT_EQ(o.start, "A:\\SUB");
    // "y{Enter}" is two keys: the letter and one named key.
    EXPECT_EQ(o.typed.size(), 2u);
    EXPECT_TRUE(o.headless);
    // --set comes after --machine, so the preset's name stays while its DOS version becomes 3.30.
    EXPECT_EQ(o.profile.name, "at-ega");
    EXPECT_EQ(o.profile.dos_major, 3);
    EXPECT_EQ(o.profile.dos_minor, 30);
    EXPECT_EQ(o.environment[0].second, "C:\\COMMAND.COM");
}

TEST(HostLauncher, BadOptionsAreNamed) {
    // Each case has to fail while parsing, before there is a machine: a missing value, a
    // two-letter drive, an empty folder, an unknown capacity, a start without a colon, and so on.
    // Only the presence of an error is checked, not its wording.
    const std::vector<std::vector<std::string>> cases = {
        {"--drive"},
        {"--drive", "CC=/x"},
        {"--drive", "C="},
        {"--floppy", "A=d@2.88M"},
        {"--start", "nowhere"},
        {"--type", "{Bogus}"},
        {"--machine", "/no/such/file"},
        {"--set", "cpu=186"},
        {"--env", "=x"},
        {"--frobnicate"},
    };
    for (const auto& args : cases) {
        host::LaunchOptions o;
        EXPECT_NE(parse(args, o), "") << args[0];
    }
}

TEST(HostLauncher, ConfiguresDrivesAndStartsWhereAsked) {
    TempDir c, a;
    c.dir("PROG");
    host::LaunchOptions o;
    ASSERT_EQ(
        parse({"--drive", "C=" + c.str(), "--floppy", "A=" + a.str(), "--start", "C:\\PROG"}, o),
        "");
    pc::Machine m(o.profile);
    ASSERT_EQ(host::configure_machine(o, m), "");
    // Drives count from 0 for A:, so C: is 2.
    EXPECT_EQ(m.current_drive(), 2);
    // The lambda stands in for the installer. It has to end through dos_exit, since run_program
    // throws when a program simply returns, so the verdict travels as the exit status: 1 for the
    // expected directory, 9 for another.
    int status = host::run_program(m, [] {
        char cwd[64];
        best_effort(dos_getcwd(dos_get_drive(), cwd, sizeof cwd));
        dos_exit(std::string(cwd) == "C:\\PROG" ? 1 : 9);
    });
    EXPECT_EQ(status, 1);

    host::LaunchOptions missing;
    // Parsing succeeds although the folder does not exist; it is configure_machine that has to
    // refuse it.
    ASSERT_EQ(parse({"--drive", "C=" + c.str() + "/none"}, missing), "");
    pc::Machine m2;
    EXPECT_NE(host::configure_machine(missing, m2), "");

    host::LaunchOptions no_dir;
    ASSERT_EQ(parse({"--drive", "C=" + c.str(), "--start", "C:\\NOPE"}, no_dir), "");
    pc::Machine m3;
    EXPECT_NE(host::configure_machine(no_dir, m3), "");
}

// --no-programs: the distribution's programs and commands are reported as
// ones that cannot be started, and none of them runs.
TEST(HostLauncher, NoProgramsRefusesEveryProgram) {
    TempDir c;
    // A host shell script under a DOS name. It leaves the file RAN behind, which shows from
    // outside the machine whether it was really started.
    c.write("TOOL.EXE", "#!/bin/sh\necho ran > '" + c.str() + "/RAN'\n");
    // A file just written normally lacks the execute permission, without which the script could
    // not start even in the allowed round.
    std::filesystem::permissions(c.path() / "TOOL.EXE", std::filesystem::perms::owner_all);
    // The allowed round proves that the script can run in this setup; without it, the refused
    // round could pass merely because the script was broken.
    for (bool refuse : {false, true}) {
        SCOPED_TRACE(refuse ? "refused" : "allowed");
        // COMSPEC names the same script, so a command run through the command interpreter leaves
        // the same trace as a program started directly.
        std::vector<std::string> args{"--drive", "C=" + c.str(), "--start",
                                      "C:\\",    "--env",        "COMSPEC=C:\\TOOL.EXE"};
        if (refuse)
            args.push_back("--no-programs");
        host::LaunchOptions o;
        ASSERT_EQ(parse(args, o), "");
        EXPECT_EQ(o.no_programs, refuse);
        pc::Machine m(o.profile);
        ASSERT_EQ(host::configure_machine(o, m), "");
        bool started = false;
        int status = 0;
        try {
            status = host::run_program(m, [] {
                int command = dos_run_command("echo");
                int program = dos_exec("C:\\TOOL", "");
                dos_exit(command == -1 && program == -1 ? 1 : 9);
            });
        } catch (const pc::ProgramExec&) {
            started = true;
        }
        EXPECT_EQ(started, !refuse);
        EXPECT_EQ(c.exists("RAN"), !refuse);
        // In the allowed round ProgramExec leaves run_program before it can return, so `status`
        // keeps its 0 and says nothing.
        if (refuse) {
            EXPECT_EQ(status, 1);
        }
        // Clears the trace so that the refused round cannot find the file left by the allowed one.
        // In the refused round there is nothing to remove, which is not an error for remove().
        std::filesystem::remove(c.path() / "RAN");
    }
    EXPECT_NE(host::usage_text().find("--no-programs"), std::string::npos);
}

} // namespace

namespace {

TEST(HostLauncher, AnswerOptionsSplitAtTheFirstEquals) {
    host::LaunchOptions o;
    // The first answer has a second '=' that must stay in its value. The second is split twice:
    // after "--answer" as an option, then "Y/N)?=y" into text and value.
    ASSERT_EQ(parse({"--auto", "--answer", "Install into directory:=\\A=B", "--answer=Y/N)?=y"}, o),
              "");
    EXPECT_TRUE(o.auto_answer);
    ASSERT_EQ(o.answers.size(), 2u);
    EXPECT_EQ(o.answers[0].text, "Install into directory:");
    EXPECT_EQ(o.answers[0].value, "\\A=B");
    EXPECT_EQ(o.answers[1].text, "Y/N)?");
    EXPECT_EQ(o.answers[1].value, "y");
    host::LaunchOptions bad;
    EXPECT_NE(parse({"--answer", "=x"}, bad), "");
    EXPECT_NE(parse({"--answer", "no equals"}, bad), "");
}

// The outcome comes from the installer's report and what the launcher did,
// never from the screen.
TEST(HostLauncher, OutcomeFromTheReportAndTheLaunchersPart) {
    using pc::Machine;
    // A null message becomes "" because a std::string cannot be built from a null pointer.
    const auto report = [](DosEnd end, const char* message, uint64_t after_keys) {
        return std::optional<Machine::EndReport>(
            Machine::EndReport{end, message ? message : "", after_keys});
    };
    struct Case {
        const char* name;
        host::RunFacts facts;
        const char* line;
        int status;       // with --outcome-status
        int plain_status; // without
    };
    host::RunFacts declined;
    // The report and the declined question both carry key count 7: no key came between the No and
    // the end, so the end is put down to the question and not to the user.
    declined.reported = report(DOS_END_TERMINATED, nullptr, 7);
    declined.declined_message = "Do you wish to skip this file (Y/N)?";
    declined.declined_after_keys = 7;
    // The same facts, but the end came at 9 keys, two after the No at 7, so the user gets the
    // credit for stopping it.
    host::RunFacts declined_earlier = declined;
    declined_earlier.reported->after_keys = 9; // the user stopped it later
    host::RunFacts signalled;
    // The installer reported success as well; the signal must still win.
    signalled.reported = report(DOS_END_COMPLETED, nullptr, 3);
    signalled.signal = SIGTERM;
    host::RunFacts open;
    open.keys_ran_out = true;
    // Unlike `open`, this run has a report: once the outcome is decided, running out of keys no
    // longer matters.
    host::RunFacts decided;
    decided.keys_ran_out = true;
    decided.reported = report(DOS_END_COMPLETED, nullptr, 3);
    host::RunFacts launcher;
    launcher.launcher_failure = "no disk of drive A: has the label \"Disk 2\"";
    host::RunFacts unused;
    // The installer completed, yet an answer that matched no wait turns the run into an error.
    unused.reported = report(DOS_END_COMPLETED, nullptr, 3);
    unused.unused_answers = {"--answer 'X=1'"};
    host::RunFacts silent;
    const auto reported = [&](DosEnd end, const char* message) {
        host::RunFacts facts;
        facts.reported = report(end, message, 1);
        return facts;
    };
    // The last two columns differ only where the installer's end was judged. A signal and keys
    // that ran out keep their own status, 128+N and 3, with or without --outcome-status.
    const Case cases[] = {
        {"completed", reported(DOS_END_COMPLETED, nullptr), "completed", 0, 1},
        {"terminated", reported(DOS_END_TERMINATED, nullptr), "terminated by the user", 4, 1},
        {"failed", reported(DOS_END_FAILED, "Line: 3 Syntax Error"),
         "ended by an error: Line: 3 Syntax Error", 5, 1},
        {"--auto's No ended it", declined,
         "ended by an error: Do you wish to skip this file (Y/N)?", 5, 1},
        {"the user ended it after --auto's No", declined_earlier, "terminated by the user", 4, 1},
        {"signal", signalled, "stopped by signal SIGTERM", 128 + SIGTERM, 128 + SIGTERM},
        {"keys ran out, open", open, "the installer waits for a key that was not typed in", 3, 3},
        {"keys ran out, decided", decided, "completed", 0, 1},
        {"the launcher ended it", launcher,
         "ended by an error: no disk of drive A: has the label \"Disk 2\"", 5, 1},
        {"an answer answered nothing", unused, "ended by an error: --answer 'X=1' answered no wait",
         5, 1},
        {"no report", silent, "ended by an error: the installer ended without saying how", 5, 1},
    };
    for (const Case& c : cases) {
        const host::RunOutcome outcome = host::judge_outcome(c.facts);
        EXPECT_EQ(host::describe_outcome(outcome), c.line) << c.name;
        // The last argument is the status the program itself ended with; without --outcome-status
        // it comes back unchanged for outcomes such as "completed".
        EXPECT_EQ(host::exit_status(outcome, true, 1), c.status) << c.name;
        EXPECT_EQ(host::exit_status(outcome, false, 1), c.plain_status) << c.name;
    }
}

} // namespace
