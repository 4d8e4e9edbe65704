// The demo project of the desktop client's tests: made once per test
// program in a fresh folder by scripts/demo-project (database, demo
// application, the verifier of DEMO's password), with its cache database
// built and stored by vorcache, and a configuration file that names the
// password file. Every process of the tests (the test program and the
// programs it starts) shares one lock folder of the embedded engine.
#pragma once

#include <QCoreApplication>
#include <QProcess>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>

namespace vor::test {

inline constexpr const char* kDemoPassword = "Desk-client1";

class DemoProject {
public:
    static DemoProject& Instance() {
        static DemoProject sProject;
        return sProject;
    }
    const std::string& Folder() const noexcept { return fFolder; }
    const std::string& Ini() const noexcept { return fIni; }
    bool Ready() const noexcept { return fReady; }
    //! The text of the last program run (standard output and error).
    std::string fOutput;

    //! Runs vorlane with the arguments on the demo project; its exit code
    //! (-1 when it did not end within the time).
    int RunVorlane(const QStringList& aArguments, int aTimeoutMs = 90000) {
        QProcess lProcess;
        lProcess.setProcessChannelMode(QProcess::MergedChannels);
        lProcess.start(VOR_VORLANE, aArguments);
        if (!lProcess.waitForFinished(aTimeoutMs)) {
            lProcess.kill();
            lProcess.waitForFinished();
            fOutput = lProcess.readAll().toStdString();
            return -1;
        }
        fOutput = lProcess.readAll().toStdString();
        return lProcess.exitStatus() == QProcess::NormalExit ? lProcess.exitCode() : -1;
    }

private:
    DemoProject() {
        namespace fs = std::filesystem;
        fFolder = (fs::temp_directory_path() / ("vorlane-demo-" + std::to_string(::getpid()))).string();
        fs::remove_all(fFolder);
        fs::create_directories(fFolder + "/lock");
        setenv("FIREBIRD_LOCK", (fFolder + "/lock").c_str(), 1);
        setenv("VOR_DEMO_PASSWORD", kDemoPassword, 1);
        setenv("ASAN_OPTIONS", "detect_leaks=0", 0);
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        const std::string lMake = std::string("'") + VOR_SOURCE_DIR + "/scripts/demo-project' '" +
                                  VOR_BUILD_DIR + "' '" + fFolder + "' >'" + fFolder + "/make.log' 2>&1";
        const std::string lCache = std::string("VOR_PASSWORD=masterkey '") + VOR_BUILD_DIR +
                                   "/tools/vorcache/vorcache' '" + fFolder + "/demo.fdb' build >>'" +
                                   fFolder + "/make.log' 2>&1";
        fReady = std::system(lMake.c_str()) == 0 && std::system(lCache.c_str()) == 0;
        fIni = fFolder + "/Vorlane.ini";
        std::ofstream lIni(fIni);
        lIni << "[Common]\nApplicationIdentifier=Demo\nLoginPasswordFile=" << fFolder
             << "/login-passwords\n\n[Database]\nActive=Demo\nDemo=" << fFolder << "/demo.fdb\n";
    }
    ~DemoProject() { std::filesystem::remove_all(fFolder); }

    std::string fFolder;
    std::string fIni;
    bool fReady = false;
};

} // namespace vor::test
