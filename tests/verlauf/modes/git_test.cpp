// murvelin-verlauf's git modes where no repository is, and under Wine
// (tests/scripts/git_test.sh runs them against real repositories).
#include "verlauf_fixture.h"

namespace {

// Windows starts a program found in the current folder before PATH: a
// git.exe planted at a repository's top must never run. Wine's PATH has no
// git, so that is said.
TEST_F(verlauf, git_is_found_on_the_path_alone)
{
    if (!launched())
        GTEST_SKIP() << "POSIX looks up programs on PATH only";
    fs::copy_file(fs::path(program).parent_path() / "plant_git.exe",
                  dir / "git.exe");
    for (const std::vector<std::string> &args :
         {std::vector<std::string>{"--git-fetch", "origin"},
          std::vector<std::string>{"--git-verlauf"}}) {
        SCOPED_TRACE(testing::PrintToString(args));
        run_result r = run(args);
        EXPECT_FALSE(fs::exists(dir / "planted-git-ran"));
        EXPECT_NE(r.err.find("git fehlt"), std::string::npos) << r.err;
        EXPECT_EQ(r.status, 2);
    }
}

// ---- git notes where no repository is (the rest in scripts/git_test.sh)

TEST_F(verlauf, git_needs_a_work_tree)
{
    // The temporary folder lies in no repository (or git is missing, as
    // under Wine): said, status 2, nothing on standard output.
    setenv("GIT_CEILING_DIRECTORIES", fs::temp_directory_path().c_str(), 1);
    for (const std::vector<std::string> &args :
         {std::vector<std::string>{"--git-push", "origin"},
          std::vector<std::string>{"--git-fetch", "origin"}}) {
        run_result r = run(args);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err.rfind("murvelin-verlauf: ", 0), 0u) << r.err;
        EXPECT_EQ(r.status, 2);
    }
    put("fw.hex", hex_of(16));
    run_result r = run({"--hex", "fw.hex", "--git", "--csv", "L"});
    EXPECT_NE(r.err.find(", nichts eingetragen"), std::string::npos) << r.err;
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(log_lines(get("L")).size(), 1u); // the log has it all the same
    const std::string more =
        "\n'murvelin-verlauf --help' zeigt die Optionen.\n";
    r = run({"--git-push", "--upload-pack=touch x"});
    EXPECT_EQ(r.err, eol("murvelin-verlauf: kein gueltiger Name fuer ein "
                         "Git-Remote: '--upload-pack=touch x'" +
                         more));
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(files(), (std::set<std::string>{"fw.hex", "L"}));
}

// --nachtragen refuses what it cannot build before it makes anything (the
// builds themselves in scripts/backfill_test.sh).
TEST_F(verlauf, backfill_refuses_before_it_builds)
{
    setenv("GIT_CEILING_DIRECTORIES", fs::temp_directory_path().c_str(), 1);
    put("t.toml", "[ziel.fw]\nhex = \"fw.hex\"\n");
    const std::string more =
        "\n'murvelin-verlauf --help' zeigt die Optionen.\n";
    struct refused {
        std::vector<std::string> args;
        std::string err; // its start
    };
    for (const refused &c : std::vector<refused>{
             {{"--ziele", "t.toml", "--nachtragen", "0", "--bau", "make"},
              "murvelin-verlauf: ungueltige Anzahl fuer --nachtragen (1 bis "
              "1000000 Commits): '0'"},
             {{"--ziele", "t.toml", "--nachtragen", "-3", "--bau", "make"},
              "murvelin-verlauf: ungueltige Anzahl fuer --nachtragen"},
             {{"--ziele", "t.toml", "--nachtragen", "3", "--bau", " \t"},
              "murvelin-verlauf: --bau braucht einen Befehl"},
             {{"--ziele", "t.toml", "--nachtragen", "3"},
              "murvelin-verlauf: --nachtragen braucht --bau BEFEHL"},
             {{"--nachtragen", "3", "--bau", "make"},
              "murvelin-verlauf: --nachtragen braucht --ziele DATEI"},
             {{"--ziele", "t.toml", "--nachtragen", "3", "--bau", "make",
               "--parallel", "0"},
              "murvelin-verlauf: ungueltige Anzahl fuer --parallel"},
             {{"--ziele", "t.toml", "--nachtragen", "3", "--bau", "make",
               "--csv"},
              "murvelin-verlauf: --csv gilt nicht fuer --nachtragen"},
             {{"--ziele", "t.toml", "--nachtragen", "3", "--bau", "make"},
              "murvelin-verlauf: --nachtragen: "},
         }) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        run_result r = run(c.args);
        EXPECT_EQ(r.err.rfind(c.err, 0), 0u) << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(files(), (std::set<std::string>{"t.toml"}));
    }
}

} // namespace
