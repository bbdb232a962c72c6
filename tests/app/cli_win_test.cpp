// The command-line converter built for Windows, run as a separate process under the
// same system: pages, a folder argument, failures and exit status.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "fixture_files.hpp"

namespace {

struct Outcome {
    DWORD exitCode = 0;
    std::string output;  // stdout and stderr together
};

// The converter beside the build tree, as a path of this system.
std::string CliPath() {
    std::string path = TARNWICK_CLI_EXE;
    if (!path.empty() && path[0] == '/') {
        for (char& c : path) {
            if (c == '/') c = '\\';
        }
        path = "Z:" + path;  // the root of the build machine's file system
    }
    return path;
}

Outcome RunCli(const std::string& arguments) {
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE readEnd = nullptr;
    HANDLE writeEnd = nullptr;
    EXPECT_TRUE(::CreatePipe(&readEnd, &writeEnd, &inherit, 0));
    ::SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = nullptr;
    startup.hStdOutput = writeEnd;
    startup.hStdError = writeEnd;
    PROCESS_INFORMATION process{};
    // Built piece by piece: g++ 12 warns falsely (-Wrestrict) on the chained form.
    std::string command = "\"";
    command += CliPath();
    command += "\" ";
    command += arguments;
    Outcome outcome;
    if (!::CreateProcessA(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                          &process)) {
        ADD_FAILURE() << "cannot start " << command << ": " << ::GetLastError();
        ::CloseHandle(readEnd);
        ::CloseHandle(writeEnd);
        return outcome;
    }
    ::CloseHandle(writeEnd);
    char buffer[4096];
    DWORD got = 0;
    while (::ReadFile(readEnd, buffer, sizeof buffer, &got, nullptr) && got > 0) outcome.output.append(buffer, got);
    ::CloseHandle(readEnd);
    ::WaitForSingleObject(process.hProcess, 60000);
    ::GetExitCodeProcess(process.hProcess, &outcome.exitCode);
    ::CloseHandle(process.hProcess);
    ::CloseHandle(process.hThread);
    return outcome;
}

class CliTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!HaveFixtures()) GTEST_SKIP() << "fixture drive T: is not mapped (run scripts/test-windows.sh)";
    }
};

}  // namespace

TEST_F(CliTest, PagesAreTheBuildMachinesPages) {
    struct Case {
        const char* arguments;
        const char* page;
        const char* expected;
    };
    const Case cases[] = {
        {"T:\\lisp\\demo.lsp", "demo.htm", "demo"},
        {"--visual-lisp -b T:\\img\\paper.gif T:\\lisp\\demo.lsp", "demo.htm", "demo-visual-paper"},
        {"--visual-lisp T:\\lisp\\second.lsp", "second.htm", "second-visual"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        const std::string out = FreshFolder("cli" + std::to_string(n++));
        const Outcome run = RunCli("-q -o " + out.substr(0, out.size() - 1) + " " + c.arguments);
        EXPECT_EQ(run.exitCode, 0u) << run.output;
        EXPECT_EQ(ReadBytes(out + c.page), ExpectedPage(c.expected));
        // The page names its background by the name alone: a copy stands beside it.
        if (std::string(c.arguments).find("-b ") != std::string::npos) {
            EXPECT_EQ(ReadBytes(out + "paper.gif"), ReadBytes("T:\\img\\paper.gif"));
        }
    }
}

TEST_F(CliTest, FolderArgumentConvertsItsLispFiles) {
    const std::string out = FreshFolder("cli-folder");
    const Outcome run = RunCli("-j 2 -o " + out + " T:\\lisp");
    EXPECT_EQ(run.exitCode, 0u) << run.output;
    for (const char* name : {"demo", "second", "third"}) {
        EXPECT_EQ(ReadBytes(out + name + ".htm"), ExpectedPage(name)) << name;
    }
}

TEST_F(CliTest, FailuresAndExitStatus) {
    const std::string out = FreshFolder("cli-fail");
    const Outcome missing = RunCli("-o " + out + " T:\\lisp\\missing.lsp T:\\lisp\\third.lsp");
    EXPECT_EQ(missing.exitCode, 1u);
    EXPECT_NE(missing.output.find("tarnwick: T:\\lisp\\missing.lsp: Unable to open input file."), std::string::npos)
        << missing.output;
    EXPECT_EQ(ReadBytes(out + "third.htm"), ExpectedPage("third"));

    const Outcome usage = RunCli("--no-such-option T:\\lisp\\demo.lsp");
    EXPECT_EQ(usage.exitCode, 2u) << usage.output;

    if (Exists("T:\\full")) {
        const Outcome full = RunCli("-o T:\\full T:\\lisp\\second.lsp");
        EXPECT_EQ(full.exitCode, 1u) << full.output;
        EXPECT_NE(full.output.find("T:\\full\\second.htm"), std::string::npos) << full.output;
    }
}
